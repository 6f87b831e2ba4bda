/*
 * Binds the generic mark set to the store's bookmarks: the set reads one document's bookmarked
 * pages from the bookmark list resource, and each change adds or removes a single page, with an
 * optional comment on adding. DocumentBookmarks re-emits MarkSet's read and change signals under
 * bookmark names. Each change is a PageMarkChanger owning one PageModifyReply. FavoritesClientAPI
 * keeps one set per document URL.
 */
#include "document/marks/favoritesclientapi.h"

#include "document/marks/markrequests.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

PageModifyReply::PageModifyReply(QNetworkAccessManager *network, const QUrl &storeBase, const QUrl &docUrl,
                                 int page, bool add, const QString &comment)
    : m_page(page)
{
    // The comment goes only with an add; a removal names just the document and the page.
    watch(MarkRequests::send(network, add ? MarkRequests::bookmarkAdd(storeBase, docUrl, page, comment)
                                          : MarkRequests::bookmarkRemove(storeBase, docUrl, page)));
}

PageMarkChanger::PageMarkChanger(QNetworkAccessManager *network, const QUrl &storeBase, const QUrl &docUrl,
                                 int page, bool newState, const QString &comment)
    : MarkChanger({page}, newState), m_comment(comment)
{
    setRequest(new PageModifyReply(network, storeBase, docUrl, page, newState, comment));
}

DocumentBookmarks::DocumentBookmarks(const QUrl &url, QNetworkAccessManager *network, const QUrl &storeBase)
    : MarkSet(url, network, storeBase)
{
    connect(this, &MarkSet::readSucceeded, this, &DocumentBookmarks::queryBookmarksSuccessOnDocument);
    connect(this, &MarkSet::readFailed, this, &DocumentBookmarks::queryBookmarksFailedOnDocument);
    connect(this, &MarkSet::changeFailed, this, &DocumentBookmarks::bookmarkChangeFailedOnDocument);
    connect(this, &MarkSet::changeSucceeded, this, &DocumentBookmarks::bookmarkChangeSuccessOnDocument);
}

QNetworkReply *DocumentBookmarks::listRequest()
{
    return MarkRequests::send(network(), MarkRequests::bookmarkList(storeBase(), url()));
}

bool DocumentBookmarks::readList(const QByteArray &body, QList<int> *pages) const
{
    return MarkRequests::readBookmarkList(body, pages);
}

MarkChanger *DocumentBookmarks::createChanger(const QList<int> &pages, bool state, const QString &comment)
{
    // Bookmark requests take one page, so only the first page of the list is sent; setMark always
    // passes exactly one. change refuses an empty list before reaching this, so value(0) never
    // stands in for a missing page.
    return new PageMarkChanger(network(), storeBase(), url(), pages.value(0), state, comment);
}

FavoritesClientAPI::FavoritesClientAPI(QObject *parent)
    : MarkRegistry(
          [](const QUrl &url, QNetworkAccessManager *network, const QUrl &storeBase) -> MarkSet * {
              return new DocumentBookmarks(url, network, storeBase);
          },
          parent)
{
}
