#include "storeserver.h"

#include "customerapi.h"
#include "documentapi.h"
#include "storepages.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// The journal entry of the request this worker thread is answering, for the logger.
thread_local qint64 currentRequestId = 0;

const char HopItem[] = "folvHops";
const int JournalBodyLimit = 64 * 1024;

QByteArray rawQuery(const httplib::Request &request)
{
    const std::string::size_type mark = request.target.find('?');
    return mark == std::string::npos ? QByteArray()
                                     : QByteArray::fromStdString(request.target.substr(mark + 1));
}

QByteArray rawPath(const httplib::Request &request)
{
    return QByteArray::fromStdString(request.target.substr(0, request.target.find('?')));
}

// The same path and query with the hop count set to `remaining`: a relative (path-absolute) Location.
QByteArray hopLocation(const httplib::Request &request, int remaining)
{
    QList<QByteArray> items;
    for (const QByteArray &item : rawQuery(request).split('&')) {
        if (!item.isEmpty() && !item.startsWith(QByteArray(HopItem) + '='))
            items.append(item);
    }
    items.append(QByteArray(HopItem) + '=' + QByteArray::number(remaining));
    return rawPath(request) + '?' + items.join('&');
}

// Replaces the body with a provider that sends it in chunks of `chunkBytes` with a pause before each
// chunk but the first (a slow store), and, when `cutAt` is set, closes the connection after so many
// bytes, in the middle of the declared length.
void streamBody(httplib::Response &response, size_t cutAt, size_t chunkBytes, int chunkDelayMs,
                TestControl *control, qint64 id)
{
    auto body = std::make_shared<std::string>(std::move(response.body));
    response.body.clear();
    const size_t total = body->size();
    const size_t keep = qMin(cutAt, total);
    const bool cut = cutAt != std::string::npos;
    const size_t chunk = chunkBytes > 0 ? chunkBytes : total;
    std::string type = response.get_header_value("Content-Type");
    response.headers.erase("Content-Type");
    if (type.empty())
        type = "application/octet-stream";
    response.set_content_provider(
        total, type,
        [body, keep, cut, chunk, chunkDelayMs, control, id](size_t offset, size_t, httplib::DataSink &sink) {
            if (offset > 0 && chunkDelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(chunkDelayMs));
            const size_t written = offset < keep ? qMin(chunk, keep - offset) : 0;
            if (written > 0)
                sink.write(body->data() + offset, written);
            if (cut && offset + written >= keep) {
                control->finish(id, 0);
                return false;
            }
            return true;
        });
}

} // namespace

StoreServer::StoreServer(StoreContext &store) : m_store(store)
{
    StorePages::addRoutes(m_router);
    DocumentApi::addRoutes(m_router);
    CustomerApi::addRoutes(m_router);
}

void StoreServer::install(httplib::Server &server, bool https)
{
    const auto handler = [this, https](const httplib::Request &request, httplib::Response &response) {
        dispatch(request, response, https);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Delete(".*", handler);
    server.Patch(".*", handler);
    server.Options(".*", handler);
    server.set_logger([this](const httplib::Request &, const httplib::Response &response) {
        if (currentRequestId)
            m_store.control.finish(currentRequestId, response.status);
        currentRequestId = 0;
    });
    // Every open connection holds a worker until its keep-alive ends, and delays of one request must
    // not hold up the others: several clients with six connections each fit.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Like a production web server: small answers leave at once instead of waiting for the
    // client's acknowledgement (Nagle), and a client reading page after page keeps its connection
    // instead of paying a new TLS handshake every few requests.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(10000);
    server.set_keep_alive_timeout(20);
}

void StoreServer::dispatch(const httplib::Request &request, httplib::Response &response, bool https)
{
    Exchange exchange(m_store, request, response, https);
    const QString path = exchange.path();
    currentRequestId = 0;
    if (path.startsWith(QLatin1String("/__control/"))) {
        if (m_store.testControl)
            control(exchange);
        else
            exchange.sendError(404);
        return;
    }

    LoggedRequest entry;
    entry.method = QByteArray::fromStdString(request.method);
    entry.path = path;
    entry.rawQuery = rawQuery(request);
    for (const auto &header : request.headers) {
        // Headers the server library adds for itself are not on the wire.
        if (header.first != "REMOTE_ADDR" && header.first != "REMOTE_PORT" && header.first != "LOCAL_ADDR" &&
            header.first != "LOCAL_PORT")
            entry.headers.append(
                {QByteArray::fromStdString(header.first), QByteArray::fromStdString(header.second)});
    }
    entry.body = QByteArray::fromStdString(request.body.substr(0, JournalBodyLimit));
    entry.https = https;
    const qint64 id = m_store.control.begin(entry);
    currentRequestId = id;

    if (request.has_param(HopItem)) {
        // A step of a redirect chain started by a rule: count down, then answer normally.
        const int remaining = QString::fromStdString(request.get_param_value(HopItem)).toInt();
        if (remaining > 0) {
            exchange.redirect(hopLocation(request, remaining - 1), 302);
            return;
        }
    }
    FaultRule rule;
    const bool hasRule = !request.has_param(HopItem) && m_store.control.takeRule(entry.method, path, &rule);
    if (hasRule && rule.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(rule.delayMs));
    if (hasRule && rule.redirects > 0) {
        exchange.redirect(hopLocation(request, rule.redirects - 1), 302);
    } else if (hasRule && rule.status) {
        answerWithRule(exchange, rule);
    } else {
        switch (m_router.route(exchange)) {
        case Router::Result::Handled:
            break;
        case Router::Result::NotFound:
            exchange.sendError(404, QStringLiteral("There is nothing at this address."));
            break;
        case Router::Result::MethodNotAllowed:
            exchange.sendError(405);
            break;
        }
    }
    if (!hasRule)
        return;
    // A rule's header replaces the resource's own header of that name.
    for (const auto &header : rule.headers)
        response.headers.erase(header.first.toStdString());
    for (const auto &header : rule.headers)
        response.set_header(header.first.constData(), header.second.toStdString());
    if (rule.cutAfterBytes != -1 || rule.chunkDelayMs > 0) {
        size_t cutAt = std::string::npos;
        if (rule.cutAfterBytes == -2)
            cutAt = response.body.size() / 2;
        else if (rule.cutAfterBytes >= 0)
            cutAt = size_t(rule.cutAfterBytes);
        streamBody(response, cutAt, size_t(qMax(0, rule.chunkBytes)), rule.chunkDelayMs, &m_store.control,
                   id);
    }
}

void StoreServer::answerWithRule(Exchange &exchange, const FaultRule &rule)
{
    // Defaults that mimic the store's own failures: a bare 404, an HTML page for everything else.
    if (rule.status == 404 && !rule.hasContentType && !rule.hasBody) {
        exchange.response.status = 404;
        return;
    }
    if (!rule.hasContentType && !rule.hasBody) {
        exchange.sendError(rule.status);
        return;
    }
    const std::string type =
        rule.hasContentType ? rule.contentType.toStdString() : "text/html; charset=utf-8";
    exchange.response.status = rule.status;
    if (!type.empty()) // an empty content type asks for a bare status answer
        exchange.response.set_content(rule.body.toStdString(), type);
}

void StoreServer::control(Exchange &exchange)
{
    const QString path = exchange.path();
    const QByteArray method = QByteArray::fromStdString(exchange.request.method);
    if (method == "GET" && path == QLatin1String("/__control/journal")) {
        exchange.sendJson(QJsonDocument(m_store.control.journal()));
        return;
    }
    if (method == "GET" && path == QLatin1String("/__control/settings")) {
        exchange.sendText(m_store.database.settings(exchange.param("customer")), "application/octet-stream");
        return;
    }
    if (method != "POST") {
        exchange.sendError(405);
        return;
    }
    if (path == QLatin1String("/__control/journal/clear")) {
        m_store.control.clearJournal();
    } else if (path == QLatin1String("/__control/faults/clear")) {
        m_store.control.clearRules();
    } else if (path == QLatin1String("/__control/faults/add")) {
        FaultRule rule;
        QString error;
        if (!FaultRule::fromJson(QJsonDocument::fromJson(exchange.body()).object(), &rule, &error)) {
            exchange.sendError(400, error);
            return;
        }
        m_store.control.addRule(rule);
    } else if (path == QLatin1String("/__control/sessions/expire") ||
               path == QLatin1String("/__control/sessions/renew")) {
        const QString id = exchange.param("document");
        if (!m_store.catalogue.document(id)) {
            exchange.sendError(404, QStringLiteral("No such document."));
            return;
        }
        m_store.setSessionExpired(id, path.endsWith(QLatin1String("expire")));
    } else {
        exchange.sendError(404);
        return;
    }
    exchange.sendText("OK");
}
