#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Requests of the store site's bookmark ("/bookmarks") and cart ("/cart") resources, below the
// store's base URL, and readers of their list answers.
namespace MarkRequests {

struct Request
{
    bool post = false;
    QNetworkRequest request;
    QByteArray body;
};

// Sends the request through the manager; null without a manager.
QNetworkReply *send(QNetworkAccessManager *network, const Request &request);

// A form body ("a=1&b=2"): every name and value fully percent-encoded, so that "+", "&" and "="
// inside a value reach the store as they are.
QByteArray formBody(const QList<QPair<QString, QString>> &fields);

Request bookmarkList(const QUrl &storeBase, const QUrl &docUrl);
// The comment is sent only when it is not a null string.
Request bookmarkAdd(const QUrl &storeBase, const QUrl &docUrl, int page, const QString &comment);
Request bookmarkRemove(const QUrl &storeBase, const QUrl &docUrl, int page);

Request cartList(const QUrl &storeBase, const QUrl &docUrl);
Request cartAdd(const QUrl &storeBase, const QUrl &docUrl, const QList<int> &pages);
Request cartRemove(const QUrl &storeBase, const QUrl &docUrl, const QList<int> &pages);

// [{"PageNumber": n, ...}, ...]: the bookmarked pages. An empty body is an empty list; a body that
// is not a JSON array gives false.
bool readBookmarkList(const QByteArray &body, QList<int> *pages);
// [{"PageNumbers": [n, ...]}, ...]: the pages in the cart, with the same rules.
bool readCartList(const QByteArray &body, QList<int> *pages);

} // namespace MarkRequests
