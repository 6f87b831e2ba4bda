/*
 * Wraps a web view and its WebPageEx page in one tab: the constructor connects the page's and
 * view's signals to the back, forward, refresh, stop and print actions, the read-only address
 * field and the status label, and passes results outward as signals such as changeTitle,
 * allowPrinting and loadingComplete. The order desk object is put into the JavaScript of each
 * frame whose origin is a store https address, and again each time that frame's window object is
 * cleared. Replies the page cannot show go to the desk as a download when they carry
 * Content-Disposition and are aborted otherwise. Tool bars and menus get the widget's own actions
 * through the fill methods.
 */
#include "browser/browserwidget.h"

#include "browser/pagepluginfactory.h"
#include "browser/webpageex.h"
#include "browser/webpageproxy.h"
#include "browser/webpluginfactoryex.h"
#include "network/storeaddress.h"
#include "operations/orderdesk.h"
#include "ui_browserwidget.h"
#include "viewer/documentwidget.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkReply>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWebElement>
#include <QWebFrame>
#include <QWebHistory>
#include <QWebHitTestResult>
#include <QWebSettings>
#include <QWidgetAction>

namespace {

// Longer titles are cut and end in "...": a 130-character title shows as its first 100 characters
// plus "...".
constexpr int HistoryTitleLength = 100;

QString historyTitle(const QWebHistoryItem &item)
{
    QString title = item.title();
    if (title.size() > HistoryTitleLength)
        title = title.left(HistoryTitleLength) + QStringLiteral("...");
    return title;
}

} // namespace

BrowserWidget::BrowserWidget(QNetworkAccessManager *network, QWidget *parent)
    : QWidget(parent), ui(new Ui::BrowserWidget), m_page(new WebPageEx(network, this)),
      m_statusBar(new QStatusBar(this)), m_statusLabel(new QLabel(this)), m_addressField(new QLineEdit(this)),
      m_animationTimer(new QTimer(this)), m_backMenu(new QMenu(this)), m_forwardMenu(new QMenu(this))
{
    // Closing the tab deletes the widget, and with it the page through the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->setupUi(this);

    connect(m_page, &WebPageEx::openProxySettingsDialog, this, &BrowserWidget::openProxySettingsDialog);
    connect(m_page, &WebPageEx::openUrlInNewTab, this, &BrowserWidget::linkClickedInNewTab);

    ui->webView->setPage(m_page);
    // Replies the page cannot display are then handed to handleUnsupportedContent through
    // unsupportedContent instead of being dropped.
    m_page->setForwardUnsupportedContent(true);
    connect(m_page, &QWebPage::unsupportedContent, this, &BrowserWidget::handleUnsupportedContent);
    connect(m_page, &QWebPage::windowCloseRequested, this, &BrowserWidget::windowCloseRequested);

    connect(ui->webView, &QWebView::linkClicked, this, &BrowserWidget::linkClicked);
    connect(ui->webView, &QWidget::customContextMenuRequested, this, &BrowserWidget::showContextMenu);
    connect(ui->actionBack, &QAction::triggered, this, &BrowserWidget::navigateBack);
    connect(ui->actionForward, &QAction::triggered, this, &BrowserWidget::navigateForward);
    connect(ui->actionRefresh, &QAction::triggered, this, &BrowserWidget::refresh);
    connect(ui->actionStop, &QAction::triggered, this, &BrowserWidget::stop);
    connect(ui->actionPrint, &QAction::triggered, this, &BrowserWidget::printPage);

    ui->actionBack->setShortcut(QKeySequence::Back);
    ui->actionForward->setShortcut(QKeySequence::Forward);
    ui->actionRefresh->setShortcut(QKeySequence::Refresh);
    ui->actionBack->setMenu(m_backMenu);
    ui->actionForward->setMenu(m_forwardMenu);
    connect(m_backMenu, &QMenu::aboutToShow, this, &BrowserWidget::aboutToShowBackMenu);
    connect(m_forwardMenu, &QMenu::aboutToShow, this, &BrowserWidget::aboutToShowForwardMenu);
    connect(m_backMenu, &QMenu::triggered, this, &BrowserWidget::navigateToHistoryItem);
    connect(m_forwardMenu, &QMenu::triggered, this, &BrowserWidget::navigateToHistoryItem);

    // Printing is switched off when a load starts and back on when it finishes.
    connect(this, &BrowserWidget::allowPrinting, ui->actionPrint, &QAction::setEnabled);

    connect(ui->webView, &QWebView::loadStarted, this, &BrowserWidget::showLoadStarted);
    connect(ui->webView, &QWebView::loadProgress, this, &BrowserWidget::showLoadProgress);
    connect(ui->webView, &QWebView::loadFinished, this, &BrowserWidget::showLoadFinished);
    connect(ui->webView, &QWebView::titleChanged, this, &BrowserWidget::processTitleChanged);
    connect(ui->webView, &QWebView::statusBarMessage, this, &BrowserWidget::displayStatusBarMessage);
    connect(ui->webView, &QWebView::urlChanged, this, &BrowserWidget::displayCurrentAddress);
    connect(m_page, &QWebPage::linkHovered, this, &BrowserWidget::displayLinkHovered);
    connect(m_animationTimer, &QTimer::timeout, this, &BrowserWidget::movieFrameChanged);
    // Unlike the view's loadFinished, this reports only the main frame, and
    // notifyBrowserFinishLoad passes on successful loads only.
    connect(m_page->mainFrame(), &QWebFrame::loadFinished, this, &BrowserWidget::notifyBrowserFinishLoad);

    m_addressField->setStyleSheet(QStringLiteral("QLineEdit { color: gray }"));
    m_addressField->setReadOnly(true);
    // The action owns the field; tool bars only borrow it while this tab is current.
    m_addressAction = new QWidgetAction(this);
    m_addressAction->setDefaultWidget(m_addressField);
    // Fills the field before any load has changed the URL; urlChanged keeps it current from then
    // on.
    displayCurrentAddress(ui->webView->url());
    m_statusBar->addPermanentWidget(m_statusLabel, 0);
    m_statusLabel->show();
    setPageActionTexts();
}

BrowserWidget::~BrowserWidget()
{
    // The page cancels its loads while it goes; none of that may reach this half-destroyed widget.
    m_animationTimer->stop();
    ui->webView->disconnect(this);
    m_page->mainFrame()->disconnect(this);
    m_page->disconnect(this);
    // The page is deleted here, while the view that shows it and the other members still exist,
    // not later among the widget's children.
    delete m_page;
    delete ui;
}

QWebView *BrowserWidget::webView() const
{
    return ui->webView;
}

QAction *BrowserWidget::action(const QString &objectName) const
{
    // Searches all descendants by object name; gives null when none matches and the first one
    // found when several share the name.
    return findChild<QAction *>(objectName);
}

QString BrowserWidget::orderDeskScriptName()
{
    return OrderDesk::javaScriptName();
}

bool BrowserWidget::mayPublishOrderDesk(const QUrl &frameUrl)
{
    return isStoreHttpsUrl(frameUrl);
}

// Also called on a language change, so the page's stock actions and the field's accessible name
// follow the new language.
void BrowserWidget::setPageActionTexts()
{
    m_page->action(QWebPage::CopyLinkToClipboard)->setText(tr("Copy Link"));
    m_page->action(QWebPage::Copy)->setText(tr("Copy"));
    m_page->action(QWebPage::Paste)->setText(tr("Paste"));
    m_addressField->setAccessibleName(tr("Address"));
}

void BrowserWidget::setUrl(QUrl url)
{
    // The field shows the requested address at once; urlChanged replaces it with the one the view
    // ends on, for example after a redirect.
    displayCurrentAddress(url);
    m_page->mainFrame()->setUrl(url);
}

void BrowserWidget::refresh()
{
    ui->webView->reload();
}

void BrowserWidget::stop()
{
    ui->webView->stop();
    // Back and forward are refreshed here because a stopped load may never reach showLoadFinished.
    updateHistoryActions();
}

void BrowserWidget::updateHistoryActions()
{
    ui->actionBack->setEnabled(ui->webView->history()->canGoBack());
    ui->actionForward->setEnabled(ui->webView->history()->canGoForward());
}

QUrl BrowserWidget::url() const
{
    return ui->webView->url();
}

void BrowserWidget::setOrderDesk(OrderDesk *desk)
{
    // The old desk no longer reports aborted replies to this page; only the current desk is
    // connected.
    if (m_orderDesk)
        m_orderDesk->disconnect(m_page);
    m_orderDesk = desk;
    if (desk)
        connect(desk, &OrderDesk::replyAbortedByApplication, m_page, &WebPageProxy::setAbortedReply);
    // Publishes into the main frame now and into every frame created later; UniqueConnection keeps
    // repeated calls from adding a second connection.
    setOrderDeskInJS(m_page->mainFrame());
    connect(m_page, &QWebPage::frameCreated, this, &BrowserWidget::setOrderDeskInJS, Qt::UniqueConnection);
}

void BrowserWidget::setPluginFactory(QWebPluginFactory *factory)
{
    // Plug-ins are switched on for this page whichever factory is given.
    m_page->settings()->setAttribute(QWebSettings::PluginsEnabled, true);
    // The shared factory learns through a per-page factory which page asks for a plug-in.
    if (auto *shared = qobject_cast<WebPluginFactoryEx *>(factory))
        m_page->setPluginFactory(new PagePluginFactory(shared, m_page, this));
    else
        m_page->setPluginFactory(factory);
}

void BrowserWidget::connectDocumentViewer(DocumentWidget *viewer)
{
    connect(viewer, &DocumentWidget::statusMessage, this, &BrowserWidget::displayStatusBarMessage);
    connect(viewer, &DocumentWidget::sessionRefreshNeeded, this, &BrowserWidget::refresh);
    connect(viewer, &DocumentWidget::shoppingCartRequested, this, &BrowserWidget::shoppingCartRequested);
    connect(this, &BrowserWidget::shownInTabChanged, viewer, &DocumentWidget::setShownInTab);
    // The viewer learns the current state at once; later changes come through shownInTabChanged.
    viewer->setShownInTab(m_shownInTab);
}

void BrowserWidget::setShownInTab(bool shown)
{
    // Only real changes are emitted, so repeated calls with the same value cost nothing.
    if (shown == m_shownInTab)
        return;
    m_shownInTab = shown;
    emit shownInTabChanged(shown);
}

void BrowserWidget::publishOrderDesk(QWebFrame *frame)
{
    // Only the store's own https pages may drive orders, prints and downloads.
    if (m_orderDesk && mayPublishOrderDesk(WebPageProxy::frameOrigin(frame)))
        frame->addToJavaScriptWindowObject(OrderDesk::javaScriptName(), m_orderDesk);
}

void BrowserWidget::setOrderDeskInJS(QWebFrame *frame)
{
    // Frames created without a QWebFrame are ignored.
    if (!frame)
        return;
    publishOrderDesk(frame);
    // A cleared window object loses the desk, so it is published again each time; UniqueConnection
    // keeps a frame seen twice from publishing twice per clear.
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, &BrowserWidget::autoSetOrderDeskInJS,
            Qt::UniqueConnection);
}

void BrowserWidget::autoSetOrderDeskInJS()
{
    // The frame is the sender of javaScriptWindowObjectCleared; any other sender is ignored.
    if (auto *frame = qobject_cast<QWebFrame *>(sender()))
        publishOrderDesk(frame);
}

void BrowserWidget::showLoadStarted()
{
    m_loading = true;
    m_statusLabel->setText(tr("Waiting %1 ... ").arg(ui->webView->url().toString()));
    setCursor(Qt::WaitCursor);
    ui->webView->setCursor(Qt::WaitCursor);
    // Every 200 ms movieFrameChanged advances the tab icon; isTabIconAnimating is true exactly
    // while this timer runs.
    m_animationTimer->start(200);
    ui->actionRefresh->setEnabled(false);
    ui->actionStop->setEnabled(true);
    emit allowPrinting(false);
}

void BrowserWidget::showLoadProgress(int progress)
{
    Q_UNUSED(progress);
    // The view's percentage is not used; progress arriving after the load finished is dropped so
    // it cannot overwrite "Finished loading".
    if (!m_loading)
        return;
    const qint64 total = m_page->totalBytes();
    // Worked from the page's byte counts: 524288 of 2097152 bytes gives "Loading 25% (2048.00
    // kB)..."; with an unknown total of 0 the percent is 0.
    const double percent = total != 0 ? double(m_page->bytesReceived()) / double(total) * 100.0 : 0.0;
    const QString text = tr("Loading %1% (%2 %3)...");
    // An empty text leaves the label as it is.
    if (text.isEmpty())
        return;
    m_statusLabel->setText(text.arg(QString::number(percent, 'f', 0), QString::number(total / 1024.0, 'f', 2),
                                    QStringLiteral("kB")));
}

void BrowserWidget::showLoadFinished(bool flag)
{
    Q_UNUSED(flag);
    m_loading = false;
    setCursor(Qt::ArrowCursor);
    ui->webView->setCursor(Qt::ArrowCursor);
    m_animationTimer->stop();
    ui->actionRefresh->setEnabled(true);
    ui->actionStop->setEnabled(false);
    updateHistoryActions();
    // Lets the tab replace its animated icon with the page's.
    emit showWebTabIcon();
    emit allowPrinting(true);
    const QString text = tr("Finished loading");
    if (!text.isEmpty())
        m_statusLabel->setText(text);
}

void BrowserWidget::notifyBrowserFinishLoad(bool ok)
{
    if (ok)
        emit loadingComplete();
}

QString BrowserWidget::addressText(const QUrl &url)
{
    // Only the scheme's own port is left out: any other one is part of an address the user can copy.
    const QString scheme = url.scheme().toLower();
    // An https URL on 443 loses ":443", one on 8443 keeps it, and an http URL on 443 keeps it too;
    // a URL with no port gives -1 here and is encoded unchanged.
    const bool defaultPort = (scheme == QLatin1String("https") && url.port() == 443) ||
                             (scheme == QLatin1String("http") && url.port() == 80);
    return QString::fromUtf8(defaultPort ? url.toEncoded(QUrl::RemovePort) : url.toEncoded());
}

void BrowserWidget::displayCurrentAddress(QUrl url)
{
    m_addressField->setText(addressText(url));
    // Cursor at the start, so a long address shows its scheme and host rather than its end.
    m_addressField->setCursorPosition(0);
}

void BrowserWidget::processTitleChanged(QString newTitle)
{
    // An untitled page is named by its URL, so the tab never shows an empty title.
    emit changeTitle(newTitle.isEmpty() ? ui->webView->url().toString() : newTitle);
}

void BrowserWidget::displayStatusBarMessage(QString text)
{
    // Empty messages are ignored, so the last status text stays.
    if (!text.isEmpty())
        m_statusLabel->setText(text);
}

void BrowserWidget::displayLinkHovered(QString link, QString title, QString textContent)
{
    Q_UNUSED(title);
    Q_UNUSED(textContent);
    m_statusBar->showMessage(link);
}

QMenu *BrowserWidget::buildContextMenu(QPoint pos)
{
    // Link entries come first, a plain Copy is added only once, text inputs (an input without a
    // type counts as one) add Copy and Paste, and only when none of these applies does the page's
    // standard menu take over; Print always ends the menu. The caller owns the returned menu.
    auto *menu = new QMenu(this);
    const QWebHitTestResult hit = m_page->mainFrame()->hitTestContent(pos);
    const bool hasSelection = !m_page->selectedText().isEmpty();

    if (!hit.linkUrl().isEmpty()) {
        QAction *open = menu->addAction(tr("Open link"), this, &BrowserWidget::openLink);
        // The link's URL travels in the action's data; openLink and openLinkInNewTab read it back
        // from the sender.
        open->setData(hit.linkUrl());
        QAction *openInTab =
            menu->addAction(tr("Open link in New Tab"), this, &BrowserWidget::openLinkInNewTab);
        openInTab->setData(hit.linkUrl());
        menu->addSeparator();
        menu->addAction(m_page->action(QWebPage::CopyLinkToClipboard));
        if (hasSelection)
            menu->addAction(m_page->action(QWebPage::Copy));
    }
    if (hasSelection && menu->isEmpty())
        menu->addAction(m_page->action(QWebPage::Copy));

    const QWebElement element = hit.element();
    if (element.tagName().toLower() == QLatin1String("input") &&
        element.attribute(QStringLiteral("type"), QStringLiteral("text")) == QLatin1String("text")) {
        if (menu->isEmpty())
            menu->addAction(m_page->action(QWebPage::Copy));
        menu->addAction(m_page->action(QWebPage::Paste));
    }

    if (menu->isEmpty()) {
        delete menu;
        // The standard menu's actions depend on the clicked point, so they are updated for it
        // first.
        m_page->updatePositionDependentActions(pos);
        menu = m_page->createStandardContextMenu();
        if (menu)
            menu->setParent(this, menu->windowFlags());
        else
            menu = new QMenu(this);
    }
    if (!menu->isEmpty())
        menu->addSeparator();
    menu->addAction(ui->actionPrint);
    return menu;
}

void BrowserWidget::showContextMenu(QPoint pos)
{
    QMenu *menu = buildContextMenu(pos);
    menu->exec(ui->webView->mapToGlobal(pos));
    // Deletes the menu and the link actions it created; the page's and the form's actions were
    // only added and stay.
    delete menu;
}

void BrowserWidget::openLink()
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        emit linkClicked(action->data().toUrl());
}

void BrowserWidget::openLinkInNewTab()
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        emit linkClickedInNewTab(action->data().toUrl());
}

void BrowserWidget::aboutToShowBackMenu()
{
    m_backMenu->clear();
    // All back items are asked for, oldest first; the loop walks from the newest so it gets step
    // -1. With A, B, C (C newest) the menu lists C -1, B -2, A -3.
    const QList<QWebHistoryItem> items = ui->webView->history()->backItems(ui->webView->history()->count());
    int step = -1;
    for (int i = items.size() - 1; i >= 0; --i, --step) {
        // Owned by the menu: clear() deletes them when it is next filled.
        QAction *action = m_backMenu->addAction(historyTitle(items.at(i)));
        action->setData(step);
    }
}

void BrowserWidget::aboutToShowForwardMenu()
{
    m_forwardMenu->clear();
    const QList<QWebHistoryItem> items =
        ui->webView->history()->forwardItems(ui->webView->history()->count());
    // Forward items come nearest first, so the first gets step 1, the next 2, and so on.
    int step = 1;
    for (int i = 0; i < items.size(); ++i, ++step) {
        QAction *action = m_forwardMenu->addAction(historyTitle(items.at(i)));
        action->setData(step);
    }
}

void BrowserWidget::navigateToHistoryItem(QAction *historyAction)
{
    if (!historyAction)
        return;
    // Negative steps go back and positive go forward; 0 does nothing.
    const int steps = historyAction->data().toInt();
    QWebHistory *history = ui->webView->history();
    if (steps < 0) {
        // backItems(3) gives the three nearest back items oldest first, so first() is the one
        // three steps back; forwardItems lists nearest first, so last() is the one steps ahead.
        const QList<QWebHistoryItem> items = history->backItems(-steps);
        if (!items.isEmpty())
            history->goToItem(items.first());
    } else if (steps > 0) {
        const QList<QWebHistoryItem> items = history->forwardItems(steps);
        if (!items.isEmpty())
            history->goToItem(items.last());
    }
}

void BrowserWidget::navigateBack()
{
    if (ui->webView->history()->canGoBack())
        ui->webView->history()->back();
}

void BrowserWidget::navigateForward()
{
    if (ui->webView->history()->canGoForward())
        ui->webView->history()->forward();
}

void BrowserWidget::printPage()
{
    // Prints the main frame, not a frame under the cursor.
    printRequested(m_page->mainFrame());
}

void BrowserWidget::printRequested(QWebFrame *frame)
{
    if (!frame)
        return;
    // Prints at screen resolution, so the page is laid out as on screen.
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(tr("Print page"));
    if (dialog.exec() == QDialog::Accepted)
        frame->print(&printer);
}

bool BrowserWidget::isTabIconAnimating() const
{
    return m_animationTimer->isActive();
}

void BrowserWidget::handleUnsupportedContent(QNetworkReply *reply)
{
    if (!reply)
        return;
    // The engine has let go of the reply; the page's own watchers let go of it too, so a transfer
    // that fails later in the desk's hands is not taken for a failure of the page.
    m_page->releaseReply(reply);
    if (reply->hasRawHeader("Content-Disposition") && m_orderDesk) {
        // The desk asks the user where to save; the name the server suggests is only a suggestion.
        m_orderDesk->downloadPrivate(reply->url(), reply);
        return;
    }
    // Nothing shows it and nobody saves it: end the transfer instead of leaving it running unread,
    // quietly, so the page stays as it was.
    m_page->setAbortedReply(reply);
    // The reply is marked before abort, whose error and finished signals may come at once, so the
    // page already knows the abort is deliberate; deleteLater frees it after those signals.
    reply->abort();
    reply->deleteLater();
}

void BrowserWidget::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+F5 with no other modifier reloads past the cache, and only while refresh is enabled,
    // that is not during a load; every other key goes on to QWidget.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::ControlModifier &&
        ui->actionRefresh->isEnabled()) {
        m_page->triggerAction(QWebPage::ReloadAndBypassCache);
        return;
    }
    QWidget::keyPressEvent(event);
}

void BrowserWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        setPageActionTexts();
        // Our own pages are written in the interface language: write them again. Their embedded
        // widgets have already re-labelled themselves; the page title and texts follow here.
        if (WebPageProxy::isInternalUrl(url()))
            QTimer::singleShot(0, this, &BrowserWidget::refresh);
    }
    QWidget::changeEvent(event);
}

void BrowserWidget::fillDocumentToolBar(QToolBar *toolBar)
{
    toolBar->addAction(ui->actionBack);
    toolBar->addAction(ui->actionForward);
    toolBar->addAction(ui->actionRefresh);
    toolBar->addAction(ui->actionStop);
    toolBar->addSeparator();
    toolBar->addAction(m_addressAction);
    m_addressAction->setVisible(true);
    // From here on right-clicks reach showContextMenu; before this call the view keeps its default
    // menu.
    ui->webView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The page's own open-link entries are hidden; the custom menu offers its own, which emit
    // signals instead of navigating in this page.
    m_page->action(QWebPage::OpenLink)->setVisible(false);
    m_page->action(QWebPage::OpenLinkInNewWindow)->setVisible(false);
}

void BrowserWidget::fillNavigationMenu(QMenu *menu)
{
    menu->addAction(ui->actionBack);
    menu->addAction(ui->actionForward);
}

void BrowserWidget::fillViewMenu(QMenu *menu)
{
    menu->addAction(ui->actionRefresh);
}
