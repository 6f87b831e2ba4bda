#pragma once

#include "document/service/folvpagereplyparent.h"

#include <QNetworkRequest>
#include <QPointer>

class PagePdfStore;
class QNetworkAccessManager;

// The page-image reply: the network manager returns it for requests carrying the page-image marker.
// It reads the client-side parameters "dpi", "width", "height" and "mono" from the URL, downloads
// the page's one-page PDF without them through the manager that created it, and renders the PDF.
//
// With a page store, a page whose PDF is there renders from it without a download (the answer still
// says 200, as the store said when the PDF came), a page another reply is downloading waits for that
// download, and a downloaded PDF is put there. The PDF is never written to the network's disk cache.
//
// A download past half of its body, or one another reply waits for, is never thrown away: when the
// reply is aborted, closed or deleted before the PDF is in, the download goes on and its PDF still
// reaches the store (and whoever waits for it there). Any other download is aborted with its reply,
// so that pages nobody looks at any more do not hold the connections the next page needs.
//
// Without "dpi" the resolution fits the page into width x height pixels (a landscape page in a
// portrait box swaps the two); with only "width" the height is the same; with neither the page
// renders at 9.6 dpi.
class FolvPageReply : public FolvPageReplyParent
{
    Q_OBJECT

public:
    enum State
    {
        Created = 0,
        Downloading = 1,
        Downloaded = 2,
        Closed = 3
    };

    // `manager` is the parent and sends the download; the picture is rendered on `pool`. `store` and
    // `memory` may be null.
    FolvPageReply(const QNetworkRequest &request, QObject *manager, RenderPool *pool,
                  PagePdfStore *store = nullptr, MemoryManager *memory = nullptr);
    ~FolvPageReply() override;

    int state() const { return m_state; }
    // True when the PDF came from the page store instead of a download.
    bool isFromStore() const { return m_fromStore; }
    int pageNumber() const { return m_pageNumber; }
    void setPageNumber(int page) { m_pageNumber = page; }
    QObject *owner() const { return m_owner; }
    void setOwner(QObject *owner) { m_owner = owner; }

    // The URL the PDF is downloaded from: `url` without "mono", "dpi", "width" and "height", and
    // without a dangling "?" or "&".
    static QUrl downloadUrl(const QUrl &url);

    // Abort and close while downloading stop the download and the reply fails with the download's
    // error (or, when the download is left to the store, with "Operation canceled"); while rendering they
    // stop the rendering at its next band and the reply fails with "Operation canceled" (keeping the HTTP
    // status of the download). Once the picture is delivered they do nothing.
    void abort() override;
    void close() override;

    qint64 bytesAvailable() const override;

public slots:
    void requestRawPage(QNetworkRequest request);
    void processRawPageReply();

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    bool stopRendering();
    void processStoredPage();
    bool takeFromStore();
    void endWaiting();
    void stopWaiting();
    void waitForDownload(const QNetworkRequest &request);
    void leaveWaiters();
    void cancelSoon();
    void startDownload(const QNetworkRequest &request);
    void endFetch(const QByteArray &pdf);
    bool leaveDownloadToStore();

    int m_pageNumber = 0;
    QPointer<QObject> m_owner;
    int m_state = Created;
    // Owned by the manager that sent it, which may delete it first.
    QPointer<QNetworkReply> m_download;
    QPointer<PagePdfStore> m_store;
    QUrl m_pdfUrl;
    bool m_fromStore = false;
    // This reply downloads a page other replies may wait for.
    bool m_fetching = false;
    // Waiting for another reply's download of the same page.
    QMetaObject::Connection m_storeWait;
    bool m_waiting = false;
    QNetworkRequest m_waitingRequest;
};
