/*
 * Binds the generic mark set to the store's cart: the set reads one document's cart pages from the
 * cart list resource, and each change adds or removes a whole list of pages in one request.
 * DistancedItems re-emits MarkSet's read and change signals under cart names. A change is a
 * DistancedItemsChanger owning one DistancedItemsModifyReply, whose end MarkSet turns into
 * per-page results. DistancedItemsUrlController keeps one such set per document URL.
 */
#include "document/marks/distanceditems.h"

#include "document/marks/markrequests.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

DistancedItemsModifyReply::DistancedItemsModifyReply(QNetworkAccessManager *network, const QUrl &storeBase,
                                                     const QUrl &docUrl, const QList<int> &pages, bool add)
    : m_pages(pages)
{
    // add picks the cart's add resource, otherwise its remove resource; both carry the full page
    // list.
    watch(MarkRequests::send(network, add ? MarkRequests::cartAdd(storeBase, docUrl, pages)
                                          : MarkRequests::cartRemove(storeBase, docUrl, pages)));
}

DistancedItemsChanger::DistancedItemsChanger(QNetworkAccessManager *network, const QUrl &storeBase,
                                             const QUrl &docUrl, const QList<int> &pages, bool newState)
    : MarkChanger(pages, newState)
{
    // newState true adds the pages to the cart; false removes them.
    setRequest(new DistancedItemsModifyReply(network, storeBase, docUrl, pages, newState));
}

DistancedItems::DistancedItems(const QUrl &url, QNetworkAccessManager *network, const QUrl &storeBase)
    : MarkSet(url, network, storeBase)
{
    // Signal-to-signal connections: each MarkSet signal goes out again, with the same arguments,
    // under its cart name.
    connect(this, &MarkSet::readSucceeded, this, &DistancedItems::queryItemsSuccessOnDocument);
    connect(this, &MarkSet::readFailed, this, &DistancedItems::queryItemsFailedOnDocument);
    connect(this, &MarkSet::changeFailed, this, &DistancedItems::itemChangeFailedOnDocument);
    connect(this, &MarkSet::changeSucceeded, this, &DistancedItems::itemChangeSuccessOnDocument);
}

QNetworkReply *DistancedItems::listRequest()
{
    return MarkRequests::send(network(), MarkRequests::cartList(storeBase(), url()));
}

bool DistancedItems::readList(const QByteArray &body, QList<int> *pages) const
{
    return MarkRequests::readCartList(body, pages);
}

MarkChanger *DistancedItems::createChanger(const QList<int> &pages, bool state, const QString &)
{
    return new DistancedItemsChanger(network(), storeBase(), url(), pages, state);
}

DistancedItemsUrlController::DistancedItemsUrlController(QObject *parent)
    : MarkRegistry(
          [](const QUrl &url, QNetworkAccessManager *network, const QUrl &storeBase) -> MarkSet * {
              // The registry calls this only for a URL that has no set yet.
              return new DistancedItems(url, network, storeBase);
          },
          parent)
{
}
