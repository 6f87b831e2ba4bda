/*
 * Builds the network requests of the store's bookmark and cart resources and reads their JSON
 * answers. Each builder fills a Request value: GET or POST, a URL below storeBase, and a body;
 * send then hands it to the QNetworkAccessManager. Lists are GETs with the document URL as a query
 * item; bookmark changes post a form body; cart changes post with their fields in the URL query
 * and no body. Both readers share readArray and append page numbers to the caller's list.
 */
#include "document/marks/markrequests.h"

#include "document/service/documentapi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

namespace MarkRequests {

namespace {

QUrl resource(const QUrl &storeBase, const QString &collection, const QString &operation)
{
    // Two joins give storeBase, then the collection, then the operation, for example bookmarks and
    // then list.
    return DocumentApi::joinPath(DocumentApi::joinPath(storeBase, collection), operation);
}

Request get(QUrl url, const QUrl &docUrl)
{
    QUrlQuery query;
    // The document URL text is fully percent-encoded first, so its own "&", "=" and "?" cannot
    // split the query.
    query.addQueryItem(QStringLiteral("documentUrl"),
                       QString::fromUtf8(QUrl::toPercentEncoding(docUrl.toString())));
    url.setQuery(query);
    Request request;
    request.request.setUrl(url);
    // Mark requests go at low priority, behind other requests on the same manager.
    request.request.setPriority(QNetworkRequest::LowPriority);
    return request;
}

Request postForm(const QUrl &url, const QList<QPair<QString, QString>> &fields)
{
    Request request;
    request.post = true;
    request.body = formBody(fields);
    request.request.setUrl(url);
    request.request.setPriority(QNetworkRequest::LowPriority);
    request.request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The length is taken from the finished body, so the header matches exactly what post sends.
    request.request.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
    return request;
}

// The document URL in its encoded form as a query value. Only the characters that would end the
// value or the query ("&", "=", "#", "+", space) are escaped, so a plain document URL goes out as
// it is.
QByteArray encodedDocumentValue(const QUrl &docUrl)
{
    // toEncoded already escapes what a URL may not hold; the exclude list keeps the rest, "%"
    // included, so existing escapes are not encoded twice.
    return QUrl::toPercentEncoding(QString::fromLatin1(docUrl.toEncoded()),
                                   QByteArrayLiteral(":/?@!$'()*,;~-._%[]"));
}

Request postQuery(QUrl url, const char *urlName, const QUrl &docUrl, const QList<int> &pages)
{
    // The query is assembled by hand from parts that are already encoded; pageRangesText supplies
    // the page list as text.
    const QByteArray query = QByteArray(urlName) + '=' + encodedDocumentValue(docUrl) +
                             "&pageNumbers=" + pageRangesText(pages).toLatin1();
    // StrictMode takes the text as already encoded and does not correct it, so the escaping chosen
    // above is the one that is sent.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    Request request;
    request.post = true;
    request.request.setUrl(url);
    request.request.setPriority(QNetworkRequest::LowPriority);
    return request;
}

bool readArray(const QByteArray &body, QJsonArray *array)
{
    // A blank body, including one of only whitespace, counts as an empty list and a successful
    // read.
    if (body.trimmed().isEmpty()) {
        *array = QJsonArray();
        return true;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Malformed JSON, or a JSON object instead of an array, is a failed read.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return false;
    *array = document.array();
    return true;
}

} // namespace

QNetworkReply *send(QNetworkAccessManager *network, const Request &request)
{
    // Without a manager nothing is sent; the callers in this program treat the null reply as a
    // failure.
    if (!network)
        return nullptr;
    return request.post ? network->post(request.request, request.body) : network->get(request.request);
}

QByteArray formBody(const QList<QPair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &field : fields) {
        if (!body.isEmpty())
            body += '&';
        // Example: a comment "a+b c" goes out as comment=a%2Bb%20c.
        body += QUrl::toPercentEncoding(field.first) + '=' + QUrl::toPercentEncoding(field.second);
    }
    return body;
}

Request bookmarkList(const QUrl &storeBase, const QUrl &docUrl)
{
    return get(resource(storeBase, QStringLiteral("bookmarks"), QStringLiteral("list")), docUrl);
}

Request bookmarkAdd(const QUrl &storeBase, const QUrl &docUrl, int page, const QString &comment)
{
    QList<QPair<QString, QString>> fields{{QStringLiteral("documentUrl"), docUrl.toString()},
                                          {QStringLiteral("pageNumber"), QString::number(page)}};
    // An empty but non-null comment is still sent, as an empty field; only QString() leaves the
    // field out.
    if (!comment.isNull())
        fields.append({QStringLiteral("comment"), comment});
    return postForm(resource(storeBase, QStringLiteral("bookmarks"), QStringLiteral("add")), fields);
}

Request bookmarkRemove(const QUrl &storeBase, const QUrl &docUrl, int page)
{
    return postForm(resource(storeBase, QStringLiteral("bookmarks"), QStringLiteral("delete")),
                    {{QStringLiteral("documentUrl"), docUrl.toString()},
                     {QStringLiteral("pageNumber"), QString::number(page)}});
}

Request cartList(const QUrl &storeBase, const QUrl &docUrl)
{
    return get(resource(storeBase, QStringLiteral("cart"), QStringLiteral("list")), docUrl);
}

Request cartAdd(const QUrl &storeBase, const QUrl &docUrl, const QList<int> &pages)
{
    // The add and remove resources name the document with different fields: url here, documentUrl
    // for the removal.
    return postQuery(resource(storeBase, QStringLiteral("cart"), QStringLiteral("add")), "url", docUrl,
                     pages);
}

Request cartRemove(const QUrl &storeBase, const QUrl &docUrl, const QList<int> &pages)
{
    return postQuery(resource(storeBase, QStringLiteral("cart"), QStringLiteral("item/delete")),
                     "documentUrl", docUrl, pages);
}

bool readBookmarkList(const QByteArray &body, QList<int> *pages)
{
    QJsonArray array;
    if (!readArray(body, &array))
        return false;
    for (const QJsonValue &element : qAsConst(array)) {
        const QJsonObject object = element.toObject();
        // Entries without PageNumber are skipped; a PageNumber that is not a number reads as 0.
        if (object.contains(QLatin1String("PageNumber")))
            pages->append(object.value(QLatin1String("PageNumber")).toInt());
    }
    return true;
}

bool readCartList(const QByteArray &body, QList<int> *pages)
{
    QJsonArray array;
    if (!readArray(body, &array))
        return false;
    for (const QJsonValue &element : qAsConst(array)) {
        // An entry that is not an object, or has no PageNumbers, adds nothing; pages from several
        // entries are appended in order, duplicates included.
        const QJsonArray numbers = element.toObject().value(QLatin1String("PageNumbers")).toArray();
        for (const QJsonValue &number : numbers)
            pages->append(number.toInt());
    }
    return true;
}

} // namespace MarkRequests
