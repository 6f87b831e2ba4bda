#include "document/service/folvpagereply.h"

#include "network/networkaccessmanagerex.h"
#include "network/replymeta.h"

#include <QNetworkAccessManager>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>

namespace {

const char *const ClientItems[] = {"mono", "dpi", "width", "height"};

} // namespace

FolvPageReply::FolvPageReply(const QNetworkRequest &request, QObject *manager) : FolvPageReplyParent(manager)
{
    setError(NoError, QStringLiteral("No Error"));
    setOperation(QNetworkAccessManager::GetOperation);
    setRequest(request);
    setUrl(request.url());
    open(QIODevice::ReadOnly);
    requestRawPage(request);
}

FolvPageReply::~FolvPageReply()
{
    if (m_download) {
        m_download->disconnect(this);
        m_download->deleteLater();
    }
}

QUrl FolvPageReply::downloadUrl(const QUrl &url)
{
    QUrl result = url;
    QUrlQuery query(url);
    for (const char *item : ClientItems)
        query.removeAllQueryItems(QLatin1String(item));
    result.setQuery(query);
    if (query.isEmpty())
        result.setQuery(QString());
    QByteArray encoded = result.toEncoded();
    if (encoded.endsWith('?') || encoded.endsWith('&')) {
        encoded.chop(1);
        result = QUrl::fromEncoded(encoded);
    }
    return result;
}

void FolvPageReply::requestRawPage(QNetworkRequest request)
{
    m_state = Downloading;

    const QUrlQuery query(request.url());
    auto number = [&query](const char *name, double *value) {
        const QString key = QLatin1String(name);
        if (!query.hasQueryItem(key))
            return false;
        bool ok = false;
        const double parsed = query.queryItemValue(key).toDouble(&ok);
        if (!ok || !std::isfinite(parsed))
            return false;
        *value = std::fabs(parsed);
        return true;
    };
    if (query.hasQueryItem(QStringLiteral("mono"))) {
        bool ok = false;
        const int mono = query.queryItemValue(QStringLiteral("mono")).toInt(&ok);
        if (ok)
            m_mono = mono != 0;
    }
    if (!number("dpi", &m_dpi) && number("width", &m_width)) {
        if (!number("height", &m_height))
            m_height = m_width;
    }

    auto *manager = qobject_cast<QNetworkAccessManager *>(parent());
    if (!manager) {
        m_state = Closed;
        // Report once the caller has had a chance to connect.
        QTimer::singleShot(0, this, [this] {
            failWith(UnknownNetworkError, QStringLiteral("Application error : Undefined NAM"));
        });
        return;
    }
    request.setUrl(downloadUrl(request.url()));
    // The PDF itself is an ordinary download, whoever built this reply.
    request.setAttribute(NetworkAccessManagerEx::PageImageAttribute, QVariant());
    m_download = manager->get(request);
    connect(m_download, &QNetworkReply::downloadProgress, this, &QNetworkReply::downloadProgress);
    connect(m_download, &QNetworkReply::finished, this, &FolvPageReply::processRawPageReply);
}

void FolvPageReply::processRawPageReply()
{
    if (sender() && sender() != m_download)
        return;
    if (m_download->error() != NoError) {
        m_state = Closed;
        copyReplyMeta(this, m_download);
        failWith(m_download->error(), m_download->errorString());
        return;
    }
    if (m_state == Closed) {
        // Closed by the caller while downloading; still end every waiter.
        failWith(OperationCanceledError, QStringLiteral("Operation canceled"));
        return;
    }
    m_state = Downloaded;
    setUrl(m_download->url());
    setAttribute(QNetworkRequest::SourceIsFromCacheAttribute,
                 m_download->attribute(QNetworkRequest::SourceIsFromCacheAttribute));
    m_pdf = m_download->readAll();
    prepareRasterizer();
}

bool FolvPageReply::stopRendering()
{
    if (m_state != Downloaded || !cancelRendering())
        return false;
    m_state = Closed;
    m_imageBuffer.close();
    // The store did answer the page; a caller that owes it a display statistic still sees that.
    if (m_download) {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute,
                     m_download->attribute(QNetworkRequest::HttpStatusCodeAttribute));
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute,
                     m_download->attribute(QNetworkRequest::HttpReasonPhraseAttribute));
    }
    failWith(OperationCanceledError, QStringLiteral("Operation canceled"));
    return true;
}

void FolvPageReply::abort()
{
    if (stopRendering())
        return;
    if (m_state != Downloading)
        return;
    m_state = Closed;
    m_imageBuffer.close();
    if (m_download)
        m_download->abort();
}

void FolvPageReply::close()
{
    if (stopRendering()) {
        QNetworkReply::close();
        return;
    }
    if (m_state != Downloading)
        return;
    m_state = Closed;
    m_imageBuffer.close();
    if (m_download)
        m_download->close();
    QNetworkReply::close();
}

qint64 FolvPageReply::bytesAvailable() const
{
    if (m_state == Closed && m_download)
        return m_download->bytesAvailable() + QNetworkReply::bytesAvailable();
    return FolvPageReplyParent::bytesAvailable();
}

qint64 FolvPageReply::readData(char *data, qint64 maxSize)
{
    if (m_state == Closed && m_download)
        return m_download->read(data, maxSize);
    return FolvPageReplyParent::readData(data, maxSize);
}
