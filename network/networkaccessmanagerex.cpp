/*
 * Routes each client request to a page-image, redirection-following or ordinary reply, then
 * watches every finished or failed reply. Store answers may switch synchronisation on or off and
 * may name a settings address, which is then fetched. The first successful web answer allows
 * update checks. Ordinary GET and HEAD requests mark their URL in the dual cache until the reply
 * finishes or is destroyed. TLS errors are collected per host, so a later acceptHost() ignores
 * exactly the certificates the user saw.
 */
#include "network/networkaccessmanagerex.h"

#include "network/failednetworkreply.h"
#include "network/networkcookiejarex.h"
#include "network/networkdualcache.h"
#include "network/networkheaders.h"
#include "network/networkreplyex.h"
#include "network/pageimagereplyfactory.h"
#include "network/storeaddress.h"
#include "network/syncneutral.h"
#include "network/webpageforuseragent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>

#include <memory>

namespace {

// A request is routed only when the attribute exists and equals the marker byte for byte; other
// values fall through to the ordinary route.
bool holdsMarker(const QNetworkRequest &request, QNetworkRequest::Attribute attribute,
                 const QByteArray &marker)
{
    const QVariant value = request.attribute(attribute);
    return value.isValid() && value.toByteArray() == marker;
}

} // namespace

QByteArray NetworkAccessManagerEx::redirectionMarker()
{
    return QByteArrayLiteral("X-Folv-Redirection-Required");
}

QByteArray NetworkAccessManagerEx::pageImageMarker()
{
    return QByteArrayLiteral("application/x-folvane-page");
}

NetworkAccessManagerEx::NetworkAccessManagerEx(const QString &settingsDirectory, QObject *parent)
    : HttpsNetworkRequestManager(parent), m_cacheDirectory(cacheDirectoryIn(settingsDirectory)),
      m_userAgentPage(std::make_unique<WebPageForUserAgent>())
{
    // The cache is built first because the jar's folder sits inside the cache directory and the
    // jar's URL queries are answered from the cache.
    m_cache = new NetworkDualCache(m_cacheDirectory, this);
    setCache(m_cache);
    m_cookieJar = new NetworkCookieJarEx(m_cacheDirectory + QStringLiteral("/Cookies"), this);
    setCookieJar(m_cookieJar);

    connect(this, &QNetworkAccessManager::sslErrors, this, &NetworkAccessManagerEx::processSslErrors);
    // The connection must be direct because the slot writes its answer into the bool passed by
    // reference, which the jar reads as soon as the emit returns.
    connect(m_cookieJar, &NetworkCookieJarEx::getIsUrlCached, this,
            &NetworkAccessManagerEx::reportStatusOfUrlCache, Qt::DirectConnection);
}

NetworkAccessManagerEx::~NetworkAccessManagerEx()
{
    // Replies still in flight may write to the cache while they go: end them first, as the base
    // class would, then drop the cache (setCache deletes it) and the jar.
    // A reply may delete replies it wraps, so each is guarded until its turn.
    QList<QPointer<QNetworkReply>> replies;
    for (QNetworkReply *reply : findChildren<QNetworkReply *>(QString(), Qt::FindDirectChildrenOnly))
        replies.append(reply);
    for (const QPointer<QNetworkReply> &reply : replies)
        delete reply.data();
    // Cut before the cache goes, so the jar cannot ask about a cache that is gone; the cache is
    // dropped before the jar, and the user-agent page goes last.
    m_cookieJar->disconnect(this);
    setCache(nullptr);
    m_cache = nullptr;
    delete m_cookieJar;
    m_cookieJar = nullptr;
    m_userAgentPage.reset();
}

QString NetworkAccessManagerEx::cacheDirectoryIn(const QString &settingsDirectory)
{
    // With settings folder "/cfg" and application "App" this gives "/cfg/App/CacheDir", in native
    // separators.
    return QDir::toNativeSeparators(settingsDirectory + QLatin1Char('/') +
                                    QCoreApplication::applicationName() + QStringLiteral("/CacheDir"));
}

int NetworkAccessManagerEx::addExtraCaCertificates(const QString &path)
{
    if (path.isEmpty())
        return 0;
    const QList<QSslCertificate> extra =
        QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (extra.isEmpty()) {
        qWarning("The extra CA file holds no readable PEM certificate: %s", qPrintable(path));
        return 0;
    }
    // Starts from the configuration built by earlier calls, so several files add up instead of
    // replacing one another.
    QSslConfiguration configuration = m_sslConfiguration.value_or(QSslConfiguration::defaultConfiguration());
    QList<QSslCertificate> certificates = configuration.caCertificates();
    int added = 0;
    for (const QSslCertificate &certificate : extra) {
        // Certificates already present are skipped and not counted, whether they come from the
        // system list, an earlier file or earlier in this file: a file of three where one is
        // present already returns 2.
        if (!certificates.contains(certificate)) {
            certificates.append(certificate);
            ++added;
        }
    }
    configuration.setCaCertificates(certificates);
    m_sslConfiguration = configuration;
    return added;
}

void NetworkAccessManagerEx::acceptHost(const QUrl &url)
{
    // Hosts are compared lower-cased everywhere, so "Host" and "host" are the same host.
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return;
    m_acceptedHosts.insert(host);
    // Moves the certificates refused for this host into its accepted list. With none refused, the
    // accepted list stays empty, and processSslErrors reads that as accepting any certificate of
    // the host.
    m_acceptedCertificates[host] += m_refusedCertificates.take(host);
}

bool NetworkAccessManagerEx::isHostAccepted(const QUrl &url) const
{
    return m_acceptedHosts.contains(url.host().toLower());
}

QNetworkReply *NetworkAccessManagerEx::createRequest(Operation op, const QNetworkRequest &originalRequest,
                                                     QIODevice *outgoingData)
{
    // Counted before routing, so failed page-image replies are counted too.
    ++m_requestCount;

    QNetworkRequest request(originalRequest);
    const QUrl url = request.url();
    request.setRawHeader(NetworkHeaders::UserAgent, m_userAgentPage->userAgentForUrl(url).toLocal8Bit());
    if ((url.scheme() == QLatin1String("https") && url.port() == 443) ||
        (url.scheme() == QLatin1String("http") && url.port() == 80))
        request.setUrl(QUrl::fromEncoded(url.toEncoded(QUrl::RemovePort)));

    QNetworkReply *reply = nullptr;
    if (holdsMarker(request, PageImageAttribute, pageImageMarker())) {
        request.setAttribute(PageImageAttribute, QVariant());
        if (m_pageImageReplies)
            reply = m_pageImageReplies->createPageImageReply(this, request);
        // When there is no factory, or the factory builds nothing, the request fails through the
        // event loop rather than returning null, so the caller still gets a reply to connect to.
        if (!reply)
            reply = new FailedNetworkReply(
                op, request, QNetworkReply::ProtocolUnknownError,
                QStringLiteral("Application error : Page images are not available"), this);
    } else if (holdsMarker(request, RedirectionAttribute, redirectionMarker())) {
        request.setAttribute(RedirectionAttribute, QVariant());
        reply = new NetworkReplyEx(request, this);
    } else {
        // A marker attribute with another value is no route; it is dropped like a used one.
        request.setAttribute(PageImageAttribute, QVariant());
        request.setAttribute(RedirectionAttribute, QVariant());
        // The extra CA list applies only to https, and only once addExtraCaCertificates has built
        // a configuration.
        if (m_sslConfiguration && url.scheme() == QLatin1String("https"))
            request.setSslConfiguration(*m_sslConfiguration);
        reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
        // Only GET and HEAD can be answered from the cache, so only they are marked as waiting for
        // the network.
        if (m_cache && (op == GetOperation || op == HeadOperation))
            expectNetworkAnswer(reply, request.url());
    }

    // All three routes share these watchers, and checkErrorReply is reached from either signal.
    connect(reply, &QNetworkReply::finished, this, &NetworkAccessManagerEx::processFinishedReply);
    connect(reply, &QNetworkReply::errorOccurred, this, &NetworkAccessManagerEx::processErrorReply);
    return reply;
}

void NetworkAccessManagerEx::expectNetworkAnswer(QNetworkReply *reply, const QUrl &url)
{
    // The base class has decided by now whether a fresh cached copy answers; from here on the
    // server's answer is the one the caller gets (see NetworkDualCache).
    m_cache->expectNetworkAnswer(url);
    // A reply may finish and later be destroyed, or be destroyed unfinished; the shared flag lets
    // whichever comes first end the mark, exactly once. The QPointer skips the call once the cache
    // is gone, and using m_cache as context also drops both connections then.
    auto ended = std::make_shared<bool>(false);
    auto end = [cache = QPointer<NetworkDualCache>(m_cache), url, ended] {
        if (*ended || !cache)
            return;
        *ended = true;
        cache->networkAnswerEnded(url);
    };
    connect(reply, &QNetworkReply::finished, m_cache, end);
    connect(reply, &QObject::destroyed, m_cache, end);
}

void NetworkAccessManagerEx::checkErrorReply(QNetworkReply *reply)
{
    // Both the error and the finished signal lead here; one answer turns synchronisation off once.
    static const char ReportedProperty[] = "folvaneAccessDeniedReported";
    // Only a ContentAccessDenied answer from the store host turns synchronisation off, and only
    // for requests without SyncNeutralAttribute and replies not reported yet.
    if (reply->error() != QNetworkReply::ContentAccessDenied || reply->url().host().isEmpty() ||
        reply->url().host().toLower() != storeHostName() || reply->property(ReportedProperty).toBool() ||
        reply->request().attribute(SyncNeutralAttribute).toBool())
        return;
    reply->setProperty(ReportedProperty, true);
    // The switch-off carries an empty payload; only the settings reply carries data.
    emit syncDataAppeared(false, QByteArray());
}

void NetworkAccessManagerEx::processErrorReply()
{
    if (auto *reply = qobject_cast<QNetworkReply *>(sender()))
        checkErrorReply(reply);
}

void NetworkAccessManagerEx::processFinishedReply()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    checkErrorReply(reply);

    // The store's synchronisation headers change the client's settings: only an https answer of the
    // store host may carry them.
    if (isStoreHttpsUrl(reply->url())) {
        // Any other header value is ignored, which leaves synchronisation as it was.
        if (reply->hasRawHeader(NetworkHeaders::Synchronization)) {
            const QString value = QString::fromLocal8Bit(reply->rawHeader(NetworkHeaders::Synchronization));
            if (value == QLatin1String(NetworkHeaders::SyncAllowed))
                emit syncDataAppeared(true, QByteArray());
            else if (value == QLatin1String(NetworkHeaders::SyncDisallowed))
                emit syncDataAppeared(false, QByteArray());
        }
        const QByteArray settingsUrl = reply->rawHeader(NetworkHeaders::SettingsUrl);
        if (!settingsUrl.isEmpty()) {
            const QUrl url(QString::fromLatin1(settingsUrl));
            if (isStoreHttpsUrl(url)) {
                // This get() also passes through createRequest, so processFinishedReply watches
                // the settings reply as well.
                QNetworkReply *settingsReply = get(QNetworkRequest(url));
                connect(settingsReply, &QNetworkReply::finished, this,
                        &NetworkAccessManagerEx::processFinishedSettingsReply);
            } else {
                qWarning("Ignoring a settings address outside the store site: %s", settingsUrl.constData());
            }
        }
    }

    // contains("http") matches both http and https, and the flag limits the signal to the first
    // successful web answer.
    if (reply->error() == QNetworkReply::NoError && !m_updateCheckSignalled &&
        reply->url().scheme().contains(QLatin1String("http"))) {
        m_updateCheckSignalled = true;
        emit canCheckUpdates();
    }
}

void NetworkAccessManagerEx::processFinishedSettingsReply()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // Freed after this slot whatever the outcome, and a failed settings download emits nothing.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return;
    // The whole body is passed on as the settings JSON, with synchronisation allowed.
    emit syncDataAppeared(true, reply->readAll());
}

void NetworkAccessManagerEx::processSslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    if (!reply || errors.isEmpty())
        return;
    QList<QSslCertificate> certificates;
    // Keeps only distinct, non-null certificates, since several errors may name the same
    // certificate.
    for (const QSslError &error : errors) {
        if (!error.certificate().isNull() && !certificates.contains(error.certificate()))
            certificates.append(error.certificate());
    }
    const QString host = reply->url().host().toLower();
    if (!m_acceptedHosts.contains(host)) {
        // Left to fail; remembered so that the user's Continue accepts exactly these certificates.
        m_refusedCertificates.insert(host, certificates);
        return;
    }
    const QList<QSslCertificate> accepted = m_acceptedCertificates.value(host);
    // Every presented certificate must be in the accepted list: with A accepted, errors naming A
    // and B are not ignored and the reply fails. An empty list accepts anything from the host.
    for (const QSslCertificate &certificate : certificates) {
        if (!accepted.isEmpty() && !accepted.contains(certificate))
            return;
    }
    reply->ignoreSslErrors();
}

void NetworkAccessManagerEx::reportStatusOfUrlCache(const QUrl &url, bool &isCached)
{
    // False once the cache has been dropped, as happens during destruction.
    isCached = m_cache && m_cache->contains(url);
}
