#pragma once

#include "catalogue.h"
#include "pdflibrary.h"
#include "storedatabase.h"
#include "testcontrol.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

QString reasonPhrase(int status);

// Everything the request handlers share: the documents, the customer data, the reading sessions and
// the test controls. The handlers run on the server's worker threads; each member guards itself.
struct StoreContext
{
    Catalogue catalogue;
    PdfLibrary pdfs;
    StoreDatabase database;
    TestControl control;
    quint16 httpsPort = 0;
    quint16 httpPort = 0;
    bool testControl = false;

    QString baseUrl() const; // https://localhost:PORT/
    QString documentUrl(const QString &id) const;
    QString orderUrl(const QString &number) const;
    // The catalogue document named by a document URL of this store (with or without trailing "/").
    const CatalogueDocument *documentForUrl(const QString &url) const;
    int pageCount(const CatalogueDocument &document);

    // A reading session ends on request (tests) and starts again when the reading page is loaded.
    bool isSessionExpired(const QString &id) const;
    void setSessionExpired(const QString &id, bool expired);

private:
    mutable std::mutex m_sessionMutex;
    QSet<QString> m_expiredSessions;
};

// One request as the handlers see it.
class Exchange
{
public:
    Exchange(StoreContext &store, const httplib::Request &request, httplib::Response &response, bool https);

    StoreContext &store;
    const httplib::Request &request;
    httplib::Response &response;
    const bool https;
    QStringList args; // captures of the route pattern

    QString path() const;
    bool hasParam(const char *name) const;
    QString param(const char *name) const; // query item or form field, decoded
    QByteArray header(const char *name) const;
    QByteArray body() const;
    QString fedAuthToken() const;
    QString customer() const; // empty when not logged in

    void sendJson(const QJsonDocument &json);
    void sendHtml(const QString &html, int status = 200);
    void sendText(const QByteArray &text, const char *contentType = "text/plain; charset=utf-8",
                  int status = 200);
    void sendBytes(const QByteArray &bytes, const char *contentType);
    // An error answer with a short HTML body.
    void sendError(int status, const QString &message = QString());
    void setHeader(const char *name, const QByteArray &value);
    void redirect(const QByteArray &location, int status = 303);
};

// Routes by method and a pattern on the decoded path. The capture groups reach the handler.
class Router
{
public:
    using Handler = std::function<void(Exchange &)>;
    enum class Result
    {
        Handled,
        NotFound,
        MethodNotAllowed
    };

    void add(const char *method, const QString &pattern, Handler handler);
    Result route(Exchange &exchange) const;

private:
    struct Route
    {
        QByteArray method;
        QRegularExpression pattern;
        Handler handler;
    };
    QList<Route> m_routes;
};
