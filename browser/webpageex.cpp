/*
 * The page behind each tab. It routes its requests through a page-owned proxy of the shared
 * network manager, which hands the main document's replies back here. It handles some navigations
 * outside the engine and records the URL of each accepted main-frame navigation. That recorded URL
 * is what lets the base class tell the main document's reply apart from all others.
 */
#include "browser/webpageex.h"

#include "network/networkaccessmanagerex.h"
#include "network/networkaccessmanagerproxy.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkRequest>
#include <QWebFrame>

WebPageEx::WebPageEx(QNetworkAccessManager *shared, QObject *parent) : WebPageProxy(parent)
{
    // The proxy is a child of this page and dies with it. setPage lets the proxy report main-frame
    // replies to watchMainFrameReply.
    m_networkManager = new NetworkAccessManagerProxy(this);
    m_networkManager->attachManager(shared);
    m_networkManager->setPage(this);
    setNetworkAccessManager(m_networkManager);
}

WebPageEx::~WebPageEx()
{
    // Stop the loads while the whole page still exists: the engine would otherwise cancel them in
    // the base destructor, and the cancelled main-frame reply would call this page's slots. The
    // proxy no longer hands replies to this page, which is going.
    m_networkManager->setPage(nullptr);
    triggerAction(QWebPage::Stop);
    setNetworkAccessManager(nullptr);
}

void WebPageEx::watchMainFrameReply(QNetworkReply *reply)
{
    // Both handlers in the base class check the reply against the main frame URL, so a connection
    // that arrives late from an older load is ignored there.
    connect(reply, &QNetworkReply::errorOccurred, this, &WebPageProxy::acceptFailedReply);
    connect(reply, &QNetworkReply::sslErrors, this, &WebPageProxy::handleSslErrors);
}

bool WebPageEx::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    const QUrl url = request.url();
    const QString scheme = url.scheme();
    // The engine never loads these links; the desktop's handler does.
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("ftp")) {
        QDesktopServices::openUrl(url);
        return false;
    }
    // Only the scheme and path are checked here, not the internal host.
    if (scheme == internalScheme() && url.path() == QLatin1String("/proxy")) {
        emit openProxySettingsDialog();
        return false;
    }
    if (type == NavigationTypeFormResubmitted) {
        const QMessageBox::StandardButton answer = QMessageBox::warning(
            view(), tr("Resending POST request"),
            tr("In order to display the site, the request along with all the data must be sent once again, "
               "which may lead to some unexpected behaviour of the site e.g. the same action might be "
               "performed once again. Do you want to continue anyway?"),
            QMessageBox::Yes | QMessageBox::No);
        // Answering No or closing the box cancels the navigation.
        if (answer != QMessageBox::Yes)
            return false;
    }
    if (!frame) {
        // A navigation with no frame is a request for a new window; it becomes a new tab and the
        // engine loads nothing.
        emit openUrlInNewTab(url);
        return false;
    }
    const bool accepted = WebPageProxy::acceptNavigationRequest(frame, request, type);
    // Only accepted main-frame navigations move the recorded URL, so the reply of this new load is
    // the one watchedReply matches. Child-frame loads leave it unchanged.
    if (accepted && frame == mainFrame()) {
        m_networkManager->setMainFrameUrl(url);
        setMainFrameUrlInternal(url);
    }
    return accepted;
}
