#pragma once

#include "document/service/memorymanager.h"

#include <QList>
#include <QModelIndex>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class GraphicsViewPrivate;
class Navigator;
class OrderDesk;
class QAction;
class QMenu;
class QStandardItemModel;
class QTabWidget;
class Scaler;
class ThumbnailModel;
class ToolbarsManipulator;
class WebApiProtocolReply;

namespace Ui {
class DocumentWidget;
}

// The reader's window onto one protected document. It owns and wires the viewer's parts: the page
// view with its states, the page navigator, the zoom, the thumbnail strip and the page loading; it
// keeps the reading session alive, hands print and copy requests to the order desk, persists its
// layout and gives cached thumbnails back when the memory manager asks for room.
//
// Page loading and display, with the thumbnail glue, live in documentwidgetpages.cpp; the session,
// the enclosing tab and the memory release in documentwidgetsession.cpp.
class DocumentWidget : public QWidget, public MemoryUser
{
    Q_OBJECT

public:
    DocumentWidget(OrderDesk *desk, const QUrl &url, double sessionPeriodMinutes = 0, int firstPage = 1,
                   int pagesCount = -1, bool printAllowed = false, bool copyAllowed = false,
                   bool orderAllowed = true, QWidget *parent = nullptr);
    ~DocumentWidget() override;

    QUrl url() const { return m_url; }
    int pagesCount() const { return m_pagesCount; }
    Navigator *navigator() const { return m_navigator; }
    Scaler *scaler() const { return m_scaler; }
    ThumbnailModel *thumbnailModel() const { return m_thumbnails; }
    GraphicsViewPrivate *viewController() const { return m_view; }
    Ui::DocumentWidget *form() const { return m_ui; }
    WebApiProtocolReply *pageRequest() const { return m_pageRequest; }
    const QSet<QModelIndex> &visibleThumbnails() const { return m_visibleThumbnails; }
    bool sessionRefreshRequested() const { return m_sessionRefreshRequested; }

    // The context menus of the page and of the thumbnail strip, built anew for each use.
    void fillPageContextMenu(QMenu *menu);
    void fillThumbnailContextMenu(QMenu *menu);

    // Pages of the selected thumbnails (row + 1), each once.
    QList<int> selectedThumbnailPages() const;

    // MemoryUser
    int priority() override;
    unsigned freeMemory(unsigned requested) override;

    void setVisible(bool visible) override;

signals:
    void documentOpened(bool flag);
    void showLeftSidePanel(bool flag);
    void toolBoxIndexChanged(int itemNumber);
    void invertColor(bool flag);
    void scaleButtonPushed(int buttonType);
    void queryNewPage();
    void reloadCurrentPage();
    void viewPage();
    void rotatedLeft();
    void rotatedRight();
    void restrictedPage();
    void errorPage();
    // The page's own picture (not the thumbnail stub) is in view, or the page failed with the text
    // shown. For hosts that wait for a page, such as the viewer harness.
    void pageDisplayed(int pageNumber);
    void pageDisplayFailed(int pageNumber, QString message);

public slots:
    void setPagesCount(int pages);
    void start();
    void showSearchPanel();
    void queryVisibleThumbnails();
    void createSessionCheckRequest();

protected slots:
    // Navigation and display
    void changePage();
    void queryPage(bool isFromScaler, qreal customDpi);
    void queryPage(bool isFromScaler);
    void queryPage();
    void displayPage();
    bool displayLowResStub(int pageNumber);
    void processQueryPageError(QNetworkReply::NetworkError errorCode);
    void updateScale();
    void updateScaleByToggle(bool toggled);
    void refreshScaleOnRecieveNewSize();
    void refreshScaleOnRecieveNewDisplay();
    void displayFinishedForStatistic();
    void showDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void invert();
    void rotateLeft();
    void rotateRight();
    void scaleHighlightItemGroup();

    // Thumbnails
    void navigateThroughThumbnail();
    void updateThumbnailRectangle();
    void inboxThumbnailModelError(int pageNumber, QNetworkReply *reply);

    // Print and copy
    void print();
    void copy();
    void printCurrentPage();
    void copyCurrentPage();
    void printThumbnails();
    void copyThumbnails();

    // Bookmarks and shopping cart: reachable from page scripts; they come with their own work and
    // do nothing yet.
    void addToShoppingCartThumbnails();
    void addToShoppingCartCurrentPage();
    void addToShoppingCart();
    void removeFromShoppingCart();
    void removeFromShoppingCartCurrentPage();
    void removeFromShoppingCartThumbnails();
    void addToBookmarksThumbnails();
    void removeFromBookmarksThumbnails();
    void addToBookmarks();
    void removeFromBookmarks();
    void toggleBookmark();

    // Session, layout, tabs, synchronisation
    void checkSessionQueryReplyResult();
    void checkInboxReplyForPossibleSessionOutbox();
    void navigateThroughEnteredValue();
    void acceptScaleButtonPushEvent(QAction *action);
    void changeToolButtonHidePanel(bool isToggled);
    void refreshToolboxTabIcons(int index);
    void saveSplitterState();
    void handleTabChanged(int tab);
    void applyGlobalSyncEvent(bool syncApproved);
    void showPageContextMenu(const QPoint &pos);
    void showThumbnailContextMenu(const QPoint &pos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void wireActions(bool printAllowed, bool copyAllowed);
    void wireNavigator();
    void wireZoom();
    void wireThumbnails();
    void restoreLayout();
    void askDeskForPages(bool printing, const QList<int> &pages);
    void askDeskForSelectedPages(bool printing);
    void askDeskWithDialog(bool printing);
    bool handleViewKey(QKeyEvent *event);
    bool handleViewWheel(QWheelEvent *event);
    void scheduleScroll(bool toEnd);
    void dropPageRequest();
    void markForStatistics(WebApiProtocolReply *request, int page, bool isFromScaler);
    QWidget *browserWidget() const;
    bool isCurrentTab() const;
    qreal logicalDpi() const;
    QSizeF pageSizeInPoints(int page) const;
    QPixmap invertedPixmap(const QPixmap &pixmap) const;
    // Puts a picture into the page item at the given scale and fits the scene to it at once.
    void showPicture(const QPixmap &picture, qreal scale);

    int m_displayCount = 0;
    int m_lastShownPage;
    Ui::DocumentWidget *m_ui;
    GraphicsViewPrivate *m_view = nullptr;
    QPointer<OrderDesk> m_desk;
    QUrl m_url;
    int m_pagesCount;
    bool m_orderAllowed;
    bool m_syncApproved = false;
    bool m_sessionRefreshRequested = false;
    Navigator *m_navigator;
    Scaler *m_scaler;
    ToolbarsManipulator *m_toolbars;
    ThumbnailModel *m_thumbnails;
    QSet<QModelIndex> m_visibleThumbnails;
    QStandardItemModel *m_searchResults;
    QTimer *m_thumbnailTimer;
    QTimer *m_scaleTimer;
    QTimer *m_splitterTimer;
    int m_statisticsPage = -1;
    // Whether the page shown by the current navigation has been counted for the display statistics;
    // a re-query of the same page at another resolution is not a new display.
    bool m_navigationCounted = false;
    WebApiProtocolReply *m_pageRequest = nullptr;
    QMenu *m_scaleMenu;
    int m_requestCounterMark = 0;
    QPointer<QTabWidget> m_tabWidget;
    WebApiProtocolReply *m_sessionRequest = nullptr;
    bool m_sessionRequestFinished = false;
    QTimer m_sessionTimer;
    double m_sessionPeriod;
};
