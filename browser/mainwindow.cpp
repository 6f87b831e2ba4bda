/*
 * Main browser window. It builds the menus, a tab widget of BrowserWidget pages, a dock holding
 * the long-time operations tree, and F6 focus regions, then opens the start URLs or the store's
 * start page half a second after construction. The network manager, settings, reading positions
 * and order desk come from the services. The desk's operation signals feed the operations manager,
 * and each tab gets the desk and the plug-in factory. On every tab change, the current tab's
 * status bar, toolbar actions and menu entries replace the previous tab's. Geometry, dock layout
 * and the panel's visibility are stored through the settings.
 */
#include "browser/mainwindow.h"

#include "app/applicationidentity.h"
#include "app/folvaneapplication.h"
#include "app/folvanesettings.h"
#include "app/installedfiles.h"
#include "browser/browserwidget.h"
#include "browser/focusregions.h"
#include "browser/tabwidgetex.h"
#include "browser/webpageproxy.h"
#include "browser/webpluginfactoryex.h"
#include "network/networkcookiejarex.h"
#include "network/storeaddress.h"
#include "operations/longtimeoperationitem.h"
#include "operations/longtimeoperationmanager.h"
#include "operations/orderdesk.h"
#include "operations/titlebarwidget.h"
#include "settings/clearlocaldata.h"
#include "settings/cloudsettingsinternal.h"
#include "settings/proxyauthdialog.h"
#include "settings/updaterwidget.h"
#include "ui_mainwindow.h"
#include "viewer/readingpositions.h"

#include <QAuthenticator>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QWebView>

// The tab widget and the operations tree exist before setupUi. services.network may be null, and
// the code below checks for that before using it.
MainWindow::MainWindow(const ViewerServices &services, UrlArray startUrls)
    : QMainWindow(nullptr), m_networkManager(services.network), m_settings(services.settings),
      m_positions(services.positions), m_tabWidget(new TabWidgetEx(this)), ui(new Ui::MainWindow),
      m_operationsTree(new QTreeWidget(this)), m_startUrls(std::move(startUrls))
{
    ui->setupUi(this);

    // The factory must exist before setOrderDesk below, which hands the desk to it.
    m_pluginFactory = new WebPluginFactoryEx(services, this);
    connect(m_pluginFactory, &WebPluginFactoryEx::licenseAgreementRequested, this,
            &MainWindow::showLicenseAgreement);
    // The clear-data and proxy dialogs both run through this runner, modal by default;
    // setDialogRunner replaces it.
    m_dialogRunner = [](QDialog &dialog) { return dialog.exec(); };
    m_updateManifestUrl = UpdaterWidget::defaultManifestUrl();

    QIcon icon;
    for (const char *size : {"16", "32", "48", "256", "512"})
        icon.addFile(QStringLiteral(":/MainIcon/%1.png").arg(QLatin1String(size)));
    setWindowIcon(icon);
    setWindowTitle(ApplicationIdentity::applicationName());
    // Closing the window deletes it, so the destructor saves the geometry and layout on every
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    setCentralWidget(m_tabWidget);

    if (m_networkManager) {
        connect(m_networkManager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
                &MainWindow::handleProxyAuthRequest);
    }
    connect(ui->actionHomePage, &QAction::triggered, this, &MainWindow::openStartPage);
    connect(ui->actionClearSavedData, &QAction::triggered, this, &MainWindow::showClearPrivateDataDialog);
    connect(ui->actionSettings, &QAction::triggered, this, &MainWindow::showSettingsDialog);
    connect(ui->actionHelpContents, &QAction::triggered, this, &MainWindow::openHelpContents);
    connect(ui->actionLicenseAgreement, &QAction::triggered, this, &MainWindow::showLicenseAgreement);
    connect(ui->actionUserManual, &QAction::triggered, this, &MainWindow::showUserManualDialog);
    connect(ui->actionAbout, &QAction::triggered, this, &MainWindow::showAboutDialog);
    connect(ui->actionViewCart, &QAction::triggered, this, &MainWindow::openShoppingCart);
    connect(ui->actionFavorites, &QAction::triggered, this, &MainWindow::openFavorites);
    connect(ui->actionReportProblem, &QAction::triggered, this, &MainWindow::reportProblem);

    layoutStartMenus();
    // The form lists Contents in the Help menu; it is taken out again, so F1 does nothing.
    ui->menuHelp->removeAction(ui->actionHelpContents);

    connect(m_tabWidget, &QTabWidget::currentChanged, this, &MainWindow::handleTabChange);

    // The expander toolbar holds one wide button for actionExpandTop. It is hidden here and shown
    // only in full screen, where toggling the action shows or hides the document toolbar.
    auto *expander = new QToolButton(ui->toolBarExpander);
    expander->setDefaultAction(ui->actionExpandTop);
    expander->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ui->toolBarExpander->addWidget(expander);
    m_operationsTree->setAccessibleName(ui->actionViewOperationsPanel->text());
    // The list is rebuilt on each F6 from the current tab. A non-browser tab, or no tab at all,
    // leaves only the operations tree. FocusRegions skips the tree while the dock is hidden.
    new FocusRegions(this, [this] {
        auto *browser = qobject_cast<BrowserWidget *>(m_tabWidget->currentWidget());
        if (!browser)
            return QList<QWidget *>{m_operationsTree};
        QList<QWidget *> regions;
        regions << browser->addressField() << browser->webView() << m_operationsTree;
        return regions;
    });
    ui->toolBarExpander->hide();
    connect(ui->actionExpandTop, &QAction::toggled, ui->toolBarDocument, &QWidget::setVisible);

    m_operationsDock = new QDockWidget(this);
    // saveState and restoreState identify a dock widget by its object name, so this name must stay
    // the same for stored layouts to keep matching.
    m_operationsDock->setObjectName(QStringLiteral("Long-time operations panel"));
    m_operationsDock->hide();
    m_operationsDock->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    m_operationsDock->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_operationsDock, &QWidget::customContextMenuRequested, this,
            &MainWindow::showLongOperationsContextMenu);
    m_operationsDock->setWidget(m_operationsTree);
    // The manager is created after the tree is placed in the dock, and before setOrderDesk, which
    // connects the desk's signals to it.
    m_operationManager = new LongTimeOperationManager(m_operationsTree, m_settings, this);
    m_titleBar = new TitleBarWidget(m_operationsDock);
    m_operationsDock->setTitleBarWidget(m_titleBar);
    connect(m_titleBar, &TitleBarWidget::clearSuccess, m_operationManager,
            &LongTimeOperationManager::clearSuccessfulOperations);
    connect(m_titleBar, &TitleBarWidget::clearFinished, m_operationManager,
            &LongTimeOperationManager::clearFinishedOperations);
    connect(m_titleBar, &TitleBarWidget::closePanel, this, &MainWindow::closeLongOperationsDockWidget);

    // Two handlers share this signal. This one shows or hides the dock; the one connected further
    // down stores the new flag in the settings.
    connect(ui->actionViewOperationsPanel, &QAction::triggered, m_operationsDock, &QWidget::setVisible);
    connect(ui->actionFullScreen, &QAction::toggled, this, &MainWindow::toggleFullScreen);
    // This must follow the creation of the factory, the dock and the manager, because setOrderDesk
    // uses all three.
    setOrderDesk(services.desk);

    // restoreWindow runs after the dock exists, because it may add the dock to the bottom area and
    // sets its visibility.
    restoreWindow();

    m_operationsDock->setWindowTitle(ui->actionViewOperationsPanel->text());
    m_titleBar->setToolTip(m_operationsDock->windowTitle());
    // Keeps the menu check in step with the dock however it is shown or hidden, including the
    // automatic show on operationItemReady.
    connect(m_operationsDock, &QDockWidget::visibilityChanged, ui->actionViewOperationsPanel,
            &QAction::setChecked);
    connect(ui->actionViewOperationsPanel, &QAction::triggered, this, &MainWindow::setOperationsPanelFlag);

    // Start URLs with web addresses open as tabs; otherwise the store's start page opens.
    QTimer::singleShot(500, this, [this]() {
        if (FolvaneApplication::hasWebUrls(m_startUrls))
            openStartDocument();
        else
            openStartPage();
    });

    connect(ui->actionCheckUpdate, &QAction::triggered, this, &MainWindow::checkUpdates);
}

OrderDesk *MainWindow::orderDesk() const
{
    return m_orderDesk;
}

MainWindow::~MainWindow()
{
    // Disconnecting the desk and the dock first stops their signals from reaching this window
    // while it is being torn down.
    if (m_orderDesk)
        m_orderDesk->disconnect(this);
    m_operationsDock->disconnect(this);
    // Saved before anything is deleted, so the stored state still includes the dock.
    saveWindow();
    // The tabs go first: their pages hold plug-ins that refer to the desk and the factory.
    delete m_tabWidget;
    delete m_pluginFactory;
    // The panel saves its header state while the tree is still there.
    delete m_operationManager;
    delete m_operationsDock;
    delete ui;
}

void MainWindow::setOrderDesk(OrderDesk *orderDesk)
{
    // The desk stays its builder's: the window only shows what it starts and hands it to the tabs.
    if (m_orderDesk)
        m_orderDesk->disconnect(this);
    m_orderDesk = orderDesk;
    m_pluginFactory->setOrderDesk(orderDesk);
    // Every open browser tab gets the new desk, or null when it is cleared.
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (auto *browser = qobject_cast<BrowserWidget *>(m_tabWidget->widget(i)))
            browser->setOrderDesk(orderDesk);
    }
    if (!orderDesk)
        return;
    orderDesk->setParentWidget(this);
    // The dock appears as soon as the desk reports a new operation item, even while the panel flag
    // is off.
    connect(orderDesk, &OrderDesk::operationItemReady, m_operationsDock, &QWidget::show);
    connect(orderDesk, &OrderDesk::operationItemReady, m_operationManager,
            &LongTimeOperationManager::addLongTimeOperation);
    connect(orderDesk, &OrderDesk::operationSubItemsReady, m_operationManager,
            &LongTimeOperationManager::addLongTimeOperationSubTree);
}

QAction *MainWindow::action(const QString &objectName) const
{
    // Searches all children by object name, so form actions and those added later are both found;
    // returns null when none matches.
    return findChild<QAction *>(objectName);
}

// These are the menus shown while no browser tab is current. It runs at construction and again
// when the last tab goes away, because handleTabChange rebuilds Navigation and View for each tab.
void MainWindow::layoutStartMenus()
{
    ui->menuFile->clear();
    ui->menuFile->addAction(ui->actionHomePage);
    ui->menuFile->addSeparator();
    ui->menuFile->addAction(ui->actionClearSavedData);
    ui->menuFile->addAction(ui->actionSettings);
    ui->menuFile->addSeparator();
    ui->menuFile->addAction(ui->actionExit);

    ui->menuView->clear();
    ui->menuView->addAction(ui->actionViewOperationsPanel);
    ui->menuView->addSeparator();
    ui->menuView->addAction(ui->actionFullScreen);
    ui->menuView->addSeparator();
    ui->menuView->addAction(ui->actionAddToFavorites);
    ui->menuView->addAction(ui->actionRemoveFromFavorites);
    ui->menuView->addAction(ui->actionFavorites);

    ui->menuNavigation->clear();
}

// --- persistence -------------------------------------------------------------------------------

void MainWindow::restoreWindow()
{
    // restoreGeometry fails on empty or unreadable data, as on the first start; the window then
    // fits itself to the screen.
    if (!restoreGeometry(m_settings->mainWindowGeometry()))
        fitToScreen();
    // The version 1 here must match saveState(1); state saved under another version is not
    // applied.
    restoreState(m_settings->mainWindowState(), 1);
    // When the stored state did not place the dock, for example on the first start, it goes to the
    // bottom area.
    if (dockWidgetArea(m_operationsDock) == Qt::NoDockWidgetArea)
        addDockWidget(Qt::BottomDockWidgetArea, m_operationsDock);
    m_operationsDock->setVisible(operationsPanelVisible());
}

void MainWindow::fitToScreen()
{
    // The first start: most of the screen rather than the form's size, never less than that size
    // where the screen has room for it.
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Example: an available area of 1920x1040 gives a share of 1536x832. A form size of 1600x900
    // raises that to 1600x900, which still fits, so the window is centred at that size.
    const QSize share(available.width() * 4 / 5, available.height() * 4 / 5);
    const QSize size = share.expandedTo(this->size()).boundedTo(available.size());
    resize(size);
    move(available.center() - QPoint(size.width() / 2, size.height() / 2));
}

void MainWindow::saveWindow()
{
    m_settings->setMainWindowGeometry(saveGeometry());
    m_settings->setMainWindowState(saveState(1));
}

bool MainWindow::operationsPanelVisible() const
{
    return m_settings->operationsPanelVisible();
}

void MainWindow::setOperationsPanelFlag(bool visible)
{
    // The synchronisation hears the change from the settings store it watches.
    m_settings->setOperationsPanelVisible(visible);
}

void MainWindow::setDialogRunner(DialogRunner runner)
{
    m_dialogRunner = std::move(runner);
}

void MainWindow::setCloudSettings(CloudSettingsInternal *cloudSettings)
{
    m_cloudSettings = cloudSettings;
    m_pluginFactory->setCloudSettings(cloudSettings);
}

// --- opening pages -----------------------------------------------------------------------------

QUrl MainWindow::storePageUrl(const QString &relativePath)
{
    // Example: a base path "/shop" becomes "/shop/cart", and an empty path becomes "/cart". The
    // base's query and fragment are dropped.
    QUrl url = storeBaseUrl();
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + relativePath);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QUrl MainWindow::reportProblemUrl(const QUrl &openedUrl)
{
    QUrl url = storePageUrl(QStringLiteral("support"));
    if (!openedUrl.isEmpty()) {
        QUrlQuery query;
        // The encoded URL is percent-encoded again, so its "&", "=" and "%" become %26, %3D and
        // %25 and cannot split the support page's query. An empty URL adds no query.
        query.addQueryItem(QStringLiteral("openedUrl"), QString::fromUtf8(QUrl::toPercentEncoding(
                                                            QString::fromUtf8(openedUrl.toEncoded()))));
        url.setQuery(query);
    }
    return url;
}

void MainWindow::openWebTab(QUrl url)
{
    auto *browser = new BrowserWidget(m_networkManager, m_tabWidget);
    browser->setOrderDesk(m_orderDesk);
    // The caption shows the URL until the page's first changeTitle.
    const int index = m_tabWidget->addTab(browser, url.toString(QUrl::StripTrailingSlash));
    // Making the tab current triggers handleTabChange, which installs the tab's status bar and
    // fills the toolbar and menus.
    m_tabWidget->setCurrentIndex(index);
    connect(browser, &BrowserWidget::linkClicked, this, QOverload<QUrl>::of(&MainWindow::handleLinkClicked));
    connect(browser, &BrowserWidget::linkClickedInNewTab, this, &MainWindow::openLinkInNewTab);
    connect(browser, &BrowserWidget::changeTitle, m_tabWidget, &TabWidgetEx::handleChangeTabCaption);
    connect(browser, &BrowserWidget::changeTitle, this, &MainWindow::changeWindowTitle);
    connect(browser, &BrowserWidget::movieFrameChanged, m_tabWidget, &TabWidgetEx::showMovieFrame);
    connect(browser, &BrowserWidget::showWebTabIcon, m_tabWidget, &TabWidgetEx::setWebTabIcon);
    connect(browser, &BrowserWidget::windowCloseRequested, m_tabWidget, &TabWidgetEx::handleTabCloseRequest);
    connect(browser, &BrowserWidget::openProxySettingsDialog, ui->actionSettings, &QAction::trigger);
    connect(browser, &BrowserWidget::shoppingCartRequested, this, &MainWindow::openShoppingCart);
    // The factory and all connections are in place before setUrl starts the first load.
    browser->setPluginFactory(m_pluginFactory);
    browser->setUrl(url);
}

void MainWindow::openStartPage()
{
    openWebTab(storeBaseUrl());
}

void MainWindow::openStartDocument()
{
    handleLinkClicked(m_startUrls);
}

void MainWindow::handleLinkClicked(QUrl url)
{
    if (!url.isValid())
        return;
    // sender() is a BrowserWidget only for a link signal, which then navigates that same tab. A
    // direct call has no such sender and opens a new tab.
    if (auto *browser = qobject_cast<BrowserWidget *>(sender()))
        browser->setUrl(url);
    else
        openWebTab(url);
}

void MainWindow::handleLinkClicked(UrlArray array)
{
    // Only the array's web URLs are used, each in a new tab.
    for (const QUrl &url : FolvaneApplication::filterWebUrls(array))
        openWebTab(url);
}

void MainWindow::openLinkInNewTab(QUrl url)
{
    if (url.isValid())
        openWebTab(url);
}

void MainWindow::handleLinkClickedInNewTab(UrlArray url)
{
    for (const QUrl &each : FolvaneApplication::filterWebUrls(url)) {
        if (each.isValid())
            openWebTab(each);
    }
}

void MainWindow::openSingleTabPage(const QUrl &url)
{
    // A tab already showing the URL is brought forward instead of being opened twice; -1 means no
    // such tab.
    const int index = m_tabWidget->indexOfUrl(url);
    if (index >= 0)
        m_tabWidget->setCurrentIndex(index);
    else
        openWebTab(url);
}

void MainWindow::openShoppingCart()
{
    openSingleTabPage(storePageUrl(QStringLiteral("cart")));
}

void MainWindow::openFavorites()
{
    openSingleTabPage(storePageUrl(QStringLiteral("favorites")));
}

void MainWindow::showSettingsDialog()
{
    openSingleTabPage(WebPageProxy::internalUrl(QStringLiteral("/settings")));
}

void MainWindow::showLicenseAgreement()
{
    openSingleTabPage(WebPageProxy::internalUrl(QStringLiteral("/license")));
}

void MainWindow::showAboutDialog()
{
    openSingleTabPage(WebPageProxy::internalUrl(QStringLiteral("/about")));
}

void MainWindow::showUserManualDialog()
{
    openSingleTabPage(helpSiteUrl());
}

void MainWindow::reportProblem()
{
    auto *browser = qobject_cast<BrowserWidget *>(m_tabWidget->currentWidget());
    // The support page opens in the system's default browser and carries the current tab's URL, or
    // no query when no browser tab is current.
    QDesktopServices::openUrl(reportProblemUrl(browser ? browser->url() : QUrl()));
}

void MainWindow::openHelpContents()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(InstalledFiles::helpFile()));
}

void MainWindow::showClearPrivateDataDialog()
{
    // The jar is null when the network manager's jar is not a NetworkCookieJarEx; the cache may
    // also be null.
    auto *jar =
        m_networkManager ? qobject_cast<NetworkCookieJarEx *>(m_networkManager->cookieJar()) : nullptr;
    ClearLocalData dialog(jar, m_networkManager ? m_networkManager->cache() : nullptr, this);
    // The pages last read tell which documents were read: they go with the cookies and the cache.
    if (m_dialogRunner(dialog) == QDialog::Accepted && m_positions)
        m_positions->clear();
}

void MainWindow::handleProxyAuthRequest(QNetworkProxy proxy, QAuthenticator *authenticator)
{
    // The dialog's label is host:port of the proxy asking for credentials; the runner's result is
    // not used.
    ProxyAuthDialog dialog(QStringLiteral("%1:%2").arg(proxy.hostName()).arg(proxy.port()), authenticator,
                           this);
    m_dialogRunner(dialog);
}

void MainWindow::checkUpdates()
{
    // Interactive from the menu entry, silent from the network manager's signal. Each check has its
    // own dialog, shown only when it has something to say; it stays a child of the window.
    const bool interactive = qobject_cast<QAction *>(sender()) != nullptr;
    // Several checks can run at once, each with its own widget parented to the window.
    auto *updater = new UpdaterWidget(m_networkManager, this);
    updater->setManifestUrl(m_updateManifestUrl);
    connect(updater, &UpdaterWidget::notifyAboutNewUpdate, updater, &QWidget::show);
    updater->checkLatestVersion(interactive);
}

// --- tabs, menus and title ---------------------------------------------------------------------

void MainWindow::handleTabChange(int i)
{
    // The previous tab may already be gone, or may be out of the tab widget while still alive. In
    // either case its status bar is left alone.
    auto *previous = qobject_cast<BrowserWidget *>(m_previousTab.data());
    if (previous && m_tabWidget->indexOf(previous) >= 0 && statusBar() == previous->statusBar()) {
        // Hand the tab's status bar back before another one is installed, which would delete it.
        layout()->removeWidget(previous->statusBar());
        previous->statusBar()->hide();
        previous->statusBar()->setParent(previous);
    }

    // A negative index means no tab is left. The toolbar then keeps only the full-screen action
    // and shows only in full screen, and the start menus return.
    if (i < 0) {
        ui->toolBarDocument->clear();
        ui->toolBarDocument->hide();
        ui->toolBarDocument->addAction(ui->actionFullScreen);
        if (ui->actionFullScreen->isChecked())
            ui->toolBarDocument->show();
        m_previousTab = nullptr;
        layoutStartMenus();
        return;
    }

    // A single remaining tab cannot be closed.
    if (i == 0 && m_tabWidget->count() == 1) {
        m_tabWidget->setTabsClosable(false);
        if (ui->toolBarDocument->isHidden())
            ui->toolBarDocument->show();
    } else {
        m_tabWidget->setTabsClosable(true);
    }

    changeWindowTitle(m_tabWidget->tabText(i));

    if (auto *browser = qobject_cast<BrowserWidget *>(m_tabWidget->widget(i))) {
        setStatusBar(browser->statusBar());
        browser->statusBar()->show();

        // The toolbar is hidden while it is rebuilt, then its earlier visibility is restored.
        const bool toolBarVisible = ui->toolBarDocument->isVisible();
        ui->toolBarDocument->hide();
        ui->toolBarDocument->clear();
        browser->fillDocumentToolBar(ui->toolBarDocument);
        ui->toolBarDocument->addSeparator();
        ui->toolBarDocument->addAction(ui->actionFullScreen);
        ui->toolBarDocument->setVisible(toolBarVisible);

        // Both menus are hidden while they are cleared and refilled from the current tab.
        ui->menuNavigation->hide();
        ui->menuNavigation->clear();
        browser->fillNavigationMenu(ui->menuNavigation);

        ui->menuView->hide();
        ui->menuView->clear();
        browser->fillViewMenu(ui->menuView);
        ui->menuView->addAction(ui->actionViewOperationsPanel);
        ui->menuView->addAction(ui->actionFavorites);
        ui->menuView->addSeparator();
        ui->menuView->addAction(ui->actionFullScreen);
    }
    m_previousTab = m_tabWidget->widget(i);
}

QString MainWindow::composeWindowTitle(const QString &title, const QString &currentTitle)
{
    // Example: with the current title "Cart - App" and the title "Orders", the last dash is found,
    // mid(dash + 2) skips it and the following space, giving "Orders - App". A current title
    // without a dash becomes the whole suffix, so "App" gives "Orders - App".
    const int dash = currentTitle.lastIndexOf(QLatin1Char('-'));
    const QString suffix = dash >= 0 ? currentTitle.mid(dash + 2) : currentTitle;
    return QStringLiteral("%1 - %2").arg(title, suffix);
}

void MainWindow::changeWindowTitle(QString title)
{
    setWindowTitle(composeWindowTitle(title, windowTitle()));
}

// --- full screen, dock, events ------------------------------------------------------------------

void MainWindow::toggleFullScreen(bool isToggled)
{
    if (isToggled) {
        // Entering full screen moves the expander and document toolbars to the top area. The break
        // puts them on separate rows, and the document toolbar follows the expand action's state.
        setWindowState(windowState() | Qt::WindowFullScreen);
        ui->toolBarDocument->setVisible(ui->actionExpandTop->isChecked());
        addToolBar(Qt::TopToolBarArea, ui->toolBarExpander);
        addToolBarBreak(Qt::TopToolBarArea);
        addToolBar(Qt::TopToolBarArea, ui->toolBarDocument);
    } else {
        // Leaving full screen shows the document toolbar again even if the expander had hidden it.
        if (ui->toolBarDocument->isHidden())
            ui->toolBarDocument->show();
        setWindowState(windowState() & ~Qt::WindowFullScreen);
    }
    ui->toolBarExpander->setVisible(isToggled);
    // Full screen hides the status bar and the menu bar; the expander toolbar takes the menu bar's
    // place for reaching the document toolbar.
    statusBar()->setVisible(!isToggled);
    menuBar()->setVisible(!isToggled);
}

void MainWindow::showLongOperationsContextMenu(QPoint pos)
{
    QMenu menu(this);
    m_operationManager->prepareContextMenu(&menu, m_titleBar->clearAction());
    menu.addSeparator();
    menu.addActions(m_titleBar->actions());
    // The menu is shown only when the manager or the title bar put something in it.
    if (!menu.isEmpty())
        menu.exec(m_operationsDock->mapToGlobal(pos));
}

void MainWindow::closeLongOperationsDockWidget()
{
    // Triggering the checked action unchecks it, which both hides the dock and stores the flag
    // through the triggered connections.
    ui->actionViewOperationsPanel->activate(QAction::Trigger);
}

void MainWindow::applySyncState(bool isSyncEnabled)
{
    // Only with synchronisation on is the stored flag read again and applied to the dock.
    if (!isSyncEnabled)
        return;
    const bool visible = operationsPanelVisible();
    if (m_operationsDock->isVisible() != visible)
        m_operationsDock->setVisible(visible);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // F11 or Escape leaves full screen only while it is on; the key is still passed to the base
    // class.
    if ((event->key() == Qt::Key_F11 || event->key() == Qt::Key_Escape) && ui->actionFullScreen->isChecked())
        ui->actionFullScreen->toggle();
    QMainWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The dock's title, its tooltip and the tree's accessible name are set in code, not by the
    // form, so they are set again after retranslation.
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        m_operationsDock->setWindowTitle(ui->actionViewOperationsPanel->text());
        m_titleBar->setToolTip(m_operationsDock->windowTitle());
        m_operationsTree->setAccessibleName(ui->actionViewOperationsPanel->text());
    }
}
