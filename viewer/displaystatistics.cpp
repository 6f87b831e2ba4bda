#include "viewer/displaystatistics.h"

#include "document/service/documentapi.h"
#include "document/service/folvpagereply.h"
#include "document/service/pagepdfstore.h"
#include "document/service/webapiprotocolreply.h"

#include <QNetworkReply>

DisplayStatistics::DisplayStatistics(const QUrl &url, QNetworkAccessManager *network, PagePdfStore *pages,
                                     QObject *parent)
    : QObject(parent), m_url(url), m_network(network)
{
    if (pages)
        connect(pages, &PagePdfStore::pageFetched, this, &DisplayStatistics::pageFetched);
}

QString DisplayStatistics::keyOf(int page) const
{
    // The PDF of a page is the same at every resolution: the store keys it without "dpi".
    return PagePdfStore::pageKey(FolvPageReply::downloadUrl(pageDisplayUrl(m_url, page, 72)));
}

void DisplayStatistics::pageNavigated(int page)
{
    if (page >= 1)
        m_owed.insert(keyOf(page), page);
}

void DisplayStatistics::pageAnswered(int page)
{
    if (m_owed.remove(keyOf(page)) > 0)
        send(page);
}

void DisplayStatistics::pageFailed(int page)
{
    m_owed.remove(keyOf(page));
}

void DisplayStatistics::pageFetched(const QString &key, bool stored)
{
    // A download that ended without its PDF in the store (a failure, or a page larger than the
    // store's budget) leaves the page to the answer of whoever asked for it.
    if (!stored)
        return;
    const auto it = m_owed.find(key);
    if (it == m_owed.end())
        return;
    const int page = it.value();
    m_owed.erase(it);
    send(page);
}

void DisplayStatistics::send(int page)
{
    if (!m_network)
        return;
    WebApiProtocolReply *statistics =
        DocumentApi::send(m_network, DocumentApi::displayStatistics(m_url, page));
    statistics->setParent(this);
    connect(statistics, &WebApiProtocolReply::finished, this, [this, statistics] {
        // A wrapper reports finished() (or the error just before it) when its answer is complete.
        const QNetworkReply *reply = statistics->reply();
        if (reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 403)
            emit sessionCheckNeeded();
        statistics->deleteLater();
    });
}
