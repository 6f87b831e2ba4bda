#include "document/service/folvpagereply.h"

#include "document/service/pagepdfstore.h"
#include "network/networkaccessmanagerex.h"
#include "network/replymeta.h"

#include <QNetworkAccessManager>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>

namespace {

const char *const ClientItems[] = {"mono", "dpi", "width", "height"};

} // namespace

FolvPageReply::FolvPageReply(const QNetworkRequest &request, QObject *manager, RenderPool *pool,
                             PagePdfStore *store, MemoryManager *memory)
    : FolvPageReplyParent(pool, memory, manager), m_store(store)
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
    leaveWaiters();
    if (leaveDownloadToStore())
        return;
    // Replies waiting for this download fetch the page themselves.
    endFetch(QByteArray());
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
    m_pdfUrl = downloadUrl(request.url());
    request.setUrl(m_pdfUrl);
    // The PDF itself is an ordinary download, whoever built this reply. The pages are protected:
    // they stay in memory and never reach the disk cache.
    request.setAttribute(NetworkAccessManagerEx::PageImageAttribute, QVariant());
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (m_store && takeFromStore())
        return;
    if (m_store && m_store->isFetching(m_pdfUrl)) {
        waitForDownload(request);
        return;
    }
    startDownload(request);
}

void FolvPageReply::waitForDownload(const QNetworkRequest &request)
{
    // Another reply is downloading this page: wait for its PDF instead of fetching it again.
    m_waitingRequest = request;
    const QString key = PagePdfStore::pageKey(m_pdfUrl);
    m_storeWait = connect(m_store, &PagePdfStore::pageFetched, this, [this, key](const QString &page) {
        if (page == key)
            endWaiting();
    });
    m_store->waitStarted(m_pdfUrl);
    m_waiting = true;
}

void FolvPageReply::leaveWaiters()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    if (m_store)
        m_store->waitEnded(m_pdfUrl);
}

bool FolvPageReply::takeFromStore()
{
    m_pdf = m_store->find(m_pdfUrl);
    if (!m_pdf)
        return false;
    // Rendered from the event loop, as after a download: the caller may still retune the
    // resolution, the priority or the budget, or take the request over, before it starts.
    m_fromStore = true;
    QTimer::singleShot(0, this, &FolvPageReply::processStoredPage);
    return true;
}

void FolvPageReply::endWaiting()
{
    disconnect(m_storeWait);
    leaveWaiters();
    if (m_state == Closed) {
        failWith(OperationCanceledError, QStringLiteral("Operation canceled"));
        return;
    }
    // The other download failed or its page did not fit: fetch it here.
    if (!m_store || !takeFromStore())
        startDownload(m_waitingRequest);
}

void FolvPageReply::startDownload(const QNetworkRequest &request)
{
    auto *manager = qobject_cast<QNetworkAccessManager *>(parent());
    if (m_store) {
        m_store->fetchStarted(m_pdfUrl);
        m_fetching = true;
    }
    m_download = manager->get(request);
    connect(m_download, &QNetworkReply::downloadProgress, this, &QNetworkReply::downloadProgress);
    connect(m_download, &QNetworkReply::finished, this, &FolvPageReply::processRawPageReply);
}

void FolvPageReply::endFetch(const QByteArray &pdf)
{
    if (!m_fetching)
        return;
    m_fetching = false;
    if (m_store)
        m_store->fetchEnded(m_pdfUrl, pdf);
}

bool FolvPageReply::leaveDownloadToStore()
{
    if (!m_fetching || !m_store || !m_download || m_download->isFinished() || !m_store->isFetching(m_pdfUrl))
        return false;
    // The body is read only once it is whole, so what has come is still in the download's buffer.
    // (Its progress signal is no measure: Qt holds it back within 100 ms of the request and of the
    // last report, so a page that came half way at once may not have said so.)
    const qint64 total = m_download->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const bool pastHalf = total > 0 && m_download->bytesAvailable() * 2 >= total;
    if (!pastHalf && !m_store->hasWaiters(m_pdfUrl))
        return false;
    QNetworkReply *download = m_download;
    download->disconnect(this);
    m_download = nullptr;
    m_fetching = false;
    const QUrl pdfUrl = m_pdfUrl;
    // The store outlives the download normally; if it goes first, the manager still deletes it.
    connect(download, &QNetworkReply::finished, m_store.data(), [store = m_store, download, pdfUrl] {
        const bool complete = download->error() == NoError;
        store->fetchEnded(pdfUrl, complete ? download->readAll() : QByteArray());
        download->deleteLater();
    });
    return true;
}

void FolvPageReply::processRawPageReply()
{
    if (!m_download || (sender() && sender() != m_download))
        return;
    if (m_download->error() != NoError) {
        m_state = Closed;
        endFetch(QByteArray());
        copyReplyMeta(this, m_download);
        failWith(m_download->error(), m_download->errorString());
        return;
    }
    if (m_state == Closed) {
        // Closed by the caller while downloading; still end every waiter.
        endFetch(QByteArray());
        failWith(OperationCanceledError, QStringLiteral("Operation canceled"));
        return;
    }
    m_state = Downloaded;
    setUrl(m_download->url());
    setAttribute(QNetworkRequest::SourceIsFromCacheAttribute,
                 m_download->attribute(QNetworkRequest::SourceIsFromCacheAttribute));
    const QByteArray pdf = m_download->readAll();
    endFetch(pdf);
    // Sealed once, by the store when it keeps the page, here otherwise: a new resolution renders from
    // the same memfd.
    m_pdf = m_store ? m_store->find(m_pdfUrl) : nullptr;
    if (!m_pdf)
        m_pdf = SealedPdf::copyOf(pdf);
    prepareRasterizer();
}

void FolvPageReply::processStoredPage()
{
    if (m_state == Closed) {
        // Aborted or closed before the rendering started.
        failWith(OperationCanceledError, QStringLiteral("Operation canceled"));
        return;
    }
    m_state = Downloaded;
    setUrl(m_pdfUrl);
    // The store answered this page with 200 when the PDF came; callers that owe the page a display
    // statistic, even if they stop the rendering, see the same answer.
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QByteArray("Ok"));
    setAttribute(QNetworkRequest::SourceIsFromCacheAttribute, true);
    emit downloadProgress(m_pdf->size(), m_pdf->size());
    prepareRasterizer();
}

bool FolvPageReply::stopRendering()
{
    if (m_state != Downloaded || !cancelRendering())
        return false;
    m_state = Closed;
    closeBody();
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
    closeBody();
    if (leaveDownloadToStore())
        cancelSoon();
    else if (m_download)
        m_download->abort();
    else
        stopWaiting();
}

void FolvPageReply::cancelSoon()
{
    // From the event loop, as an aborted download would end.
    QTimer::singleShot(0, this,
                       [this] { failWith(OperationCanceledError, QStringLiteral("Operation canceled")); });
}

void FolvPageReply::stopWaiting()
{
    // Waiting for another reply's download (or for the store's PDF to be taken up): end from the
    // event loop, as an aborted download would.
    if (!disconnect(m_storeWait))
        return;
    leaveWaiters();
    cancelSoon();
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
    closeBody();
    if (leaveDownloadToStore())
        cancelSoon();
    else if (m_download)
        m_download->close();
    else
        stopWaiting();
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
