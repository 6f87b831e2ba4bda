#pragma once

#include "document/service/memorymanager.h"
#include "viewer/documentparameters.h"
#include "viewer/pagegeometry.h"
#include "viewer/viewmode.h"

#include <QUrl>
#include <QWidget>

#include <memory>

class BookmarksController;
class CartController;
class ContinuousView;
class DisplayStatistics;
class Navigator;
class PageDisplay;
class PageGeometry;
class PageOrders;
class ReadingPositions;
class QAction;
class QActionGroup;
class QGraphicsView;
class QMenu;
class QNetworkReply;
class Scaler;
class SessionKeeper;
class TextSearch;
class ThumbnailFetcher;
class ThumbnailStrip;
class QToolButton;
class ToolbarsManipulator;
class ViewerDialogs;
class ViewerLayout;

namespace Ui {
class DocumentWidget;
}

// The reader's window onto one protected document, as a store page embeds it. It holds the form,
// its actions and the slots the page's script may call, and forwards each to the controller that
// does the job. In the order a page request travels:
//   Navigator (the current page; Scaler the zoom)
//   -> PageDisplay (placeholder or thumbnail stub, the request at the view's resolution, the picture
//      or the error display, the page view's states, fitting with PageGeometry, PageTurner for keys
//      and wheel at the page's edges)
//   -> PageLoader (one request at a time, read-ahead, the last pictures kept) -> the document
//      service's page image replies, which download each page once into the page store.
// In the continuous layouts (ViewMode) ContinuousView takes PageDisplay's place: every page in one
// scrolled view, the page under the middle of the view the navigator's current page.
// Beside it: DisplayStatistics (the store hears of each page shown), ThumbnailStrip over
// ThumbnailModel (rows and painting, reading PageGeometry) and ThumbnailFetcher (fetching and
// keeping the thumbnails), TextSearch,
// BookmarksController and CartController (each a MarksController over a set of a MarkRegistry),
// PageOrders (print and copy through the order desk), SessionKeeper and ViewerLayout.
//
// The widget talks to the tab around it only through typed calls and signals: the tab says when it
// is shown (setShownInTab()); the widget announces statusMessage(), sessionRefreshNeeded() and
// shoppingCartRequested().
class DocumentWidget : public QWidget, public MemoryUser
{
    Q_OBJECT

public:
    DocumentWidget(const DocumentParameters &parameters, const ViewerServices &services,
                   QWidget *parent = nullptr);
    ~DocumentWidget() override;

    QUrl url() const { return m_parameters.url; }
    Navigator *navigator() const { return m_navigator; }
    Scaler *scaler() const { return m_scaler; }
    PageGeometry *geometry() const { return m_geometry.get(); }
    PageDisplay *pageDisplay() const { return m_display.get(); }
    ContinuousView *continuousView() const { return m_continuous.get(); }
    ViewMode viewMode() const { return m_mode; }
    // Shows the pages in the layout; the reader's choice is also stored in the settings.
    void setViewMode(ViewMode mode);
    QAction *viewModeAction(ViewMode mode) const;
    QToolButton *viewModeButton() const { return m_modeButton; }
    ThumbnailStrip *thumbnailStrip() const { return m_strip.get(); }
    TextSearch *textSearch() const { return m_search.get(); }
    BookmarksController *bookmarkMarks() const { return m_bookmarks.get(); }
    CartController *cartMarks() const { return m_cart.get(); }
    ToolbarsManipulator *toolbars() const { return m_toolbars; }
    ViewerLayout *viewerLayout() const { return m_layout; }
    // The form's actions by object name ("actionZoomWidth", ...); null for any other name.
    QAction *action(const QString &objectName) const;
    bool sessionRefreshRequested() const;
    // The modal questions (page sets, comments, waits, warnings); tests install answers.
    void setDialogs(std::unique_ptr<ViewerDialogs> dialogs);

    // The context menus of the page and of the thumbnail strip, built anew for each use.
    void fillPageContextMenu(QMenu *menu);
    void fillThumbnailContextMenu(QMenu *menu);

    // The synchronised preferences, as the settings hold them.
    void setColorInverted(bool inverted);
    // 1 fits the width, 2 the whole page, 0 leaves fitting for the zoom in force.
    void setScaleButton(int button);

    // MemoryUser
    int priority() override;
    unsigned freeMemory(unsigned requested) override;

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
    void setShownInTab(bool shown);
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
    void wireForm();
    void wireControllers();
    void shareDialogs(const std::shared_ptr<ViewerDialogs> &dialogs);
    void restoreLayout();
    void buildViewModes();
    void retranslateViewModes();
    void wireContinuousView();
    PageFit checkedFit() const;
    static int startPage(const DocumentParameters &parameters, const ViewerServices &services);

    const DocumentParameters m_parameters;
    Ui::DocumentWidget *m_ui;
    Navigator *m_navigator;
    Scaler *m_scaler;
    ToolbarsManipulator *m_toolbars;
    QMenu *m_scaleMenu;
    ViewerLayout *m_layout = nullptr;
    bool m_shownInTab = true;
    FolvaneSettings *m_settings;
    ReadingPositions *m_positions;
    // The page last read, shown once the page count is known when the page gave none.
    int m_resumePage = 0;
    ViewMode m_mode = ViewMode::Single;
    // While the layout changes, the page shown anew is not a new navigation.
    bool m_switchingMode = false;
    bool m_started = false;
    QActionGroup *m_modeGroup;
    QAction *m_modeActions[3];
    QMenu *m_modeMenu;
    QToolButton *m_modeButton;
    QGraphicsView *m_continuousWidget = nullptr;
    // The controllers work on the form's widgets and on the ones above them here: they go before the
    // form, in the reverse order of these lines, each before what it uses.
    std::unique_ptr<PageGeometry> m_geometry;
    std::unique_ptr<ThumbnailFetcher> m_thumbnails;
    std::unique_ptr<ThumbnailStrip> m_strip;
    std::unique_ptr<SessionKeeper> m_session;
    std::unique_ptr<PageDisplay> m_display;
    std::unique_ptr<ContinuousView> m_continuous;
    std::unique_ptr<DisplayStatistics> m_statistics;
    std::unique_ptr<TextSearch> m_search;
    std::unique_ptr<BookmarksController> m_bookmarks;
    std::unique_ptr<CartController> m_cart;
    std::unique_ptr<PageOrders> m_orders;
};
