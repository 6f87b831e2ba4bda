/*
 * Builds the request for each resource below a document URL and sends it. Each public builder
 * composes its URL with joinPath() and the helpers in the anonymous namespace, which
 * percent-encode query values, set the priority and attach the routing attributes that
 * NetworkAccessManagerEx reads. send() then calls the manager according to the request's operation
 * and wraps the reply in a WebApiProtocolProxy. The builders hold no state and only construct
 * values, so they can be called in any order.
 */
#include "document/service/documentapi.h"

#include "document/service/folvpagereplyparent.h"
#include "document/service/webapiprotocolreply.h"
#include "network/networkaccessmanagerex.h"
#include "network/networkheaders.h"

#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

namespace DocumentApi {

const char *const JsonAccept = NetworkHeaders::JsonAcceptList;

namespace {

QString number(double value)
{
    // Six significant digits: 595.2756 gives "595.276", and 1234567 gives "1.23457e+06".
    return QString::number(value, 'g', 6);
}

QString pagePath(int page, const char *rest)
{
    return QStringLiteral("/page/") + QString::number(page) + QLatin1String(rest);
}

// Each value is encoded before it reaches the query, so "a&b+c" travels as "a%26b%2Bc" and cannot
// split into another item; the order of `items` is the order in the URL.
QUrl withQuery(QUrl url, const QList<QPair<QString, QString>> &items)
{
    QUrlQuery query(url);
    for (const auto &item : items)
        // Percent-encode everything that could end or change the value ("&", "=", "#", "%", and
        // "+", which servers read as a space); keep the harmless sub-delimiters such as ",".
        query.addQueryItem(item.first,
                           QString::fromLatin1(QUrl::toPercentEncoding(item.second, "!$'()*,;:@/?")));
    url.setQuery(query);
    return url;
}

// The request is a GET unless the builder sets another operation, as displayStatistics does.
Request make(const QUrl &url, QNetworkRequest::Priority priority = QNetworkRequest::NormalPriority)
{
    Request result;
    result.request.setUrl(url);
    result.request.setPriority(priority);
    return result;
}

void markRedirection(Request &request)
{
    request.request.setAttribute(NetworkAccessManagerEx::RedirectionAttribute,
                                 NetworkAccessManagerEx::redirectionMarker());
}

void markPageImage(Request &request)
{
    request.request.setAttribute(NetworkAccessManagerEx::PageImageAttribute,
                                 NetworkAccessManagerEx::pageImageMarker());
}

void acceptJson(Request &request)
{
    request.request.setRawHeader(NetworkHeaders::Accept, NetworkHeaders::JsonAcceptList);
}

// Page images carry only the page-image marker, unlike pagePrint, which adds the redirection
// marker too. A page and its thumbnail differ only in priority.
Request display(const QUrl &docUrl, int page, double dpi, QNetworkRequest::Priority priority)
{
    Request result = make(pageDisplayUrl(docUrl, page, dpi), priority);
    markPageImage(result);
    return result;
}

Request access(const QUrl &docUrl, const char *sub, const QList<int> &pages, const QString &customerHash)
{
    // The page list is sent even when it is empty, as an empty "pageNumbers" value; customerHash
    // is added only when given. Pages {5,1,2} give "pageNumbers=1-2,5".
    QList<QPair<QString, QString>> items{{QStringLiteral("pageNumbers"), pageRangesText(pages)}};
    if (!customerHash.isEmpty())
        items.append({QStringLiteral("customerHash"), customerHash});
    Request result = make(withQuery(joinPath(docUrl, QLatin1String(sub)), items));
    markRedirection(result);
    return result;
}

} // namespace

QUrl joinPath(const QUrl &docUrl, const QString &sub)
{
    // Exactly one slash joins the parts: "/docs/42" or "/docs/42/" with "/page/sizes" or
    // "page/sizes" all give "/docs/42/page/sizes", and an empty path gives "/page/sizes".
    QString path = docUrl.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += sub.startsWith(QLatin1Char('/')) ? sub.mid(1) : sub;
    QUrl url = docUrl;
    url.setPath(path);
    return url;
}

Request sessionStatus(const QUrl &docUrl)
{
    // Unlike every other resource, the path is appended as it is: a document path ending in "/"
    // gives "//session/status", which the store expects.
    QUrl url = docUrl;
    url.setPath(docUrl.path() + QStringLiteral("/session/status"));
    Request result = make(url, QNetworkRequest::LowPriority);
    result.request.setHeader(QNetworkRequest::ContentTypeHeader,
                             QByteArray("application/x-www-form-urlencoded"));
    return result;
}

Request pageSizes(const QUrl &docUrl)
{
    Request result = make(joinPath(docUrl, QStringLiteral("/page/sizes")));
    acceptJson(result);
    markRedirection(result);
    return result;
}

Request pageDisplay(const QUrl &docUrl, int page, double dpi)
{
    return display(docUrl, page, dpi, QNetworkRequest::HighPriority);
}

Request thumbnailDisplay(const QUrl &docUrl, int page, double dpi)
{
    return display(docUrl, page, dpi, QNetworkRequest::LowPriority);
}

Request displayStatistics(const QUrl &docUrl, int page)
{
    Request result =
        make(joinPath(docUrl, pagePath(page, "/display/statistics")), QNetworkRequest::LowPriority);
    // POST with an empty body (see send()); the statistic carries no query.
    result.operation = QNetworkAccessManager::PostOperation;
    return result;
}

Request pageSearch(const QUrl &docUrl, int page, const QString &query)
{
    Request result =
        make(withQuery(joinPath(docUrl, pagePath(page, "/search")), {{QStringLiteral("query"), query}}));
    acceptJson(result);
    markRedirection(result);
    return result;
}

Request search(const QUrl &docUrl, const QString &query)
{
    Request result =
        make(withQuery(joinPath(docUrl, QStringLiteral("/search")), {{QStringLiteral("query"), query}}));
    acceptJson(result);
    markRedirection(result);
    return result;
}

Request pagePrint(const QUrl &docUrl, int page, double width, double height, bool mono,
                  const QString &customerHash)
{
    // Sizes go through number() and mono travels as 1 or 0: width 595.2756, height 841.8898 and
    // mono true give "width=595.276&height=841.89&mono=1".
    QList<QPair<QString, QString>> items{{QStringLiteral("width"), number(width)},
                                         {QStringLiteral("height"), number(height)},
                                         {QStringLiteral("mono"), QString::number(mono ? 1 : 0)}};
    if (!customerHash.isEmpty())
        items.append({QStringLiteral("customerHash"), customerHash});
    Request result = make(withQuery(joinPath(docUrl, pagePath(page, "/print")), items));
    // Both markers: the page-image route wins, and its download still follows redirections.
    markRedirection(result);
    markPageImage(result);
    return result;
}

Request pageCopy(const QUrl &docUrl, int page, const QString &customerHash)
{
    QList<QPair<QString, QString>> items;
    if (!customerHash.isEmpty())
        items.append({QStringLiteral("customerHash"), customerHash});
    Request result = make(withQuery(joinPath(docUrl, pagePath(page, "/copy")), items));
    markRedirection(result);
    return result;
}

Request documentFile(const QUrl &docUrl)
{
    Request result = make(docUrl);
    markRedirection(result);
    return result;
}

Request orderJson(const QUrl &orderUrl)
{
    // An order URL "/orders/7" gives "/orders/7/json"; unlike the other JSON resources, this
    // request sets neither the JSON Accept header nor the redirection marker.
    return make(joinPath(orderUrl, QStringLiteral("/json")));
}

Request printAccess(const QUrl &docUrl, const QList<int> &pages, const QString &customerHash)
{
    return access(docUrl, "/access/print", pages, customerHash);
}

Request copyAccess(const QUrl &docUrl, const QList<int> &pages, const QString &customerHash)
{
    return access(docUrl, "/access/copy", pages, customerHash);
}

WebApiProtocolProxy *send(QNetworkAccessManager *manager, const Request &request)
{
    // With no manager the proxy has no parent, so the caller owns it. The failure is posted
    // through the event loop, so connections made after send() returns still receive it.
    if (!manager) {
        auto *proxy = new WebApiProtocolProxy(nullptr);
        QTimer::singleShot(0, proxy, [proxy] {
            proxy->failWith(QNetworkReply::UnknownNetworkError,
                            QStringLiteral("Application error : Undefined NAM"));
        });
        return proxy;
    }
    QNetworkReply *reply = nullptr;
    // The HTTPS manager receives the operation and the request whole. Other managers are called by
    // operation, and any operation other than POST or GET becomes a HEAD.
    if (auto *https = qobject_cast<HttpsNetworkRequestManager *>(manager)) {
        reply = https->sendApiRequest(request.operation, request.request);
    } else {
        if (request.operation == QNetworkAccessManager::PostOperation)
            reply = manager->post(request.request, QByteArray());
        else if (request.operation == QNetworkAccessManager::GetOperation)
            reply = manager->get(request.request);
        else
            reply = manager->head(request.request);
        // Self-deletion is set up only on this branch; replies from the HTTPS manager are left as
        // sendApiRequest returns them.
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
    return new WebApiProtocolProxy(reply, manager);
}

} // namespace DocumentApi

QString pageRangesText(QList<int> pages)
{
    // Sorting works on the by-value parameter, so the caller's list is unchanged.
    if (pages.isEmpty())
        return QString();
    std::sort(pages.begin(), pages.end());
    QStringList runs;
    auto writeRun = [&runs](int start, int end) {
        runs.append(start == end ? QString::number(start)
                                 : QString::number(start) + QLatin1Char('-') + QString::number(end));
    };
    int start = pages.first();
    int previous = start;
    // A run closes at each gap: {7,1,3,2,8,5} sorts to 1,2,3,5,7,8 and gives "1-3,5,7-8".
    // Duplicates fall into one run, so {2,2,3} gives "2-3".
    for (int i = 1; i < pages.size(); ++i) {
        const int value = pages.at(i);
        // The difference is taken in 64 bits so that pages far apart, such as INT_MIN and INT_MAX,
        // cannot overflow int.
        if (qint64(value) - previous > 1) {
            writeRun(start, previous);
            start = value;
        }
        previous = value;
    }
    writeRun(start, previous);
    return runs.join(QLatin1Char(','));
}

QUrl pageDisplayUrl(const QUrl &docUrl, int page, double dpi)
{
    // The dpi is formatted like number() and added directly through QUrlQuery: page 3 at 96 dpi
    // gives "/page/3/display?dpi=96".
    QUrl url = DocumentApi::joinPath(docUrl, QStringLiteral("/page/") + QString::number(page) +
                                                 QStringLiteral("/display"));
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("dpi"), QString::number(dpi, 'g', 6));
    url.setQuery(query);
    return url;
}
