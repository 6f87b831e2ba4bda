/*
 * Assembles the viewer of one document and routes work between its parts. The constructor builds
 * the navigator, scaler, page geometry, thumbnails, strip, session keeper, single-page display,
 * continuous view, statistics, search, bookmarks, cart and orders, then the wire functions connect
 * them. start() runs later from the event loop: it restores the layout, sets the page count, picks
 * the view mode and enables the controls. A navigator or zoom change reaches the single page or
 * the continuous view according to m_mode. The memory manager calls priority() and freeMemory(),
 * which take pictures from both views and thumbnails from the strip.
 */
#include "viewer/documentwidget.h"

#include "ui_documentwidget.h"

#include "app/folvanesettings.h"
#include "document/marks/distanceditems.h"
#include "document/marks/favoritesclientapi.h"
#include "operations/orderdesk.h"
#include "viewer/bookmarkscontroller.h"
#include "viewer/cartcontroller.h"
#include "viewer/continuousview.h"
#include "viewer/displaystatistics.h"
#include "viewer/graphicsviewprivate.h"
#include "viewer/labeldelegate.h"
#include "viewer/navigator.h"
#include "viewer/pagedisplay.h"
#include "viewer/pageorders.h"
#include "viewer/readingpositions.h"
#include "viewer/scaler.h"
#include "viewer/sessionkeeper.h"
#include "viewer/textsearch.h"
#include "viewer/thumbnailfetcher.h"
#include "viewer/thumbnailmodel.h"
#include "viewer/thumbnailstrip.h"
#include "viewer/toolbarsmanipulator.h"
#include "viewer/vieweraccessibility.h"
#include "viewer/viewerdialogs.h"
#include "viewer/viewerlayout.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QGraphicsView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkReply>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

// The controllers made with a null parent live in unique_ptr members. Each one is built only after
// the objects it is handed, so geometry and thumbnails come before the strip, the display and the
// continuous view. start() is deferred with a zero timer, so it runs only after this constructor
// and its caller's following statements, for instance a setDialogs() call.
DocumentWidget::DocumentWidget(const DocumentParameters &parameters, const ViewerServices &services,
                               QWidget *parent)
    : QWidget(parent), m_parameters(parameters), m_ui(new Ui::DocumentWidget),
      m_navigator(new Navigator(this, startPage(parameters, services), parameters.pagesCount)),
      m_scaler(new Scaler(this)), m_toolbars(new ToolbarsManipulator(m_ui, this)),
      m_scaleMenu(new QMenu(this)), m_settings(services.settings), m_positions(services.positions),
      m_modeGroup(new QActionGroup(this)), m_modeMenu(new QMenu(this)), m_modeButton(nullptr)
{
    // Without a page count the navigator holds page 1 until the sizes give the count.
    m_resumePage = parameters.pagesCount < 1 ? m_navigator->current() : 0;
    // Registered only when a memory manager was given; from then on it may call priority() and
    // freeMemory() on this widget.
    if (services.memory)
        services.memory->registerUser(this);
    m_ui->setupUi(this);
    // Closing the widget deletes it, which runs the destructor below.
    setAttribute(Qt::WA_DeleteOnClose);

    const QUrl &url = parameters.url;
    m_layout = new ViewerLayout(m_ui->splitter, services.settings, this);
    // pagesCount may be -1 here; the sizesArrived handlers below pass the count learned from the
    // sizes on to the navigator.
    m_geometry = std::make_unique<PageGeometry>(url, parameters.pagesCount, services.network, nullptr);
    m_thumbnails = std::make_unique<ThumbnailFetcher>(url, services.network, services.memory);
    // The strip's model reads sizes from the geometry and pictures from the fetcher, so both must
    // exist before this line.
    m_strip = std::make_unique<ThumbnailStrip>(
        m_ui->listViewThumbnails, new ThumbnailModel(m_geometry.get(), m_thumbnails.get(), nullptr),
        m_navigator, nullptr);
    m_session =
        std::make_unique<SessionKeeper>(url, parameters.sessionPeriodMinutes, services.network, nullptr);
    // The display gets the whole services struct, so it works with the shared page store and the
    // other services as given.
    m_display = std::make_unique<PageDisplay>(m_ui->graphicsView, url, services, m_geometry.get(),
                                              m_thumbnails.get(), m_navigator, m_scaler, nullptr);
    // The continuous layouts' view takes the single page's place in the form while it is shown.
    m_continuousWidget = new QGraphicsView(m_ui->graphicsView->parentWidget());
    m_continuousWidget->setObjectName(QStringLiteral("graphicsViewContinuous"));
    // The style sheet is copied so that the continuous view looks like the single page it
    // replaces.
    m_continuousWidget->setStyleSheet(m_ui->graphicsView->styleSheet());
    // A right click emits customContextMenuRequested instead of opening a menu of its own.
    m_continuousWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view goes right after the single page in the same box layout. When the parent's layout
    // is not a QBoxLayout, it stays a child of that parent but is not placed by any layout.
    if (auto *box = qobject_cast<QBoxLayout *>(m_ui->graphicsView->parentWidget()->layout()))
        box->insertWidget(box->indexOf(m_ui->graphicsView) + 1, m_continuousWidget);
    // The view stays hidden until a continuous mode is chosen.
    m_continuousWidget->hide();
    m_continuous =
        std::make_unique<ContinuousView>(m_continuousWidget, url, services.network, m_geometry.get(),
                                         m_thumbnails.get(), m_navigator, m_scaler, nullptr);
    // services.pages may be null; the statistics then count only the display's own answers.
    m_statistics = std::make_unique<DisplayStatistics>(url, services.network, services.pages);
    // Search hits are drawn into the single page's highlight group.
    m_search = std::make_unique<TextSearch>(url, services.network, m_navigator,
                                            m_display->view()->highlightGroup(), nullptr);
    Ui::DocumentWidget *ui = m_ui;
    m_bookmarks = std::make_unique<BookmarksController>(
        services.bookmarkRegistry, url, services.network, m_navigator,
        BookmarkActions{ui->actionToolbarAddToBookmarks, ui->actionAddToBookmarks,
                        ui->actionRemoveFromBookmarks, ui->actionAddToBookmarksThumbnails,
                        ui->actionRemoveFromBookmarksThumbnails},
        this, nullptr);
    m_cart = std::make_unique<CartController>(
        services.cartRegistry, url, services.network, m_navigator, m_geometry.get(), m_strip.get(),
        m_toolbars,
        CartActions{ui->actionAddToCartCurrentPage, ui->actionRemoveFromShoppingCartCurrentPage,
                    ui->actionAddToShoppingCart, ui->actionRemoveFromShoppingCart,
                    ui->actionAddToCartThumbnails, ui->actionRemoveFromShoppingCartThumbnails},
        this, nullptr);
    m_orders = std::make_unique<PageOrders>(url, services.desk, m_navigator, m_geometry.get(), m_strip.get(),
                                            this, nullptr);
    // Without shared dialogs a widget-based set is made here. Bookmarks, cart and orders all get
    // the same instance, so this call must come after all three exist.
    shareDialogs(services.dialogs ? services.dialogs : std::make_shared<WidgetViewerDialogs>());

    wireActions();
    wireForm();
    wireControllers();
    wireContinuousView();
    // buildViewModes() must run before the toolbar takes m_modeButton, which is null until then.
    buildViewModes();
    m_toolbars->buildToolbar();
    m_toolbars->toolbar()->addSeparator();
    m_toolbars->toolbar()->addWidget(m_modeButton);
    // The accessibility helper is parented to this widget, so it lives as long as the widget.
    new ViewerAccessibility(m_ui, this);

    // These filters make Ctrl+F open the search from any of these widgets, make Return in the zoom
    // box apply the typed value, and let a resize of the widget or the tool box update the scale.
    for (QObject *watched : std::initializer_list<QObject *>{
             this, m_ui->toolBox, m_ui->graphicsView, m_ui->graphicsView->viewport(),
             m_ui->listViewThumbnails, m_ui->editZoom, m_ui->editZoom->lineEdit()})
        watched->installEventFilter(this);
    // Inversion and the fit mode follow the stored preferences while the document is open, also when
    // another viewer or the store changes them.
    if (FolvaneSettings *settings = services.settings) {
        // Connected only when settings exist. Only the three preferences checked below have an
        // effect; any other change is ignored.
        connect(settings, &FolvaneSettings::changed, this,
                [this](FolvaneSettings::Preference preference, const QVariant &value) {
                    if (preference == FolvaneSettings::Preference::ColorIsInverted)
                        setColorInverted(value.toBool());
                    else if (preference == FolvaneSettings::Preference::PushedScaleButton)
                        setScaleButton(value.toInt());
                    else if (preference == FolvaneSettings::Preference::ViewMode)
                        setViewMode(viewModeFromText(value.toString()));
                });
    }

    // A zero timer runs start() on the next event loop pass.
    QTimer::singleShot(0, this, &DocumentWidget::start);
}

DocumentWidget::~DocumentWidget()
{
    // The form's widgets outlive this part of the object (QWidget deletes them later); none of
    // their signals may reach a slot of it any more. The controllers go next, in the reverse order
    // of their members.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    // Only the Ui holder is freed here; the widgets it points to are children of this widget.
    delete m_ui;
}

// Connects the actions to their slots and the navigator and scaler, sets which actions are
// enabled, and scopes the shortcuts to this widget.
void DocumentWidget::wireActions()
{
    Ui::DocumentWidget *ui = m_ui;
    using Slot = void (DocumentWidget::*)();
    // Each entry needs a DocumentWidget slot without arguments. The refresh action reloads through
    // changePage().
    const std::pair<QAction *, Slot> triggers[] = {
        {ui->actionPrint, &DocumentWidget::print},
        {ui->actionPrintCurrentPage, &DocumentWidget::printCurrentPage},
        {ui->actionPrintThumbnails, &DocumentWidget::printThumbnails},
        {ui->actionCopy, &DocumentWidget::copy},
        {ui->actionCopyCurrentPage, &DocumentWidget::copyCurrentPage},
        {ui->actionCopyThumbnails, &DocumentWidget::copyThumbnails},
        {ui->actionRotateRight, &DocumentWidget::rotateRight},
        {ui->actionRotateLeft, &DocumentWidget::rotateLeft},
        {ui->actionRefreshPage, &DocumentWidget::changePage},
        {ui->actionAddToCartThumbnails, &DocumentWidget::addToShoppingCartThumbnails},
        {ui->actionAddToCartCurrentPage, &DocumentWidget::addToShoppingCartCurrentPage},
        {ui->actionAddToShoppingCart, &DocumentWidget::addToShoppingCart},
        {ui->actionRemoveFromShoppingCart, &DocumentWidget::removeFromShoppingCart},
        {ui->actionRemoveFromShoppingCartCurrentPage, &DocumentWidget::removeFromShoppingCartCurrentPage},
        {ui->actionRemoveFromShoppingCartThumbnails, &DocumentWidget::removeFromShoppingCartThumbnails},
        {ui->actionAddToBookmarksThumbnails, &DocumentWidget::addToBookmarksThumbnails},
        {ui->actionRemoveFromBookmarksThumbnails, &DocumentWidget::removeFromBookmarksThumbnails},
        {ui->actionAddToBookmarks, &DocumentWidget::addToBookmarks},
        {ui->actionRemoveFromBookmarks, &DocumentWidget::removeFromBookmarks},
        {ui->actionToolbarAddToBookmarks, &DocumentWidget::toggleBookmark},
    };
    for (const auto &[action, slot] : triggers)
        connect(action, &QAction::triggered, this, slot);
    connect(ui->actionMoveFirst, &QAction::triggered, m_navigator, &Navigator::moveFirst);
    connect(ui->actionMovePrev, &QAction::triggered, m_navigator, &Navigator::movePrev);
    connect(ui->actionMoveNext, &QAction::triggered, m_navigator, &Navigator::moveNext);
    connect(ui->actionMoveLast, &QAction::triggered, m_navigator, &Navigator::moveLast);
    connect(ui->actionZoomIn, &QAction::triggered, m_scaler, &Scaler::increase);
    connect(ui->actionZoomOut, &QAction::triggered, m_scaler, &Scaler::decrease);
    // actionInvert is also connected to invertColor in wireForm(). A toggle runs invert first,
    // because Qt calls slots in the order they were connected.
    connect(ui->actionInvert, &QAction::toggled, this, &DocumentWidget::invert);
    // Checking one fit action while the other is checked toggles both, so updateScaleByToggle can
    // run twice for one click.
    connect(ui->actionZoomWidth, &QAction::toggled, this, &DocumentWidget::updateScaleByToggle);
    connect(ui->actionZoomPage, &QAction::toggled, this, &DocumentWidget::updateScaleByToggle);

    for (QAction *action : {ui->actionPrint, ui->actionPrintCurrentPage, ui->actionPrintThumbnails})
        action->setEnabled(m_parameters.printAllowed);
    for (QAction *action : {ui->actionCopy, ui->actionCopyCurrentPage, ui->actionCopyThumbnails})
        action->setEnabled(m_parameters.copyAllowed);
    // Zoom in and out stay disabled until documentOpened(true) from start() enables them; after
    // that the scaler's enabled signals take over.
    ui->actionZoomIn->setEnabled(false);
    ui->actionZoomOut->setEnabled(false);

    // The shortcuts belong to this document: an embedding window may use the same keys (F5, Ctrl+P).
    for (QAction *action : findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!action->shortcut().isEmpty()) {
            // WidgetWithChildrenShortcut fires only while the focus is inside this widget. Such a
            // shortcut is active only for an action added to a widget, so addAction() is needed as
            // well.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(action);
        }
    }
}

void DocumentWidget::wireForm()
{
    Ui::DocumentWidget *ui = m_ui;
    // The validator lets only integer text reach navigateThroughEnteredValue().
    ui->editCurrentPage->setValidator(new QIntValidator(ui->editCurrentPage));
    connect(ui->editCurrentPage, &QLineEdit::returnPressed, this,
            &DocumentWidget::navigateThroughEnteredValue);
    // The navigator's page count and current page arrive as text for the two fields.
    connect(m_navigator, &Navigator::maxChanged, ui->editPagesCount, &QLineEdit::setText);
    connect(m_navigator, QOverload<QString>::of(&Navigator::changed), ui->editCurrentPage,
            &QLineEdit::setText);
    // On the first page, first and previous are disabled; on the last page, last and next.
    connect(m_navigator, &Navigator::isFirstChanged, ui->actionMoveFirst, &QAction::setDisabled);
    connect(m_navigator, &Navigator::isFirstChanged, ui->actionMovePrev, &QAction::setDisabled);
    connect(m_navigator, &Navigator::isLastChanged, ui->actionMoveLast, &QAction::setDisabled);
    connect(m_navigator, &Navigator::isLastChanged, ui->actionMoveNext, &QAction::setDisabled);

    // Both fit actions join the scaler's fit group. A trigger in that group is reported through
    // acceptScaleButtonPushEvent().
    m_scaler->fitGroup()->addAction(ui->actionZoomWidth);
    m_scaler->fitGroup()->addAction(ui->actionZoomPage);
    ui->editZoom->setModel(m_scaler->baseScaleTexts());
    // Without a completer, a typed value is not completed into one of the base scales.
    ui->editZoom->setCompleter(nullptr);
    // Wide enough for the longest value the box shows, such as "888.88%", whatever the font.
    ui->editZoom->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The width is measured from text the scaler itself formats, so it follows any change to that
    // format.
    ui->editZoom->setMinimumContentsLength(Scaler::scaleText(8.8888).size());
    // Choosing a row of the box activates the base scale at that index.
    connect(ui->editZoom, QOverload<int>::of(&QComboBox::activated), m_scaler, &Scaler::activateBaseScale);
    connect(m_scaler, QOverload<QString>::of(&Scaler::scaleChanged), ui->editZoom, &QComboBox::setEditText);
    connect(m_scaler, &Scaler::increaseEnabledChanged, ui->actionZoomIn, &QAction::setEnabled);
    connect(m_scaler, &Scaler::decreaseEnabledChanged, ui->actionZoomOut, &QAction::setEnabled);
    // The group's trigger becomes codes 1, 2 or 0, the same codes setScaleButton() accepts.
    connect(m_scaler->fitGroup(), &QActionGroup::triggered, this,
            &DocumentWidget::acceptScaleButtonPushEvent);

    ui->treeViewSearchResult->setModel(m_search->results());
    ui->treeViewSearchResult->setItemDelegate(new LabelDelegate(ui->treeViewSearchResult));
    connect(ui->pushButtonSearch, &QPushButton::clicked, this, &DocumentWidget::search);
    connect(ui->lineEditSearch, &QLineEdit::returnPressed, this, &DocumentWidget::search);
    connect(ui->pushButtonCancelSearch, &QPushButton::clicked, this, &DocumentWidget::cancelSearch);
    // Moving the current row of the results navigates to that hit.
    connect(ui->treeViewSearchResult->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DocumentWidget::navigateThroughSearchResult);

    // The page field, the zoom box and the search stay disabled until start() emits
    // documentOpened(true).
    for (QWidget *control : std::initializer_list<QWidget *>{
             ui->editCurrentPage, ui->labelSeparator, ui->editZoom, ui->lineEditSearch, ui->pushButtonSearch})
        connect(this, &DocumentWidget::documentOpened, control, &QWidget::setEnabled);
    connect(this, &DocumentWidget::documentOpened, m_scaler, &Scaler::setBaseScalesActionsEnabled);
    connect(this, &DocumentWidget::documentOpened, ui->actionZoomIn, &QAction::setEnabled);
    connect(this, &DocumentWidget::documentOpened, ui->actionZoomOut, &QAction::setEnabled);

    m_scaleMenu->setTitle(tr("Scale"));
    // One toggle of the panel button updates the stored panel state, shows or hides the tool box
    // and swaps the button's icon.
    connect(ui->toolButtonHidePanel, &QToolButton::toggled, this, &DocumentWidget::showLeftSidePanel);
    connect(ui->toolButtonHidePanel, &QToolButton::toggled, ui->toolBox, &QWidget::setVisible);
    connect(ui->toolButtonHidePanel, &QToolButton::toggled, this, &DocumentWidget::changeToolButtonHidePanel);
    connect(ui->toolBox, &QToolBox::currentChanged, this, &DocumentWidget::toolBoxIndexChanged);
    connect(ui->toolBox, &QToolBox::currentChanged, this, &DocumentWidget::refreshToolboxTabIcons);
    connect(ui->actionInvert, &QAction::toggled, this, &DocumentWidget::invertColor);
    connect(ui->graphicsView, &QWidget::customContextMenuRequested, this,
            &DocumentWidget::showPageContextMenu);
    connect(ui->listViewThumbnails, &QWidget::customContextMenuRequested, this,
            &DocumentWidget::showThumbnailContextMenu);
    // Scroll bars of the page and the results open no menu of their own on a right click.
    for (QAbstractScrollArea *area :
         std::initializer_list<QAbstractScrollArea *>{ui->graphicsView, ui->treeViewSearchResult}) {
        area->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
        area->horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    }
}

// Wires the controllers to each other: page display, continuous view, strip, statistics, session,
// search, bookmarks and cart.
void DocumentWidget::wireControllers()
{
    // The page in view follows the navigator and the zoom; the strip and its rows follow the
    // navigator, the sizes and the thumbnails as they come.
    PageDisplay *display = m_display.get();
    ThumbnailModel *rows = m_strip->model();
    // The layout in force shows the navigator's page: the single page or the continuous view.
    connect(m_navigator, QOverload<>::of(&Navigator::changed), this, [this] {
        if (m_mode == ViewMode::Single)
            m_display->changePage();
        else
            m_continuous->showCurrentPage();
    });
    // A zoom rescales the single page, or lays the continuous pages out again around the middle of
    // the view.
    connect(m_scaler, QOverload<qreal>::of(&Scaler::scaleChanged), this, [this] {
        if (m_mode == ViewMode::Single)
            m_display->rescale();
        else
            m_continuous->relayout();
    });
    // The model's update is bracketed by the geometry's two signals, so its rows change between
    // begin and end.
    connect(m_geometry.get(), &PageGeometry::sizesAboutToArrive, rows, &ThumbnailModel::beginSizes);
    connect(m_geometry.get(), &PageGeometry::sizesArrived, rows, &ThumbnailModel::endSizes);
    // Only the single page refits here; the continuous view is handled by the later sizesArrived
    // handler.
    connect(m_geometry.get(), &PageGeometry::sizesArrived, this, [this] {
        if (m_mode == ViewMode::Single)
            m_display->refitForNewSizes();
    });
    connect(m_navigator, QOverload<int>::of(&Navigator::changed), m_strip.get(),
            &ThumbnailStrip::showCurrentPage);
    connect(m_thumbnails.get(), &ThumbnailFetcher::thumbnailChanged, rows, &ThumbnailModel::showThumbnail);
    connect(display, &PageDisplay::thumbnailOutline, rows, &ThumbnailModel::setOverlayRect);
    // The display's shown state becomes enabling or disabling the overlay on the strip's rows.
    connect(display, &PageDisplay::thumbnailOutlineShown, rows, [rows](bool shown) {
        if (shown)
            rows->enableOverlay();
        else
            rows->disableOverlay();
    });
    rows->setBookmarks(m_bookmarks->marks());

    // The store hears of every page navigated to once its answer is in.
    connect(display, &PageDisplay::pageNavigated, m_statistics.get(), [this](int page) {
        if (!m_switchingMode)
            m_statistics->pageNavigated(page);
    });
    // Answers and failures always pass through; an answer counts only a page whose navigation was
    // recorded.
    connect(display, &PageDisplay::pageAnswered, m_statistics.get(), &DisplayStatistics::pageAnswered);
    connect(display, &PageDisplay::pageFailed, m_statistics.get(), &DisplayStatistics::pageFailed);

    // This handler runs after the ones connected above, so the model's rows and the single page
    // already have the new sizes.
    connect(m_geometry.get(), &PageGeometry::sizesArrived, this, [this] {
        // The count learned from the sizes lets a document without "pagesCount" be read to its end.
        m_navigator->setMax(m_geometry->pagesCount());
        m_strip->queryVisibleThumbnails();
        if (m_mode != ViewMode::Single) {
            m_continuous->setFit(checkedFit());
            m_continuous->relayout();
        }
        // A page last read that the page count did not allow before.
        if (m_resumePage > 1 && m_navigator->current() == 1)
            m_navigator->setCurrent(m_resumePage);
        m_resumePage = 0;
    });
    // Where the reader is, for the next opening of the document.
    connect(m_navigator, QOverload<int>::of(&Navigator::changed), this, [this](int page) {
        // Only recorded when a positions registry was given; every page change is stored.
        if (m_positions)
            m_positions->remember(m_parameters.url, page);
    });
    // The strip is told that a page is shown after the first fitted answers and after each
    // displayed or failed page, so its thumbnail requests come after the page's own.
    connect(m_display.get(), &PageDisplay::firstAnswersFitted, m_strip.get(), &ThumbnailStrip::pageShown);
    // After a jump the strip shows other pages; their thumbnails come after the page.
    connect(m_display.get(), &PageDisplay::pageDisplayed, m_strip.get(), &ThumbnailStrip::pageShown);
    connect(m_display.get(), &PageDisplay::pageDisplayFailed, m_strip.get(), &ThumbnailStrip::pageShown);
    // Each page change asks for that page's search highlights and refreshes the bookmark and cart
    // actions.
    connect(m_display.get(), &PageDisplay::pageChanged, m_search.get(), &TextSearch::requestHighlights);
    connect(m_display.get(), &PageDisplay::pageChanged, m_bookmarks.get(),
            &BookmarksController::refreshControls);
    connect(m_display.get(), &PageDisplay::pageChanged, m_cart.get(), &CartController::refreshControls);
    connect(m_display.get(), &PageDisplay::pageDisplayed, this, &DocumentWidget::pageDisplayed);
    connect(m_display.get(), &PageDisplay::pageDisplayFailed, this, &DocumentWidget::pageDisplayFailed);

    // Statistics, strip and search each ask the same session keeper for a check, for example after
    // a 403 to a statistics request.
    connect(m_statistics.get(), &DisplayStatistics::sessionCheckNeeded, m_session.get(),
            &SessionKeeper::check);
    connect(m_strip.get(), &ThumbnailStrip::sessionCheckNeeded, m_session.get(), &SessionKeeper::check);
    connect(m_search.get(), &TextSearch::sessionCheckNeeded, m_session.get(), &SessionKeeper::check);
    connect(m_session.get(), &SessionKeeper::sessionRefreshNeeded, this,
            &DocumentWidget::sessionRefreshNeeded);
    connect(m_toolbars, &ToolbarsManipulator::shoppingCartRequested, this,
            &DocumentWidget::shoppingCartRequested);

    connect(m_search.get(), &TextSearch::resultsShown, m_ui->treeViewSearchResult, &QTreeView::expandAll);
    // While a search runs, the search page shows a wait cursor and only the cancel button is
    // enabled.
    connect(m_search.get(), &TextSearch::busyChanged, this, [this](bool busy) {
        if (busy)
            m_ui->pageSearch->setCursor(Qt::WaitCursor);
        else
            m_ui->pageSearch->unsetCursor();
        m_ui->lineEditSearch->setEnabled(!busy);
        m_ui->pushButtonSearch->setEnabled(!busy);
        m_ui->pushButtonCancelSearch->setEnabled(busy);
    });
}

// The order matters here: the layout restores the scale and fit before the view mode is set, and
// the navigator's refresh announces the current page before the controls are enabled.
void DocumentWidget::start()
{
    restoreLayout();
    m_navigator->setMax(m_geometry->pagesCount());
    // Without settings the mode is looked up from empty text.
    setViewMode(viewModeFromText(m_settings ? m_settings->viewMode() : QString()));
    m_navigator->refresh();
    m_started = true;
    // Bookmarks and cart are queried only once the document has started.
    m_bookmarks->query();
    m_cart->query();
    emit documentOpened(true);
    emit statusMessage(QStringLiteral(" "));
}

// Restores the splitter, the left panel, inversion, the scale and the tool box page from the
// stored preferences.
void DocumentWidget::restoreLayout()
{
    m_layout->restoreSplitter();
    const ViewerPreferences preferences = m_layout->preferences();
    m_ui->toolButtonHidePanel->setChecked(preferences.showLeftPanel);
    m_ui->toolBox->setVisible(preferences.showLeftPanel);
    setColorInverted(preferences.inverted);
    // The scale is set to 1.0 before the stored fit button, so a stored fit replaces it.
    m_scaler->setValue(1.0, true);
    setScaleButton(preferences.scaleButton);
    // -1 means no page was stored, and the tool box keeps its current page.
    if (preferences.panelPage != -1)
        m_ui->toolBox->setCurrentIndex(preferences.panelPage);
}

void DocumentWidget::setColorInverted(bool inverted)
{
    m_ui->actionInvert->setChecked(inverted);
}

// 1 checks fit width and 2 checks fit page. Any other value checks the free value action, and only
// when a fit is checked; otherwise nothing changes.
void DocumentWidget::setScaleButton(int button)
{
    if (button == 1)
        m_ui->actionZoomWidth->setChecked(true);
    else if (button == 2)
        m_ui->actionZoomPage->setChecked(true);
    else if (m_ui->actionZoomWidth->isChecked() || m_ui->actionZoomPage->isChecked())
        m_scaler->freeValueAction()->setChecked(true);
}

QAction *DocumentWidget::action(const QString &objectName) const
{
    // An empty name returns null, because findChild with an empty name would match any direct
    // child action.
    return objectName.isEmpty() ? nullptr : findChild<QAction *>(objectName, Qt::FindDirectChildrenOnly);
}

void DocumentWidget::setDialogs(std::unique_ptr<ViewerDialogs> dialogs)
{
    // The unique dialogs become shared ones and go to the three controllers in the same way.
    shareDialogs(std::shared_ptr<ViewerDialogs>(std::move(dialogs)));
}

void DocumentWidget::shareDialogs(const std::shared_ptr<ViewerDialogs> &dialogs)
{
    m_bookmarks->setDialogs(dialogs);
    m_cart->setDialogs(dialogs);
    m_orders->setDialogs(dialogs);
}

bool DocumentWidget::sessionRefreshRequested() const
{
    return m_session->refreshRequested();
}

// --- the form -----------------------------------------------------------------------------------------

void DocumentWidget::navigateThroughEnteredValue()
{
    m_navigator->setCurrent(m_ui->editCurrentPage->text());
}

// The codes are 1 for fit width, 2 for fit page and 0 for a free value; other actions emit
// nothing.
void DocumentWidget::acceptScaleButtonPushEvent(QAction *action)
{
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
    // The current tab gets the down icon and every other tab the right icon.
    for (int i = 0; i < m_ui->toolBox->count(); ++i) {
        m_ui->toolBox->setItemIcon(i, QIcon(i == index ? QStringLiteral(":/DocumentWidget/TabDown.png")
                                                       : QStringLiteral(":/DocumentWidget/TabRight.png")));
    }
}

void DocumentWidget::saveSplitterState()
{
    m_layout->saveSplitter();
}

void DocumentWidget::fillPageContextMenu(QMenu *menu)
{
    // The scale menu is filled on first use and kept; each page menu adds the same submenu again.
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
    menu->addMenu(m_modeMenu);
    menu->addSeparator();
    menu->addActions({m_ui->actionRotateLeft, m_ui->actionInvert, m_ui->actionRotateRight});
    menu->addSeparator();
    menu->addActions({m_ui->actionPrintCurrentPage, m_ui->actionCopyCurrentPage, m_ui->actionAddToBookmarks,
                      m_ui->actionRemoveFromBookmarks});
}

void DocumentWidget::fillThumbnailContextMenu(QMenu *menu)
{
    // The cart actions' state is brought up to date before the menu shows.
    m_cart->refreshControls();
    menu->addSeparator();
    menu->addAction(m_ui->actionPrintThumbnails);
    menu->addAction(m_ui->actionCopyThumbnails);
}

void DocumentWidget::showPageContextMenu(const QPoint &pos)
{
    // The menu lives on the stack; exec() blocks until it closes.
    QMenu menu(this);
    fillPageContextMenu(&menu);
    menu.exec(m_ui->graphicsView->mapToGlobal(pos));
}

void DocumentWidget::showThumbnailContextMenu(const QPoint &pos)
{
    QMenu menu(this);
    fillThumbnailContextMenu(&menu);
    // The list view reports pos in its viewport's coordinates, so it is mapped through the
    // viewport.
    menu.exec(m_ui->listViewThumbnails->viewport()->mapToGlobal(pos));
}

bool DocumentWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers must be exactly Ctrl; Ctrl+Shift+F does not match.
        if (key->key() == Qt::Key_F && key->modifiers() == Qt::ControlModifier) {
            showSearchPanel();
            return true;
        }
        // Return in the zoom box applies the typed percentage. For "150%", the % is removed, 150
        // is parsed and the scale becomes 1.5. Text that does not parse changes nothing, but the
        // key is still consumed.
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
    } else if (event->type() == QEvent::Resize && (watched == this || watched == m_ui->toolBox)) {
        m_display->updateScaleSoon();
    }
    // QWidget::eventFilter returns false, so every other event goes on to its target.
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
        // The key is accepted here and goes no further up to the parent widgets.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DocumentWidget::changeEvent(QEvent *event)
{
    // The menu title and the view mode texts are set in code, so they are translated again by hand
    // after retranslateUi().
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        m_scaleMenu->setTitle(tr("Scale"));
        retranslateViewModes();
    }
    QWidget::changeEvent(event);
}

// --- memory -------------------------------------------------------------------------------------------

int DocumentWidget::priority()
{
    // A document shown in its tab reports 1; any other reports 2.
    return m_shownInTab ? 1 : 2;
}

unsigned DocumentWidget::freeMemory(unsigned requested)
{
    // A memory pass may come while the controllers are being taken down.
    if (!m_display || !m_continuous || !m_strip)
        return 0;
    // Negative results from the views count as zero. The pictures are freed first, and the strip
    // covers only what they left. For example, a request for 10 MB with 4 MB of pictures asks the
    // strip for 6 MB, passing whether this document is out of its tab.
    const quint64 pictures = quint64(qMax<qint64>(0, m_display->releasePictures())) +
                             quint64(qMax<qint64>(0, m_continuous->releasePictures()));
    const quint64 wanted = requested > pictures ? requested - pictures : 0;
    const quint64 freed =
        pictures + m_strip->releaseThumbnails(wanted, m_geometry->pagesCount(), !m_shownInTab);
    // The total is clamped to the largest value an unsigned can hold.
    const unsigned result = unsigned(qMin<quint64>(freed, 0xFFFFFFFFu));
    qDebug().noquote() << QStringLiteral("Requested resources collector. Required %1 bytes. Freed: %2")
                              .arg(requested)
                              .arg(result);
    return result;
}
