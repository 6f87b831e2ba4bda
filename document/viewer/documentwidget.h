#pragma once

#include "document/service/memorymanager.h"
#include "document/viewer/documentparameters.h"
#include "document/viewer/pagerequest.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QModelIndex>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <memory>

class DistancedItems;
class DocumentBookmarks;
class GraphicsViewPrivate;
class Navigator;
class PageLoader;
class PageViewEvents;
class QAction;
class QMenu;
class QStandardItemModel;
class QTabWidget;
class QTimer;
class Scaler;
class SessionKeeper;
class ThumbnailModel;
class ToolbarsManipulator;
class ViewerDialogs;
class WebApiProtocolReply;

namespace Ui {
class DocumentWidget;
}

// The reader's window onto one protected document. It wires the viewer's parts to the form and its
// actions: the page view with its states (GraphicsViewPrivate), the page navigator, the zoom
// (Scaler, with fitting in pagefit.cpp), the thumbnail strip (ThumbnailModel), the page loading
// (PageLoader) and the reading session (SessionKeeper). It persists its layout, hands print and
// copy requests to the order desk and gives cached thumbnails back when the memory manager asks.
//
// The files, in the order a page request travels: documentwidget.cpp (construction, form, actions,
// keys), documentwidgetdisplay.cpp (from a navigation to the request, and from the answer to the
// picture in view, the thumbnail glue and the memory release), pageloader.cpp (the request itself),
// documentwidgetorders.cpp (print and copy), documentwidgetsearch.cpp (text search and the hit
// rectangles of the page in view), documentwidgetmarks.cpp (bookmarks and shopping-cart marks).
//
// The widget talks to the tab around it only through its signals: statusMessage() and
// sessionRefreshNeeded().
class DocumentWidget : public QWidget, public MemoryUser
{
    Q_OBJECT

public:
    DocumentWidget(const DocumentParameters &parameters, const ViewerServices &services,
                   QWidget *parent = nullptr);
    ~DocumentWidget() override;

    QUrl url() const { return m_parameters.url; }
    int pagesCount() const { return m_pagesCount; }
    Navigator *navigator() const { return m_navigator; }
    Scaler *scaler() const { return m_scaler; }
    ThumbnailModel *thumbnailModel() const { return m_thumbnails; }
    GraphicsViewPrivate *viewController() const { return m_view; }
    Ui::DocumentWidget *form() const { return m_ui; }
    PageLoader *pageLoader() const { return m_loader; }
    const QSet<QModelIndex> &visibleThumbnails() const { return m_visibleThumbnails; }
    bool sessionRefreshRequested() const;
    QStandardItemModel *searchResults() const { return m_searchResults; }
    DocumentBookmarks *bookmarks() const { return m_bookmarks; }
    DistancedItems *shoppingCart() const { return m_cart; }
    ToolbarsManipulator *toolbars() const { return m_toolbars; }
    const QList<int> &pendingCartPages() const { return m_pendingCartPages; }
    bool syncApproved() const { return m_syncApproved; }
    // The modal questions (page sets, comments, waits, warnings); tests install answers.
    void setDialogs(std::unique_ptr<ViewerDialogs> dialogs);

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
    // A text for the status bar of the tab that shows this document.
    void statusMessage(QString text);
    // The reading session has ended; the page around the document should be reloaded.
    void sessionRefreshNeeded();
    // The reader asked to see the store's shopping cart (the link of the cart popup).
    void shoppingCartRequested();
    // The events of the page view (see PageViewEvents).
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
    void applyGlobalSyncEvent(bool syncApproved);
    // The tab around the document became current (true) or was left (false).
    void handleTabShown(bool current);
    // Bookmarks and shopping cart. Page scripts call these (the cart and the thumbnail bookmark
    // slots are reachable only that way).
    void refreshBookmarksControlState();
    void bookmarkChangedForPage(int pageNumber, bool newState);
    void shoppingCartPageSyncronizedSucc(int pageNumber, bool newState);
    void shoppingCartPageSyncronizedFail(int pageNumber, bool newState);
    void shoppingCartChangedForPage(int pageNumber, bool newState);
    void refreshShoppingCartControlState();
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

protected slots:
    // Navigation and display
    void changePage();
    void updateScale();
    void updateScaleByToggle(bool toggled);
    void refreshScaleOnRecieveNewSize();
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

    // Search
    void search();
    void cancelSearch();
    void displaySearchResult();
    void displaySearchHighlight();
    void clearSearchHighlight();
    void requestSearchResultHighlight();
    void navigateThroughSearchResult();

    // Layout
    void navigateThroughEnteredValue();
    void acceptScaleButtonPushEvent(QAction *action);
    void changeToolButtonHidePanel(bool isToggled);
    void refreshToolboxTabIcons(int index);
    void saveSplitterState();
    void showPageContextMenu(const QPoint &pos);
    void showThumbnailContextMenu(const QPoint &pos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void wireActions();
    void wireNavigator();
    void wireZoom();
    void wireThumbnails();
    void wireLoader();
    void wireSearch();
    void wireMarks();
    void releaseMarks();
    void queryMarks();
    bool waitForBookmarksSync();
    bool waitForCartSync();
    void addBookmarkWithComment(int page);
    void removeBookmark(int page);
    void changeShoppingCart(const QList<int> &pages, bool state);
    void chooseCartPages(bool adding);
    void changeCartSelectedPages(bool adding);
    void forgetRequest(QPointer<WebApiProtocolReply> &request);
    void checkForEndedSession(WebApiProtocolReply *request);
    void restoreLayout();
    void askDeskForPages(bool printing, const QList<int> &pages);
    void askDeskForSelectedPages(bool printing);
    void askDeskWithDialog(bool printing);
    bool handleViewKey(QKeyEvent *event);
    bool handleViewWheel(QWheelEvent *event);
    void scheduleScroll(bool toEnd);
    void applyPendingScroll();
    // Asks for the current page at the view's resolution and zoom, or at dpi when given.
    void queryPage(bool isFromScaler, qreal customDpi = 0);
    void takePage(const PageRequest &request, const QImage &image, qreal reduction);
    void showPageError(const PageRequest &request, QNetworkReply::NetworkError code, const QString &message);
    bool displayLowResStub(int pageNumber);
    void prefetchNeighbour(int page);
    void requestMoreThumbnails();
    qreal pixelRatio() const;
    void refitAfterFirstDisplays();
    bool isCurrentTab() const;
    qreal logicalDpi() const;
    QSizeF pageSizeInPoints(int page) const;
    QPixmap invertedPixmap(const QPixmap &pixmap) const;
    // Puts a picture into the page item at the given scale and fits the scene to it at once.
    void showPicture(const QPixmap &picture, qreal scale);

    const DocumentParameters m_parameters;
    const ViewerServices m_services;
    int m_displayCount = 0;
    Ui::DocumentWidget *m_ui;
    PageViewEvents *m_viewEvents;
    GraphicsViewPrivate *m_view = nullptr;
    int m_pagesCount;
    bool m_syncApproved = false;
    Navigator *m_navigator;
    Scaler *m_scaler;
    ToolbarsManipulator *m_toolbars;
    ThumbnailModel *m_thumbnails;
    PageLoader *m_loader;
    SessionKeeper *m_session;
    QSet<QModelIndex> m_visibleThumbnails;
    QStandardItemModel *m_searchResults;
    // Waits until the strip stops scrolling; the slot timer fills a free download slot at once.
    QTimer *m_thumbnailTimer;
    QTimer *m_thumbnailSlotTimer;
    // When the reader last scrolled the strip.
    QElapsedTimer m_stripScroll;
    int m_lastNavigatedPage = -1;
    bool m_readingBackwards = false;
    QTimer *m_scaleTimer;
    QTimer *m_splitterTimer;
    QMenu *m_scaleMenu;
    QPointer<QTabWidget> m_tabWidget;
    QString m_searchText;
    QPointer<WebApiProtocolReply> m_searchRequest;
    QPointer<WebApiProtocolReply> m_highlightRequest;
    DocumentBookmarks *m_bookmarks = nullptr;
    DistancedItems *m_cart = nullptr;
    QList<int> m_pendingCartPages;
    int m_requestCounterMark = -1;
    bool m_syncWaiting = false;
    // Shared so that a question still open keeps its dialogs when the page closes the viewer.
    std::shared_ptr<ViewerDialogs> m_dialogs;
    // Where the view scrolls to once the page it turned to is shown (keys and wheel at page edges).
    enum class PendingScroll
    {
        None,
        ToStart,
        ToEnd
    };
    PendingScroll m_pendingScroll = PendingScroll::None;
};
