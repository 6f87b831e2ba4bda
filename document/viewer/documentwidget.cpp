/*
 * Builds the viewer for one document. The constructor creates the navigator, scaler, thumbnail
 * model, page loader and session keeper, wires them to the form's actions and to the page view's
 * state machine, and defers start() to the event loop. Page changes, scale changes and the refresh
 * action all end in changePage(). Keys and the wheel arriving at watched children go through
 * eventFilter(), which turns pages at the scroll limits and keeps the view pinned through
 * m_pendingScroll. Single-shot timers merge bursts of scrolling, resizing and splitter moves into
 * one query, rescale or save. The destructor cuts every signal into this object before it tears
 * down the view, loader, requests and store registrations.
 */
#include "document/viewer/documentwidget.h"

#include "ui_documentwidget.h"

#include "app/folvanesettings.h"
#include "document/service/pagepdfstore.h"
#include "document/viewer/graphicsviewprivate.h"
#include "document/viewer/navigator.h"
#include "document/viewer/pageloader.h"
#include "document/viewer/scaler.h"
#include "document/viewer/sessionkeeper.h"
#include "document/viewer/thumbnailmodel.h"
#include "document/viewer/toolbarsmanipulator.h"
#include "document/viewer/viewerdialogs.h"

#include <QActionGroup>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QStandardItemModel>
#include <QStateMachine>
#include <QStringListModel>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

namespace {

// Group, inside the application's settings group, under which the splitter layout is saved and
// restored.
const char *const SplitterGroup = "Main window/Document/Splitter";

// Reads the settings through the store passed in, or a local one without it (the store keeps no
// state of its own).
template <typename F> auto withSettings(FolvaneSettings *settings, F function)
{
    // Without a store, each call builds its own temporary FolvaneSettings, so each of the four
    // reads in restoreLayout() makes one.
    if (settings)
        return function(*settings);
    FolvaneSettings local;
    return function(local);
}

} // namespace

DocumentWidget::DocumentWidget(const DocumentParameters &parameters, const ViewerServices &services,
                               QWidget *parent)
    : QWidget(parent), m_parameters(parameters), m_services(services), m_ui(new Ui::DocumentWidget),
      m_viewEvents(new PageViewEvents(this)), m_pagesCount(parameters.pagesCount),
      m_navigator(new Navigator(this, parameters.firstPage, parameters.pagesCount)),
      m_scaler(new Scaler(this)), m_toolbars(new ToolbarsManipulator(m_ui, this)),
      m_thumbnails(
          new ThumbnailModel(parameters.url, parameters.pagesCount, services.network, services.memory, this)),
      m_loader(new PageLoader(parameters.url, services.network, services.memory, m_thumbnails, this)),
      m_session(new SessionKeeper(parameters.url, parameters.sessionPeriodMinutes, services.network, this)),
      m_searchResults(new QStandardItemModel(this)), m_thumbnailTimer(new QTimer(this)),
      m_thumbnailSlotTimer(new QTimer(this)), m_scaleTimer(new QTimer(this)),
      m_splitterTimer(new QTimer(this)), m_scaleMenu(new QMenu(this))
{
    // The thumbnail query waits 500 ms after the last scroll or resize, so a fast scroll asks
    // once. The zero-interval timers merge several requests made in one event-loop pass into one
    // call. The splitter is saved 3 s after it stops moving.
    m_thumbnailTimer->setSingleShot(true);
    m_thumbnailTimer->setInterval(500);
    m_thumbnailSlotTimer->setSingleShot(true);
    m_thumbnailSlotTimer->setInterval(0);
    m_scaleTimer->setSingleShot(true);
    m_scaleTimer->setInterval(0);
    m_splitterTimer->setSingleShot(true);
    m_splitterTimer->setInterval(3000);
    connect(m_thumbnailTimer, &QTimer::timeout, this, &DocumentWidget::queryVisibleThumbnails);
    connect(m_thumbnailSlotTimer, &QTimer::timeout, this, &DocumentWidget::queryVisibleThumbnails);
    connect(m_scaleTimer, &QTimer::timeout, this, &DocumentWidget::updateScale);

    // Each service is optional and is used only when its pointer is set.
    if (m_services.memory)
        m_services.memory->registerUser(this);
    // The document's page PDFs stay in the store while this viewer shows it.
    if (m_services.pages)
        m_services.pages->openDocument(m_parameters.url);

    // setupUi() must run before the wire*() calls, which reach into the form's actions and widgets
    // through m_ui.
    m_ui->setupUi(this);
    // Closing the widget deletes it, which runs the destructor's teardown.
    setAttribute(Qt::WA_DeleteOnClose);

    wireActions();
    wireNavigator();
    wireZoom();
    wireThumbnails();
    wireLoader();

    // The page view's state machine follows this widget's announcements.
    connect(this, &DocumentWidget::queryNewPage, m_viewEvents, &PageViewEvents::queryNewPage);
    connect(this, &DocumentWidget::reloadCurrentPage, m_viewEvents, &PageViewEvents::reloadCurrentPage);
    connect(this, &DocumentWidget::viewPage, m_viewEvents, &PageViewEvents::viewPage);
    connect(this, &DocumentWidget::restrictedPage, m_viewEvents, &PageViewEvents::restrictedPage);
    connect(this, &DocumentWidget::errorPage, m_viewEvents, &PageViewEvents::errorPage);
    connect(this, &DocumentWidget::rotatedLeft, m_viewEvents, &PageViewEvents::rotatedLeft);
    connect(this, &DocumentWidget::rotatedRight, m_viewEvents, &PageViewEvents::rotatedRight);
    m_view = new GraphicsViewPrivate(m_ui->graphicsView, m_viewEvents, this);
    m_view->machine()->start();
    // Several scalingNeeded signals in one event-loop pass restart the timer, which gives a single
    // updateScale().
    connect(m_view, &GraphicsViewPrivate::scalingNeeded, m_scaleTimer, QOverload<>::of(&QTimer::start));

    wireSearch();
    wireMarks();
    m_toolbars->buildToolbar();

    QScrollBar *pageBar = m_ui->graphicsView->verticalScrollBar();
    // When a newly arrived page picture changes the range, applyPendingScroll() pins the bar again
    // to the requested start or end.
    connect(pageBar, &QAbstractSlider::rangeChanged, this, &DocumentWidget::applyPendingScroll);
    // actionTriggered() comes from the reader's own scrolling (keys, wheel, the bar), not from setValue().
    connect(pageBar, &QAbstractSlider::actionTriggered, this,
            [this] { m_pendingScroll = PendingScroll::None; });

    // Each splitter move restarts the 3 s timer, so a drag is saved once it ends.
    connect(m_ui->splitter, &QSplitter::splitterMoved, m_splitterTimer, QOverload<>::of(&QTimer::start));
    connect(m_splitterTimer, &QTimer::timeout, this, &DocumentWidget::saveSplitterState);

    // eventFilter() gets key, wheel, resize and show/hide events from this widget and these
    // children. The viewport is watched on its own because a scroll area's wheel events arrive
    // there.
    installEventFilter(this);
    m_ui->toolBox->installEventFilter(this);
    m_ui->graphicsView->installEventFilter(this);
    m_ui->graphicsView->viewport()->installEventFilter(this);
    m_ui->listViewThumbnails->installEventFilter(this);
    m_ui->editZoom->installEventFilter(this);
    // Typing goes to the zoom box's line edit.
    m_ui->editZoom->lineEdit()->installEventFilter(this);

    m_scaleMenu->setTitle(tr("Scale"));
    // Toggling the panel button shows or hides the tool box, reports the choice and swaps the
    // button's arrow icon.
    connect(m_ui->toolButtonHidePanel, &QToolButton::toggled, this, &DocumentWidget::showLeftSidePanel);
    connect(m_ui->toolButtonHidePanel, &QToolButton::toggled, m_ui->toolBox, &QWidget::setVisible);
    connect(m_ui->toolButtonHidePanel, &QToolButton::toggled, this,
            &DocumentWidget::changeToolButtonHidePanel);
    connect(m_ui->toolBox, &QToolBox::currentChanged, this, &DocumentWidget::toolBoxIndexChanged);
    connect(m_ui->toolBox, &QToolBox::currentChanged, this, &DocumentWidget::refreshToolboxTabIcons);
    connect(m_ui->actionInvert, &QAction::toggled, this, &DocumentWidget::invertColor);
    // Inversion and the fit mode follow the stored preferences while the document is open, also when
    // another viewer or the store changes them.
    if (FolvaneSettings *settings = m_services.settings) {
        // PushedScaleButton 1 checks fit-to-width, 2 fit-to-page, and any other value the scaler's
        // free-value action. setChecked() emits toggled() but not triggered(), so a change from
        // the store rescales through updateScaleByToggle() without emitting scaleButtonPushed()
        // back.
        connect(settings, &FolvaneSettings::changed, this,
                [this](FolvaneSettings::Preference preference, const QVariant &value) {
                    if (preference == FolvaneSettings::Preference::ColorIsInverted) {
                        m_ui->actionInvert->setChecked(value.toBool());
                    } else if (preference == FolvaneSettings::Preference::PushedScaleButton) {
                        const int button = value.toInt();
                        QAction *fit = button == 1   ? m_ui->actionZoomWidth
                                       : button == 2 ? m_ui->actionZoomPage
                                                     : m_scaler->freeValueAction();
                        fit->setChecked(true);
                    }
                });
    }
    connect(m_ui->graphicsView, &QWidget::customContextMenuRequested, this,
            &DocumentWidget::showPageContextMenu);
    // With NoContextMenu a bar hands a right click to its parent, so the page menu (or the search
    // tree's own handling) applies instead of Qt's scroll menu.
    m_ui->graphicsView->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    m_ui->graphicsView->horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    m_ui->treeViewSearchResult->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    m_ui->treeViewSearchResult->horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);

    // The session keeper's refresh request is passed on as this widget's own signal.
    connect(m_session, &SessionKeeper::sessionRefreshNeeded, this, &DocumentWidget::sessionRefreshNeeded);

    // Because start() is deferred, anything connected right after construction still receives
    // documentOpened() and statusMessage().
    QTimer::singleShot(0, this, &DocumentWidget::start);
}

DocumentWidget::~DocumentWidget()
{
    // The form's widgets outlive this part of the object (QWidget deletes them later); none of
    // their signals may reach a slot of it any more.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    // m_tabWidget is cleared so nothing that runs during the rest of the teardown uses it.
    m_tabWidget = nullptr;
    // These helpers are children of this widget and are deleted after this body, so their signals
    // are cut now.
    disconnect(m_navigator, nullptr, this, nullptr);
    disconnect(m_scaler, nullptr, this, nullptr);
    disconnect(m_thumbnails, nullptr, this, nullptr);
    // Stopping the timers keeps a pending timeout from calling a slot during teardown.
    m_thumbnailTimer->stop();
    m_thumbnailSlotTimer->stop();
    m_scaleTimer->stop();
    m_splitterTimer->stop();
    // The state machine is stopped before its view is deleted. m_view is then nulled, so code that
    // tests it afterwards sees no view.
    if (m_view) {
        if (m_view->machine()->isRunning())
            m_view->machine()->stop();
        disconnect(m_view, nullptr, this, nullptr);
        delete m_view;
        m_view = nullptr;
    }
    disconnect(m_loader, nullptr, this, nullptr);
    // The loader's signals are cut before drop(), so nothing it reports while dropping reaches
    // takePage() or showPageError().
    m_loader->drop();
    // Any search or highlight request still out is forgotten, and the marks are released, before
    // the page store closes the document.
    forgetRequest(m_searchRequest);
    forgetRequest(m_highlightRequest);
    releaseMarks();
    // Pairs with openDocument() in the constructor.
    if (m_services.pages)
        m_services.pages->closeDocument(m_parameters.url);
    // The form's Ui object is deleted last, after every use of its widgets above.
    delete m_ui;
}

void DocumentWidget::wireActions()
{
    Ui::DocumentWidget *ui = m_ui;
    connect(ui->actionPrint, &QAction::triggered, this, &DocumentWidget::print);
    connect(ui->actionMoveFirst, &QAction::triggered, m_navigator, &Navigator::moveFirst);
    connect(ui->actionMovePrev, &QAction::triggered, m_navigator, &Navigator::movePrev);
    connect(ui->actionMoveNext, &QAction::triggered, m_navigator, &Navigator::moveNext);
    connect(ui->actionMoveLast, &QAction::triggered, m_navigator, &Navigator::moveLast);
    connect(ui->actionZoomIn, &QAction::triggered, m_scaler, &Scaler::increase);
    connect(ui->actionZoomOut, &QAction::triggered, m_scaler, &Scaler::decrease);
    connect(ui->actionRotateRight, &QAction::triggered, this, &DocumentWidget::rotateRight);
    connect(ui->actionRotateLeft, &QAction::triggered, this, &DocumentWidget::rotateLeft);
    connect(ui->actionInvert, &QAction::toggled, this, &DocumentWidget::invert);
    connect(ui->actionZoomWidth, &QAction::toggled, this, &DocumentWidget::updateScaleByToggle);
    connect(ui->actionZoomPage, &QAction::toggled, this, &DocumentWidget::updateScaleByToggle);
    connect(ui->actionPrintCurrentPage, &QAction::triggered, this, &DocumentWidget::printCurrentPage);
    connect(ui->actionPrintThumbnails, &QAction::triggered, this, &DocumentWidget::printThumbnails);
    connect(ui->actionCopy, &QAction::triggered, this, &DocumentWidget::copy);
    connect(ui->actionCopyCurrentPage, &QAction::triggered, this, &DocumentWidget::copyCurrentPage);
    connect(ui->actionCopyThumbnails, &QAction::triggered, this, &DocumentWidget::copyThumbnails);
    connect(ui->actionRefreshPage, &QAction::triggered, this, &DocumentWidget::changePage);
    connect(ui->actionAddToCartThumbnails, &QAction::triggered, this,
            &DocumentWidget::addToShoppingCartThumbnails);
    connect(ui->actionAddToCartCurrentPage, &QAction::triggered, this,
            &DocumentWidget::addToShoppingCartCurrentPage);
    connect(ui->actionAddToShoppingCart, &QAction::triggered, this, &DocumentWidget::addToShoppingCart);
    connect(ui->actionAddToBookmarksThumbnails, &QAction::triggered, this,
            &DocumentWidget::addToBookmarksThumbnails);
    connect(ui->actionRemoveFromBookmarksThumbnails, &QAction::triggered, this,
            &DocumentWidget::removeFromBookmarksThumbnails);
    connect(ui->actionAddToBookmarks, &QAction::triggered, this, &DocumentWidget::addToBookmarks);
    connect(ui->actionRemoveFromBookmarks, &QAction::triggered, this, &DocumentWidget::removeFromBookmarks);
    connect(ui->actionToolbarAddToBookmarks, &QAction::triggered, this, &DocumentWidget::toggleBookmark);
    connect(ui->actionRemoveFromShoppingCart, &QAction::triggered, this,
            &DocumentWidget::removeFromShoppingCart);
    connect(ui->actionRemoveFromShoppingCartCurrentPage, &QAction::triggered, this,
            &DocumentWidget::removeFromShoppingCartCurrentPage);
    connect(ui->actionRemoveFromShoppingCartThumbnails, &QAction::triggered, this,
            &DocumentWidget::removeFromShoppingCartThumbnails);

    // Print and copy follow the document's permissions.
    for (QAction *action : {ui->actionPrint, ui->actionPrintCurrentPage, ui->actionPrintThumbnails})
        action->setEnabled(m_parameters.printAllowed);
    for (QAction *action : {ui->actionCopy, ui->actionCopyCurrentPage, ui->actionCopyThumbnails})
        action->setEnabled(m_parameters.copyAllowed);
    // Cart and bookmarks follow the marks the store holds (refreshBookmarksControlState(),
    // refreshShoppingCartControlState()).
    for (QAction *action :
         {ui->actionAddToCartThumbnails, ui->actionAddToCartCurrentPage, ui->actionAddToShoppingCart,
          ui->actionRemoveFromShoppingCart, ui->actionRemoveFromShoppingCartCurrentPage,
          ui->actionRemoveFromShoppingCartThumbnails, ui->actionAddToBookmarksThumbnails,
          ui->actionRemoveFromBookmarksThumbnails, ui->actionAddToBookmarks, ui->actionRemoveFromBookmarks,
          ui->actionToolbarAddToBookmarks})
        action->setEnabled(false);
    // Zoom in and out stay off until documentOpened(true) enables them in wireZoom().
    ui->actionZoomIn->setEnabled(false);
    ui->actionZoomOut->setEnabled(false);

    // The shortcuts belong to this document: an embedding window may use the same keys (F5, Ctrl+P).
    for (QAction *action : findChildren<QAction *>()) {
        // Adding the action to this widget, with the widget-with-children context, makes its
        // shortcut fire whenever focus is inside the document. Actions without a shortcut are left
        // alone.
        if (!action->shortcut().isEmpty()) {
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(action);
        }
    }
}

void DocumentWidget::wireNavigator()
{
    // The validator admits only integers and sets no range here; setCurrent() gets the text as
    // typed when Return is pressed.
    m_ui->editCurrentPage->setValidator(new QIntValidator(m_ui->editCurrentPage));
    connect(m_ui->editCurrentPage, &QLineEdit::returnPressed, this,
            &DocumentWidget::navigateThroughEnteredValue);
    connect(m_navigator, &Navigator::maxChanged, m_ui->editPagesCount, &QLineEdit::setText);
    connect(m_navigator, QOverload<QString>::of(&Navigator::changed), m_ui->editCurrentPage,
            &QLineEdit::setText);
    // Every page change, whatever its source, ends in changePage().
    connect(m_navigator, QOverload<>::of(&Navigator::changed), this, &DocumentWidget::changePage);
    // At the first page First and Previous are disabled, at the last page Last and Next.
    connect(m_navigator, &Navigator::isFirstChanged, m_ui->actionMoveFirst, &QAction::setDisabled);
    connect(m_navigator, &Navigator::isFirstChanged, m_ui->actionMovePrev, &QAction::setDisabled);
    connect(m_navigator, &Navigator::isLastChanged, m_ui->actionMoveLast, &QAction::setDisabled);
    connect(m_navigator, &Navigator::isLastChanged, m_ui->actionMoveNext, &QAction::setDisabled);
    // documentOpened(true) from start() enables page entry; the same signal enables the zoom
    // controls in wireZoom().
    connect(this, &DocumentWidget::documentOpened, m_ui->editCurrentPage, &QWidget::setEnabled);
    connect(this, &DocumentWidget::documentOpened, m_ui->labelSeparator, &QWidget::setEnabled);
}

void DocumentWidget::wireZoom()
{
    // The fit actions join the scaler's group, whose triggered() reports which scale button the
    // reader pushed.
    m_scaler->fitGroup()->addAction(m_ui->actionZoomWidth);
    m_scaler->fitGroup()->addAction(m_ui->actionZoomPage);
    m_ui->editZoom->setModel(m_scaler->baseScaleTexts());
    // Without a completer the zoom box doesn't replace typed text with a matching list entry while
    // a percentage is typed.
    m_ui->editZoom->setCompleter(nullptr);
    connect(m_ui->editZoom, QOverload<int>::of(&QComboBox::activated), m_scaler, &Scaler::activateBaseScale);
    connect(this, &DocumentWidget::documentOpened, m_scaler, &Scaler::setBaseScalesActionsEnabled);
    connect(this, &DocumentWidget::documentOpened, m_ui->actionZoomIn, &QAction::setEnabled);
    connect(this, &DocumentWidget::documentOpened, m_ui->actionZoomOut, &QAction::setEnabled);
    connect(this, &DocumentWidget::documentOpened, m_ui->editZoom, &QWidget::setEnabled);
    // A new numeric scale reloads the page through changePage(); its text form fills the zoom box.
    connect(m_scaler, QOverload<qreal>::of(&Scaler::scaleChanged), this, &DocumentWidget::changePage);
    connect(m_scaler, QOverload<QString>::of(&Scaler::scaleChanged), m_ui->editZoom, &QComboBox::setEditText);
    connect(m_scaler, &Scaler::increaseEnabledChanged, m_ui->actionZoomIn, &QAction::setEnabled);
    connect(m_scaler, &Scaler::decreaseEnabledChanged, m_ui->actionZoomOut, &QAction::setEnabled);
    connect(m_scaler->fitGroup(), &QActionGroup::triggered, this,
            &DocumentWidget::acceptScaleButtonPushEvent);
}

void DocumentWidget::wireThumbnails()
{
    QListView *list = m_ui->listViewThumbnails;
    list->setModel(m_thumbnails);
    // The pixel ratio is read once, when the list gets its model.
    m_thumbnails->setPixelRatio(list->devicePixelRatioF());
    connect(m_navigator, QOverload<int>::of(&Navigator::changed), m_thumbnails,
            &ThumbnailModel::setOverlayPage);
    // The page count learned from the page sizes reaches the navigator and the widget, so that a
    // document object without "pagesCount" can be read to its end.
    connect(m_thumbnails, &ThumbnailModel::imageRectsAssigned, this, [this] {
        setPagesCount(m_thumbnails->pagesCount());
        m_navigator->setMax(m_thumbnails->pagesCount());
    });
    // New page sizes can change a fit-to-width or fit-to-page scale, so the scale is worked out
    // again.
    connect(m_thumbnails, &ThumbnailModel::imageRectsAssigned, this,
            &DocumentWidget::refreshScaleOnRecieveNewSize);
    // Both activated() and pressed() navigate: a single press moves at once, and keyboard
    // activation works too.
    connect(list, &QAbstractItemView::activated, this, &DocumentWidget::navigateThroughThumbnail);
    connect(list, &QAbstractItemView::pressed, this, &DocumentWidget::navigateThroughThumbnail);
    connect(list, &QWidget::customContextMenuRequested, this, &DocumentWidget::showThumbnailContextMenu);
    connect(m_thumbnails, &ThumbnailModel::outboxProcessError, this,
            &DocumentWidget::inboxThumbnailModelError);
    // Each scroll of the strip restarts the 500 ms timer, so the visible thumbnails are queried
    // once scrolling stops.
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, m_thumbnailTimer,
            QOverload<>::of(&QTimer::start));
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_stripScroll.start(); });
    // A layout change and canRequestMore both lead to requestMoreThumbnails().
    connect(m_thumbnails, &QAbstractItemModel::layoutChanged, this, &DocumentWidget::requestMoreThumbnails);
    connect(m_thumbnails, &ThumbnailModel::canRequestMore, this, &DocumentWidget::requestMoreThumbnails);
}

void DocumentWidget::wireLoader()
{
    // Loaded pages go to takePage() and failures to showPageError(). The loader asks the session
    // keeper for a check directly, not through this widget.
    connect(m_loader, &PageLoader::pageLoaded, this, &DocumentWidget::takePage);
    connect(m_loader, &PageLoader::pageFailed, this, &DocumentWidget::showPageError);
    connect(m_loader, &PageLoader::downloadProgress, this, &DocumentWidget::showDownloadProgress);
    connect(m_loader, &PageLoader::sessionCheckNeeded, m_session, &SessionKeeper::check);
}

// Runs once from the event loop after construction. It restores the layout, sets the page range,
// refreshes the navigator, fetches marks when sync is approved and enables the controls.
void DocumentWidget::start()
{
    // The machine was started in the constructor; it is started again only if it is not running by
    // now.
    if (!m_view->machine()->isRunning())
        m_view->machine()->start();
    restoreLayout();
    m_navigator->setMax(m_pagesCount);
    m_navigator->refresh();
    if (m_syncApproved)
        queryMarks();
    emit documentOpened(true);
    emit statusMessage(QStringLiteral(" "));
}

void DocumentWidget::restoreLayout()
{
    {
        // The inner block destroys the QSettings object as soon as the splitter state has been
        // read.
        std::unique_ptr<QSettings> file = FolvaneSettings::openSettingsFile();
        file->beginGroup(FolvaneSettings::settingsGroup());
        file->beginGroup(QLatin1String(SplitterGroup));
        const QByteArray state = file->value(QStringLiteral("State")).toByteArray();
        // An empty state means nothing was saved yet, and the form's default splitter sizes stay.
        if (!state.isEmpty())
            m_ui->splitter->restoreState(state);
    }
    FolvaneSettings *settings = m_services.settings;
    const bool showPanel = withSettings(settings, [](FolvaneSettings &s) { return s.showLeftSidePanel(); });
    const bool inverted = withSettings(settings, [](FolvaneSettings &s) { return s.colorIsInverted(); });
    const int button = withSettings(settings, [](FolvaneSettings &s) { return s.pushedScaleButton(); });
    const int subTab = withSettings(settings, [](FolvaneSettings &s) { return s.subTabNum(); });
    m_ui->toolButtonHidePanel->setChecked(showPanel);
    m_ui->toolBox->setVisible(showPanel);
    m_ui->actionInvert->setChecked(inverted);
    // The scale starts at 1.0. A stored fit button of 1 or 2 then replaces it through the
    // toggled() handler; any other value keeps 1.0.
    m_scaler->setValue(1.0, true);
    if (button == 1)
        m_ui->actionZoomWidth->setChecked(true);
    else if (button == 2)
        m_ui->actionZoomPage->setChecked(true);
    // -1 means no stored tab, and the tool box keeps its current page.
    if (subTab != -1)
        m_ui->toolBox->setCurrentIndex(subTab);
}

void DocumentWidget::saveSplitterState()
{
    // Writes under the same groups restoreLayout() reads. It runs from the splitter timer, 3 s
    // after the last move.
    std::unique_ptr<QSettings> file = FolvaneSettings::openSettingsFile();
    file->beginGroup(FolvaneSettings::settingsGroup());
    file->beginGroup(QLatin1String(SplitterGroup));
    file->setValue(QStringLiteral("State"), m_ui->splitter->saveState());
}

void DocumentWidget::setPagesCount(int pages)
{
    m_pagesCount = pages;
}

bool DocumentWidget::sessionRefreshRequested() const
{
    return m_session->refreshRequested();
}

void DocumentWidget::createSessionCheckRequest()
{
    m_session->check();
}

void DocumentWidget::showSearchPanel()
{
    // Checking the panel button also shows the tool box through its toggled() connection.
    m_ui->toolButtonHidePanel->setChecked(true);
    m_ui->toolBox->setCurrentWidget(m_ui->pageSearch);
    m_ui->lineEditSearch->setFocus();
}

void DocumentWidget::navigateThroughEnteredValue()
{
    m_navigator->setCurrent(m_ui->editCurrentPage->text());
}

void DocumentWidget::acceptScaleButtonPushEvent(QAction *action)
{
    // The numbers match what restoreLayout() and the preference handler read back: 1 for width, 2
    // for page, 0 for the free value.
    if (action == m_ui->actionZoomWidth)
        emit scaleButtonPushed(1);
    else if (action == m_ui->actionZoomPage)
        emit scaleButtonPushed(2);
    else if (action == m_scaler->freeValueAction())
        emit scaleButtonPushed(0);
}

void DocumentWidget::changeToolButtonHidePanel(bool isToggled)
{
    m_ui->toolButtonHidePanel->setIcon(QIcon(isToggled ? QStringLiteral(":/DocumentWidget/TabLeft.png")
                                                       : QStringLiteral(":/DocumentWidget/TabRight.png")));
}

void DocumentWidget::refreshToolboxTabIcons(int index)
{
    // With three items and index 1, item 1 gets the down arrow and items 0 and 2 the right arrow.
    for (int i = 0; i < m_ui->toolBox->count(); ++i) {
        m_ui->toolBox->setItemIcon(i, QIcon(i == index ? QStringLiteral(":/DocumentWidget/TabDown.png")
                                                       : QStringLiteral(":/DocumentWidget/TabRight.png")));
    }
}

void DocumentWidget::fillPageContextMenu(QMenu *menu)
{
    // The scale submenu is built once, on first use, and kept in m_scaleMenu. The outer menu is
    // rebuilt each time from the shared actions, so their enabled and checked states show as they
    // are at that moment.
    if (m_scaleMenu->isEmpty()) {
        m_scaleMenu->addAction(m_ui->actionZoomOut);
        m_scaleMenu->addAction(m_ui->actionZoomIn);
        m_scaleMenu->addSeparator();
        m_scaleMenu->addAction(m_ui->actionZoomWidth);
        m_scaleMenu->addAction(m_ui->actionZoomPage);
        m_scaleMenu->addSeparator();
        m_scaleMenu->addActions(m_scaler->baseScaleGroup()->actions());
    }
    menu->addAction(m_ui->actionRefreshPage);
    menu->addSeparator();
    menu->addActions(
        {m_ui->actionMoveFirst, m_ui->actionMovePrev, m_ui->actionMoveNext, m_ui->actionMoveLast});
    menu->addSeparator();
    menu->addMenu(m_scaleMenu);
    menu->addSeparator();
    menu->addActions({m_ui->actionRotateLeft, m_ui->actionInvert, m_ui->actionRotateRight});
    menu->addSeparator();
    menu->addActions({m_ui->actionPrintCurrentPage, m_ui->actionCopyCurrentPage, m_ui->actionAddToBookmarks,
                      m_ui->actionRemoveFromBookmarks});
}

void DocumentWidget::fillThumbnailContextMenu(QMenu *menu)
{
    // The cart controls' state is refreshed each time this menu opens.
    refreshShoppingCartControlState();
    menu->addSeparator();
    menu->addAction(m_ui->actionPrintThumbnails);
    menu->addAction(m_ui->actionCopyThumbnails);
}

void DocumentWidget::showPageContextMenu(const QPoint &pos)
{
    // The menu lives on the stack: exec() blocks in a nested event loop until an action is chosen
    // or the menu closes. The position is mapped from view coordinates to the screen.
    QMenu menu(this);
    fillPageContextMenu(&menu);
    menu.exec(m_ui->graphicsView->mapToGlobal(pos));
}

void DocumentWidget::showThumbnailContextMenu(const QPoint &pos)
{
    QMenu menu(this);
    fillThumbnailContextMenu(&menu);
    // A scroll area reports the position in viewport coordinates, so the viewport maps it.
    menu.exec(m_ui->listViewThumbnails->viewport()->mapToGlobal(pos));
}

// --- keys, wheel, resizing --------------------------------------------------------------------------

void DocumentWidget::scheduleScroll(bool toEnd)
{
    // The new page's picture may arrive (and change the scroll range) before or after the event
    // loop runs: the scroll position follows the range until the reader scrolls or navigates.
    m_pendingScroll = toEnd ? PendingScroll::ToEnd : PendingScroll::ToStart;
    // The scene rect is updated first, so the range reflects the new page before the bar is
    // pinned. If the picture arrives later, rangeChanged calls applyPendingScroll() again.
    QTimer::singleShot(0, this, [this] {
        if (m_view)
            m_view->updateSceneRect();
        applyPendingScroll();
    });
}

void DocumentWidget::applyPendingScroll()
{
    // Does nothing while m_pendingScroll is None, which the reader's own scrolling sets. Otherwise
    // it pins the bar to the requested end, so each later range change keeps it there.
    QScrollBar *bar = m_ui->graphicsView->verticalScrollBar();
    if (m_pendingScroll == PendingScroll::ToEnd)
        bar->setValue(bar->maximum());
    else if (m_pendingScroll == PendingScroll::ToStart)
        bar->setValue(bar->minimum());
}

bool DocumentWidget::handleViewKey(QKeyEvent *event)
{
    QScrollBar *bar = m_ui->graphicsView->verticalScrollBar();
    // On page 5 with the bar at its top, Up moves to page 4 and pins the view to that page's
    // bottom, so reading carries on upward, and the key is consumed. On the first page, or away
    // from the top, the key goes on to normal scrolling.
    if (event->key() == Qt::Key_Up && bar->value() == bar->minimum() &&
        m_navigator->current() > m_navigator->min()) {
        m_navigator->movePrev();
        scheduleScroll(true);
        return true;
    }
    // The mirror case: Down at the bottom moves on and starts the next page at its top.
    if (event->key() == Qt::Key_Down && bar->value() == bar->maximum() &&
        m_navigator->current() < m_navigator->max()) {
        m_navigator->moveNext();
        scheduleScroll(false);
        return true;
    }
    return false;
}

bool DocumentWidget::handleViewWheel(QWheelEvent *event)
{
    // With Ctrl the wheel zooms. Any delta below 1, zero included, zooms out, and a positive one
    // zooms in. The call is deferred to the event loop, outside the wheel event's handling.
    const int delta = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier) {
        if (delta < 1)
            QTimer::singleShot(0, m_scaler, &Scaler::decrease);
        else
            QTimer::singleShot(0, m_scaler, &Scaler::increase);
        return true;
    }
    QScrollBar *bar = m_ui->graphicsView->verticalScrollBar();
    // Without Ctrl, wheel up at the top or down at the bottom turns the page just as the arrow
    // keys do; a zero delta never turns a page.
    if (delta > 0 && bar->value() == bar->minimum() && m_navigator->current() > m_navigator->min()) {
        m_navigator->movePrev();
        scheduleScroll(true);
        return true;
    }
    if (delta < 0 && bar->value() == bar->maximum() && m_navigator->current() < m_navigator->max()) {
        m_navigator->moveNext();
        scheduleScroll(false);
        return true;
    }
    return false;
}

bool DocumentWidget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Checked here as well as in keyPressEvent(), because a watched child that has focus gets
        // the key first.
        if (key->key() == Qt::Key_F && key->modifiers() == Qt::ControlModifier) {
            showSearchPanel();
            return true;
        }
        if (watched == m_ui->graphicsView && handleViewKey(key))
            return true;
        if ((watched == m_ui->editZoom || watched == m_ui->editZoom->lineEdit()) &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            QString text = m_ui->editZoom->currentText().trimmed();
            text.remove(QLatin1Char('%'));
            bool ok = false;
            const double value = text.toDouble(&ok);
            if (ok)
                m_scaler->setValue(value / 100, false);
            return true;
        }
        break;
    }
    case QEvent::Wheel:
        if (watched == m_ui->graphicsView->viewport() && handleViewWheel(static_cast<QWheelEvent *>(event)))
            return true;
        break;
    case QEvent::Resize:
        // Resizing this widget or the tool box in a fit mode rescales once the resize settles.
        // start(500) also sets the timer's interval, so later scalingNeeded starts wait 500 ms as
        // well.
        if ((watched == this || watched == m_ui->toolBox) &&
            (m_ui->actionZoomWidth->isChecked() || m_ui->actionZoomPage->isChecked()))
            m_scaleTimer->start(500);
        if (watched == m_ui->listViewThumbnails)
            m_thumbnailTimer->start();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        // Only show and hide events that the application caused, not the window system, queue a
        // thumbnail query for the next event-loop pass.
        if (watched == m_ui->listViewThumbnails && !event->spontaneous())
            QTimer::singleShot(0, this, &DocumentWidget::queryVisibleThumbnails);
        break;
    default:
        break;
    }
    // Every event not consumed above goes on to its target.
    return QWidget::eventFilter(watched, event);
}

void DocumentWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F && event->modifiers() == Qt::ControlModifier) {
        showSearchPanel();
        return;
    }
    // Return in the search line or the page number has done its work there; it must not reach the
    // web page around the viewer (which would press the page's focused button or submit a form).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DocumentWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi() doesn't cover the scale menu, which is built in code, so its title is
        // set again.
        m_ui->retranslateUi(this);
        m_scaleMenu->setTitle(tr("Scale"));
    }
    QWidget::changeEvent(event);
}
