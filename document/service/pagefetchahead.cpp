#include "document/service/pagefetchahead.h"

#include "document/service/documentapi.h"
#include "document/service/folvpagereply.h"
#include "document/service/pagepdfstore.h"
#include "network/networkaccessmanagerex.h"

#include <QNetworkReply>

void fetchPageAhead(QNetworkAccessManager *manager, PagePdfStore *store, const QUrl &docUrl, int page)
{
    if (!manager || !store || page < 1)
        return;
    // The page-image reply's own request, so that its download address and headers are the ones the
    // viewer's reply will look for; the resolution is not part of the download.
    QNetworkRequest request = DocumentApi::pageDisplay(docUrl, page, 72).request;
    const QUrl pdfUrl = FolvPageReply::downloadUrl(request.url());
    if (store->contains(pdfUrl) || store->isFetching(pdfUrl))
        return;
    request.setUrl(pdfUrl);
    // An ordinary download, as the page-image reply makes it: the page stays in memory only.
    request.setAttribute(NetworkAccessManagerEx::PageImageAttribute, QVariant());
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    store->openDocument(docUrl);
    store->fetchStarted(pdfUrl);
    QNetworkReply *download = manager->get(request);
    QObject::connect(download, &QNetworkReply::finished, store, [store, download, pdfUrl, docUrl] {
        const bool complete = download->error() == QNetworkReply::NoError;
        store->fetchEnded(pdfUrl, complete ? download->readAll() : QByteArray());
        store->closeDocument(docUrl);
        download->deleteLater();
    });
}
