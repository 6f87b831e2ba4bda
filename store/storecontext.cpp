/*
 * Holds the request-level glue of the store. URL builders give the HTTPS base, document and order
 * addresses. A set of sessions marked expired is guarded by its own mutex. Exchange wraps an
 * httplib request and response with Qt-typed reads and helpers that set status, body and headers.
 * Router keeps routes in the order they were added, matches the path against each anchored
 * pattern, and calls the first handler whose method also matches; captured groups reach the
 * handler through Exchange::args.
 */
#include "storecontext.h"

#include <QUrl>

#include <httplib.h>

// Reason phrases for the pages sendError builds; any other status gets "Error".
QString reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return QStringLiteral("OK");
    case 302:
        return QStringLiteral("Found");
    case 303:
        return QStringLiteral("See Other");
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 413:
        return QStringLiteral("Payload Too Large");
    case 500:
        return QStringLiteral("Internal Server Error");
    default:
        return QStringLiteral("Error");
    }
}

QString StoreContext::baseUrl() const
{
    // Always built from httpsPort, whichever scheme a request arrived on, so every generated link
    // points at the HTTPS server.
    return QStringLiteral("https://localhost:%1/").arg(httpsPort);
}

QString StoreContext::documentUrl(const QString &id) const
{
    return baseUrl() + QLatin1String("documents/") + id;
}

QString StoreContext::orderUrl(const QString &number) const
{
    return baseUrl() + QLatin1String("orders/") + number;
}

const CatalogueDocument *StoreContext::documentForUrl(const QString &url) const
{
    static const QRegularExpression path(QStringLiteral("^/documents/([A-Za-z0-9_-]+)/?$"));
    const QUrl parsed(url);
    if (!parsed.isValid() ||
        (parsed.scheme() != QLatin1String("https") && parsed.scheme() != QLatin1String("http")))
        return nullptr;
    const QRegularExpressionMatch match = path.match(parsed.path());
    return match.hasMatch() ? catalogue.document(match.captured(1)) : nullptr;
}

int StoreContext::pageCount(const CatalogueDocument &document)
{
    int count = 0;
    QString error;
    // The error text is ignored; an unreadable file counts as 0 pages.
    pdfs.pageCount(document.filePath, &count, &error);
    return count;
}

bool StoreContext::isSessionExpired(const QString &id) const
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    return m_expiredSessions.contains(id);
}

void StoreContext::setSessionExpired(const QString &id, bool expired)
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    // Adding an id already present, or removing an absent one, changes nothing.
    if (expired)
        m_expiredSessions.insert(id);
    else
        m_expiredSessions.remove(id);
}

Exchange::Exchange(StoreContext &store, const httplib::Request &request, httplib::Response &response,
                   bool https)
    : store(store), request(request), response(response), https(https)
{
}

QString Exchange::path() const
{
    return QString::fromStdString(request.path);
}

bool Exchange::hasParam(const char *name) const
{
    return request.has_param(name);
}

QString Exchange::param(const char *name) const
{
    return QString::fromStdString(request.get_param_value(name));
}

QByteArray Exchange::header(const char *name) const
{
    return QByteArray::fromStdString(request.get_header_value(name));
}

QByteArray Exchange::body() const
{
    return QByteArray::fromStdString(request.body);
}

QString Exchange::fedAuthToken() const
{
    // Every Cookie header is scanned, and each is split on ";" and trimmed. The first FedAuth
    // cookie wins, and its value is everything after the eight characters of "FedAuth=".
    const size_t count = request.get_header_value_count("Cookie");
    for (size_t i = 0; i < count; ++i) {
        const QByteArray cookies = QByteArray::fromStdString(request.get_header_value("Cookie", i));
        for (const QByteArray &cookie : cookies.split(';')) {
            const QByteArray trimmed = cookie.trimmed();
            if (trimmed.startsWith("FedAuth="))
                return QString::fromLatin1(trimmed.mid(8));
        }
    }
    return QString();
}

QString Exchange::customer() const
{
    const QString token = fedAuthToken();
    // Without a token the database is not consulted and the customer is empty.
    return token.isEmpty() ? QString() : store.database.customerForToken(token);
}

void Exchange::sendJson(const QJsonDocument &json)
{
    response.status = 200;
    response.set_content(json.toJson(QJsonDocument::Compact).toStdString(),
                         "application/json; charset=utf-8");
}

void Exchange::sendHtml(const QString &html, int status)
{
    response.status = status;
    response.set_content(html.toUtf8().toStdString(), "text/html; charset=utf-8");
}

void Exchange::sendText(const QByteArray &text, const char *contentType, int status)
{
    response.status = status;
    response.set_content(text.toStdString(), contentType);
}

void Exchange::sendBytes(const QByteArray &bytes, const char *contentType)
{
    response.status = 200;
    // The pointer-and-length overload keeps binary bodies whole, including zero bytes.
    response.set_content(bytes.constData(), size_t(bytes.size()), contentType);
}

void Exchange::sendError(int status, const QString &message)
{
    const QString reason = reasonPhrase(status);
    // Status, reason and message fill both the title and the heading; reason and message are
    // HTML-escaped.
    sendHtml(
        QStringLiteral("<!DOCTYPE html><html><head><title>%1 %2</title></head><body><h1>%1 %2</h1><p>%3</p>"
                       "</body></html>")
            .arg(status)
            .arg(reason.toHtmlEscaped(), message.toHtmlEscaped()),
        status);
}

void Exchange::setHeader(const char *name, const QByteArray &value)
{
    response.set_header(name, value.toStdString());
}

void Exchange::redirect(const QByteArray &location, int status)
{
    // Only the status and the Location header are set; any body already in the response is left
    // unchanged.
    response.status = status;
    response.set_header("Location", location.toStdString());
}

void Router::add(const char *method, const QString &pattern, Handler handler)
{
    // anchoredPattern makes a route match the whole path, so "/documents/(\w+)" does not match
    // "/documents/a/b".
    m_routes.append({QByteArray(method), QRegularExpression(QRegularExpression::anchoredPattern(pattern)),
                     std::move(handler)});
}

Router::Result Router::route(Exchange &exchange) const
{
    const QString path = exchange.path();
    QByteArray method = QByteArray::fromStdString(exchange.request.method);
    // HEAD requests reach the GET handlers.
    if (method == "HEAD")
        method = "GET";
    bool pathKnown = false;
    // Routes are tried in the order they were added. A path that matches under another method sets
    // pathKnown, so the result is 405 rather than 404.
    for (const Route &route : m_routes) {
        const QRegularExpressionMatch match = route.pattern.match(path);
        if (!match.hasMatch())
            continue;
        pathKnown = true;
        if (route.method != method)
            continue;
        // The captured groups, without the whole match, become the handler's arguments.
        exchange.args = match.capturedTexts().mid(1);
        route.handler(exchange);
        return Result::Handled;
    }
    return pathKnown ? Result::MethodNotAllowed : Result::NotFound;
}
