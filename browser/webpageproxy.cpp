/*
 * The base page replaces the engine's error pages with its own templates and serves the internal
 * pages. It also guards each certificate warning with a one-time token. Main-document failures
 * arrive in acceptFailedReply and certificate errors in handleSslErrors; watchedReply keeps only
 * replies whose URL equals m_mainFrameUrl. handleSslErrors records the refused reply, and
 * certificateWarningPage records a fresh token with the target and return addresses.
 * followWarningLink acts only on a link that carries that token and the matching address, then
 * clears them. Every replacement of the frame's content goes through showInMainFrame, which defers
 * it to the event loop and keeps only the latest HTML.
 */
#include "browser/webpageproxy.h"

#include "browser/htmltemplate.h"
#include "folvaneconfig.h"
#include "network/networkaccessmanagerex.h"
#include "network/networkaccessmanagerproxy.h"
#include "network/storeaddress.h"

#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>
#include <QWebElement>
#include <QWebFrame>
#include <QWebHistory>
#include <QWebSecurityOrigin>
#include <QWebView>

namespace {

QString urlText(const QUrl &url)
{
    // The encoded form keeps the URL's percent-escapes exactly as they are, instead of decoding
    // them for display.
    return QString::fromUtf8(url.toEncoded());
}

QString newToken()
{
    // Two 64-bit values from the system generator, each written as unpadded hex. The length
    // therefore varies: parts 0x1f and 0xa give "1fa".
    quint64 parts[2];
    QRandomGenerator::system()->fillRange(parts, 2);
    return QString::number(parts[0], 16) + QString::number(parts[1], 16);
}

QUrl warningLink(const QString &path, const QUrl &target, const QString &token)
{
    QUrl url = WebPageProxy::internalUrl(path);
    QUrlQuery query;
    // The target's encoded text is percent-encoded once more as a query value, so that its own
    // '&', '=' or '?' cannot split this query. followWarningLink undoes both layers.
    query.addQueryItem(QStringLiteral("url"), QString::fromLatin1(QUrl::toPercentEncoding(urlText(target))));
    query.addQueryItem(QStringLiteral("token"), token);
    url.setQuery(query);
    return url;
}

} // namespace

// The templates live in the resource library; naming its initializer makes the linker keep it in
// every program that uses pages, also where the resources only arrive through a static library.
static void initHtmlResources()
{
    Q_INIT_RESOURCE(html);
}

WebPageProxy::WebPageProxy(QObject *parent) : QWebPage(parent)
{
    // A function-local static, so the resources are registered once per process, on the first page
    // built.
    static const bool initialized = (initHtmlResources(), true);
    Q_UNUSED(initialized);
}

bool WebPageProxy::supportsExtension(Extension extension) const
{
    // Refusing the extension means the engine never asks this page for error content;
    // acceptFailedReply shows failures instead.
    if (extension == ErrorPageExtension)
        return false;
    return QWebPage::supportsExtension(extension);
}

void WebPageProxy::setAbortedReply(QNetworkReply *reply)
{
    // This only stores the pointer: acceptFailedReply gives that reply no error page, although an
    // HTML-looking body without a content type is still shown.
    m_abortedReply = reply;
}

void WebPageProxy::releaseReply(QNetworkReply *reply)
{
    if (!reply)
        return;
    // Every connection from the reply to this page is cut. A warning pending for that reply is
    // forgotten, so a later failure of another reply is not mistaken for the warned one.
    reply->disconnect(this);
    if (m_warnedReply == reply) {
        m_warnedReply = nullptr;
        m_warningShown = false;
    }
}

NetworkAccessManagerEx *WebPageProxy::clientManager() const
{
    QNetworkAccessManager *manager = networkAccessManager();
    // A page that sits behind a NetworkAccessManagerProxy is judged by the manager the proxy
    // wraps. The result is null when that manager is not a NetworkAccessManagerEx, and callers
    // then skip host acceptance.
    if (auto *proxy = qobject_cast<NetworkAccessManagerProxy *>(manager))
        manager = proxy->sharedManager();
    return qobject_cast<NetworkAccessManagerEx *>(manager);
}

QUrl WebPageProxy::internalUrl(const QString &path)
{
    QUrl url;
    url.setScheme(internalScheme());
    url.setHost(internalHost());
    url.setPath(path);
    return url;
}

bool WebPageProxy::isInternalUrl(const QUrl &url)
{
    // Scheme and host must both match; an address with the internal scheme but another host is not
    // internal.
    return url.scheme() == internalScheme() && url.host() == internalHost();
}

QUrl WebPageProxy::frameOrigin(const QWebFrame *frame)
{
    if (!frame)
        return QUrl();
    // The security origin of the frame's document: what the engine itself grants script rights by.
    // Unlike url() it is also right for child frames and for content set with a base URL.
    const QWebSecurityOrigin origin = frame->securityOrigin();
    // An origin with no scheme or no host gives an empty URL.
    if (origin.scheme().isEmpty() || origin.host().isEmpty())
        return QUrl();
    QUrl url;
    url.setScheme(origin.scheme());
    url.setHost(origin.host());
    if (origin.port() > 0)
        url.setPort(origin.port());
    return url;
}

QUrl WebPageProxy::originUrl() const
{
    return frameOrigin(mainFrame());
}

QUrl WebPageProxy::objectFrameOrigin(const QString &mimeType, const QUrl &url) const
{
    QWebFrame *main = mainFrame();
    if (!main)
        return QUrl();
    QList<QUrl> origins;
    // A breadth-first walk over the whole frame tree. It collects the origin of every frame
    // holding an object or embed element that matches the request.
    QList<QWebFrame *> frames{main};
    while (!frames.isEmpty()) {
        QWebFrame *frame = frames.takeFirst();
        frames.append(frame->childFrames());
        const QWebElementCollection objects = frame->findAllElements(QStringLiteral("object, embed"));
        for (const QWebElement &object : objects) {
            const QString type = object.attribute(QStringLiteral("type")).trimmed();
            // An element without a type attribute matches any MIME type. One with a different
            // type, compared case-insensitively, is skipped.
            if (!type.isEmpty() && type.compare(mimeType, Qt::CaseInsensitive) != 0)
                continue;
            // An embed names its resource in src and an object in data; either is resolved against
            // the frame's base URL.
            const QString source = object.tagName().compare(QLatin1String("embed"), Qt::CaseInsensitive) == 0
                                       ? object.attribute(QStringLiteral("src"))
                                       : object.attribute(QStringLiteral("data"));
            const QUrl resolved = frame->baseUrl().resolved(QUrl(source.trimmed()));
            // An empty request URL matches an element without a source. Otherwise QUrl equality or
            // equal fully encoded text counts, so two spellings of the same address still match.
            if ((url.isEmpty() && source.trimmed().isEmpty()) || resolved == url ||
                resolved.toString(QUrl::FullyEncoded) == url.toString(QUrl::FullyEncoded))
                origins.append(frameOrigin(frame));
        }
    }
    if (origins.isEmpty())
        return main->childFrames().isEmpty() ? frameOrigin(main) : QUrl();
    for (const QUrl &origin : qAsConst(origins)) {
        // Among several matches, the first origin that is not a store HTTPS address is returned.
        // An object found both in a store frame and in another frame is therefore judged by the
        // other one. Only when all matches are store origins does the first one win.
        if (!isStoreHttpsUrl(origin))
            return origin;
    }
    return origins.first();
}

QNetworkReply *WebPageProxy::watchedReply() const
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    // Replies of sub-resources or of an earlier load give null. An empty reply URL is rejected
    // too, so it can never match an unset main frame URL.
    if (!reply || reply->url().isEmpty() || reply->url() != m_mainFrameUrl || !mainFrame())
        return nullptr;
    return reply;
}

bool WebPageProxy::looksLikeHtml(const QByteArray &data)
{
    // A case-sensitive substring search anywhere in the data. Short markers match any tag that
    // begins the same way: "<body>" already matches "<b".
    static const char *const markers[] = {"<!doctype", "<script", "<html", "<!--",   "<head", "<iframe",
                                          "<h1",       "<div",    "<font", "<table", "<a",    "<style",
                                          "<title",    "<b",      "<body", "<br",    "<p"};
    if (data.isEmpty())
        return false;
    for (const char *marker : markers) {
        if (data.contains(marker))
            return true;
    }
    return false;
}

void WebPageProxy::showInMainFrame(const QString &html)
{
    m_pendingHtml = html;
    // Calls made before the timer fires only replace m_pendingHtml, so just the last HTML is
    // shown. An empty string blanks the frame.
    if (m_showPending)
        return;
    m_showPending = true;
    QTimer::singleShot(0, this, [this]() {
        m_showPending = false;
        if (mainFrame())
            mainFrame()->setHtml(m_pendingHtml, m_mainFrameUrl);
        m_pendingHtml.clear();
    });
}

void WebPageProxy::acceptFailedReply(QNetworkReply::NetworkError code)
{
    Q_UNUSED(code);
    QNetworkReply *reply = watchedReply();
    if (!reply)
        return;

    // Internal addresses never reach the network. The warning links go to followWarningLink with
    // the full reply URL, which carries the token and target. Any other path is rendered as a
    // built-in page, and an unknown path blanks the frame.
    if (reply->url().scheme() == internalScheme()) {
        const QString path = reply->url().path();
        if (path == QLatin1String("/user-accept-ssl") || path == QLatin1String("/user-cancel-ssl"))
            followWarningLink(path, m_mainFrameUrl);
        else
            showInMainFrame(internalPageHtml(path));
        return;
    }

    // This check comes before the status checks, so the refused reply never replaces the warning
    // with an error page.
    if (m_warningShown && reply == m_warnedReply) {
        // The certificate warning fills the frame; this is the failure of the refused reply (or of
        // its cancellation when the warning replaced the load).
        m_warningShown = false;
        m_warnedReply = nullptr;
        return;
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const bool hasContentType = !reply->rawHeader("Content-Type").isEmpty() || !contentType.isEmpty();
    // Example: a 404 carrying "text/html" is left alone. A 404 without a content type goes on to
    // the body check below.
    if (status >= 400 && status <= 599 && hasContentType)
        return; // the engine shows the server's own error document

    if (!hasContentType) {
        // With no content type, an HTML-looking body is shown as UTF-8 text, even for a reply
        // marked as aborted.
        const QByteArray data = reply->readAll();
        if (looksLikeHtml(data)) {
            showInMainFrame(QString::fromUtf8(data));
            return;
        }
    }

    // An aborted reply whose body is not HTML gets no page at all, and the frame keeps what it
    // had.
    if (reply == m_abortedReply)
        return;

    showInMainFrame(errorPage(reply));
}

void WebPageProxy::followWarningLink(const QString &path, const QUrl &linkUrl)
{
    const QUrlQuery query(linkUrl);
    const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    // This reverses warningLink: the query value is taken fully encoded, percent-decoded once, and
    // then read as an encoded URL.
    const QUrl target = QUrl::fromEncoded(
        QUrl::fromPercentEncoding(query.queryItemValue(QStringLiteral("url"), QUrl::FullyEncoded).toLatin1())
            .toUtf8());
    const bool accept = path == QLatin1String("/user-accept-ssl");
    // Continue must name the refused address and Cancel the page the user came from. A link whose
    // url does not match its own path is refused.
    const QUrl expected = accept ? m_warningTarget : m_warningReturn;

    // An empty stored token means no warning is pending or its link was already used, so a
    // replayed or hand-made link only blanks the frame.
    if (m_warningToken.isEmpty() || token != m_warningToken || target != expected || !target.isValid()) {
        // Not a link of the warning this page shows: accept nothing, load nothing.
        showInMainFrame(QString());
        return;
    }
    // Clearing all three makes each warning link work once; following it a second time takes the
    // refusal branch above.
    m_warningToken.clear();
    m_warningTarget.clear();
    m_warningReturn.clear();

    if (accept) {
        // The host is accepted before the reload, so that handleSslErrors lets the repeated load
        // through instead of warning again.
        if (NetworkAccessManagerEx *manager = clientManager())
            manager->acceptHost(target);
    }
    // The load is deferred to the event loop rather than started from inside the failing reply's
    // handling.
    QTimer::singleShot(0, this, [this, target]() {
        if (mainFrame())
            mainFrame()->setUrl(target);
    });
}

void WebPageProxy::handleSslErrors(const QList<QSslError> &errors)
{
    QNetworkReply *reply = watchedReply();
    if (!reply || errors.isEmpty())
        return;
    NetworkAccessManagerEx *manager = clientManager();
    // A host the user has already accepted gets no second warning.
    if (manager && manager->isHostAccepted(m_mainFrameUrl))
        return; // the client's manager lets the accepted host through

    // Every certificate problem of the main document is put to the user; the errors are not
    // ignored, so the reply then fails.
    m_warningShown = true;
    m_warnedReply = reply;
    // Shown once the refused reply has failed: replacing the frame's content earlier makes the
    // engine abort the reply while its handshake failure is still on its way, and the reply would
    // then be failed twice.
    const QString warning = certificateWarningPage(reply);
    // A reply that has already finished has failed, so the warning can be shown at once.
    if (reply->isFinished()) {
        showInMainFrame(warning);
        return;
    }
    QPointer<QNetworkReply> refused(reply);
    connect(reply, &QNetworkReply::finished, this, [this, refused, warning] {
        // Unless the frame has moved on to another page meanwhile.
        if (refused && refused->url() == m_mainFrameUrl)
            showInMainFrame(warning);
    });
}

QString WebPageProxy::errorPage(QNetworkReply *reply)
{
    QString text = HtmlTemplate::read(QStringLiteral(":/html/notfound.html"), HtmlTemplate::Encoding::Latin1);
    text = HtmlTemplate::embedPixmap(text, QStringLiteral(":/BrowserWidget/stop.png"));

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString url = urlText(m_mainFrameUrl).toHtmlEscaped();
    // Status 0 (no HTTP answer) or 200 counts as no HTTP status, and the two lines advise checking
    // the network instead. Example: 503 "Service Unavailable" gives "Http status code: 503" and
    // "Server replied: Service Unavailable".
    const bool hasStatus = status != 0 && status != 200;
    const QString reason =
        QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    const QString proxyLink = urlText(internalUrl(QStringLiteral("/proxy"))).toHtmlEscaped();

    // The values fill the template's slots in order. Only the link markup is left unescaped, and
    // every value taken from the reply or the URL is HTML-escaped first.
    return HtmlTemplate::fill(
        text,
        {tr("Error loading page: %1").arg(url), reply->errorString().toHtmlEscaped(),
         tr("When connecting to: %1.").arg(url),
         hasStatus ? tr("Http status code: %1").arg(status) : tr("Try checking the network connection."),
         hasStatus ? tr("Server replied: %1").arg(reason.toHtmlEscaped())
                   : tr("If your have a firewall, make sure that the application is permitted to "
                        "access the network."),
         tr("If connection is presented, try checking <b><a href='%1'>connection settings</a></b>.")
             .arg(proxyLink)});
}

QString WebPageProxy::certificateWarningPage(QNetworkReply *reply)
{
    QString text = HtmlTemplate::read(QStringLiteral(":/html/sslError.html"), HtmlTemplate::Encoding::Latin1);
    text = HtmlTemplate::embedPixmap(text, QStringLiteral(":/status/Alert.png"));

    auto *view = qobject_cast<QWebView *>(QWebPage::view());
    // The page the user came from: the current history entry. The view's url() already names the
    // page that failed while that load is pending.
    const QWebHistoryItem current = history()->currentItem();
    // The current history item is the page shown before the failed load. Without one, Cancel
    // returns to the failed address itself.
    const QUrl shown = current.isValid() ? current.url() : QUrl();
    m_warningToken = newToken();
    m_warningTarget = m_mainFrameUrl;
    m_warningReturn = shown.isEmpty() ? m_mainFrameUrl : shown;

    const QUrl continueUrl = warningLink(QStringLiteral("/user-accept-ssl"), m_warningTarget, m_warningToken);
    const QUrl cancelUrl = warningLink(QStringLiteral("/user-cancel-ssl"), m_warningReturn, m_warningToken);
    // A page with no QWebView takes the title from its main frame.
    const QString title = view ? view->title() : mainFrame()->title();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason =
        QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());

    return HtmlTemplate::fill(
        text, {title.toHtmlEscaped(), tr("Site's security certificate is not trusted!"),
               tr("You try connecting to site <b>%1</b>").arg(m_mainFrameUrl.host().toHtmlEscaped()),
               tr("Http status code: %1").arg(status), tr("Server replied: %1").arg(reason.toHtmlEscaped()),
               HtmlTemplate::scriptSafeUrl(continueUrl), HtmlTemplate::scriptSafeUrl(cancelUrl),
               tr("Continue").toHtmlEscaped(), tr("Cancel").toHtmlEscaped()});
}

QString WebPageProxy::internalPageHtml(const QString &path)
{
    using HtmlTemplate::Encoding;
    if (path == QLatin1String("/settings")) {
        const QString text = HtmlTemplate::read(QStringLiteral(":/html/settings.html"), Encoding::Latin1);
        return HtmlTemplate::fill(text, {tr("Settings").toHtmlEscaped()});
    }
    if (path == QLatin1String("/license")) {
        const QString text = HtmlTemplate::read(QStringLiteral(":/html/license.html"), Encoding::Utf8);
        return HtmlTemplate::fill(text, {tr("License agreement").toHtmlEscaped()});
    }
    if (path == QLatin1String("/userManual")) {
        const QString manual = HtmlTemplate::read(QStringLiteral(":/html/userManual.html"), Encoding::Utf8);
        // When the manual resource is missing or empty, a page that redirects at once to the help
        // site is returned instead.
        if (!manual.isEmpty())
            return HtmlTemplate::fill(manual, {tr("User Manual").toHtmlEscaped()});
        const QString helpUrl = QString::fromUtf8(helpSiteUrl().toEncoded());
        return HtmlTemplate::fill(QStringLiteral("<html><head><title>%1</title></head><body>"
                                                 "<meta http-equiv=\"refresh\" content=\"0; url=%2\">"
                                                 "</body></html>"),
                                  {tr("User Manual").toHtmlEscaped(), helpUrl.toHtmlEscaped()});
    }
    if (path == QLatin1String("/about")) {
        const QString text = HtmlTemplate::read(QStringLiteral(":/html/about.html"), Encoding::Latin1);
        return HtmlTemplate::fill(text, {tr("About").toHtmlEscaped()});
    }
    // An unknown path gives an empty page, which showInMainFrame shows as a blank frame.
    return QString();
}
