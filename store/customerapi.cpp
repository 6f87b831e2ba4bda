/*
 * Registers the customer's routes and handles each on an Exchange, keeping per-customer state in
 * the store's database. Login checks a name, creates a session token and sets it as the FedAuth
 * cookie; logout deletes the session and expires the cookie. Per-customer routes ask
 * exchange.customer() for the name and stop on an empty one. The helpers customer, documentParam
 * and pagesParam send any error answer themselves and report it through an empty, null or false
 * result, so a handler only has to return. Bookmarks, cart and settings are keyed by customer name
 * and catalogue document id; the manifest needs no login.
 */
#include "customerapi.h"

#include "pagerange.h"
#include "storecontext.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

namespace CustomerApi {

namespace {

// Settings texts are a few hundred bytes; anything far larger is not a settings text.
const int SettingsLimit = 64 * 1024;

// The customer of a request to a per-customer resource, or empty after answering 403.
QString customer(Exchange &exchange)
{
    // The caller must stop on an empty result, since the 403 has already been sent.
    const QString name = exchange.customer();
    if (name.isEmpty())
        exchange.sendError(403, QStringLiteral("Please log in."));
    return name;
}

// The catalogue document of a document URL parameter, or null after answering 400 or 404.
const CatalogueDocument *documentParam(Exchange &exchange, const char *name)
{
    if (!exchange.hasParam(name)) {
        exchange.sendError(400, QStringLiteral("%1 is missing.").arg(QLatin1String(name)));
        return nullptr;
    }
    // Only a missing parameter gives 400; a present value that maps to no catalogue document gives
    // 404.
    const CatalogueDocument *document = exchange.store.documentForUrl(exchange.param(name));
    if (!document)
        exchange.sendError(404, QStringLiteral("No such document."));
    return document;
}

// The pages of the "pageNumbers" parameter, or false after answering 400 or 404.
bool pagesParam(Exchange &exchange, const CatalogueDocument &document, QList<int> *pages)
{
    // The document's page count bounds the range, so a text naming a page past the end (404) is
    // told apart from one that does not parse (400).
    switch (PageRange::parse(exchange.param("pageNumbers"), exchange.store.pageCount(document), pages)) {
    case PageRange::Result::Ok:
        return true;
    case PageRange::Result::OutOfRange:
        exchange.sendError(404, QStringLiteral("pageNumbers names a page the document does not have."));
        return false;
    case PageRange::Result::Malformed:
        // Malformed breaks out to the shared 400 after the switch.
        break;
    }
    exchange.sendError(400, QStringLiteral("pageNumbers is not a page-range text."));
    return false;
}

void login(Exchange &exchange)
{
    // Anchored, 1 to 64 characters: the id characters plus "." and "@", so an e-mail address fits.
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z0-9._@-]{1,64}$"));
    const QString name = exchange.param("user");
    if (!validName.match(name).hasMatch()) {
        exchange.sendError(
            400, QStringLiteral("Enter a customer name of letters, digits, \".\", \"_\", \"@\" or \"-\"."));
        return;
    }
    // An empty token means the session could not be stored; the answer is 500 and no cookie is
    // set.
    const QString token = exchange.store.database.createSession(name);
    if (token.isEmpty()) {
        exchange.sendError(500, QStringLiteral("The login could not be stored."));
        return;
    }
    // The cookie lasts 30 days and its date is written in the HTTP date format; QLocale::c() keeps
    // day and month names English whatever the system locale.
    const QDateTime expires = QDateTime::currentDateTimeUtc().addDays(30);
    QByteArray cookie =
        "FedAuth=" + token.toLatin1() + "; Path=/; Expires=" +
        QLocale::c().toString(expires, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1() +
        "; HttpOnly";
    // Secure only over HTTPS, since a browser does not send a Secure cookie back over plain HTTP.
    if (exchange.https)
        cookie += "; Secure";
    exchange.setHeader("Set-Cookie", cookie);
    if (exchange.hasParam("json")) {
        // Used by the test helper, which needs the token itself.
        exchange.sendJson(
            QJsonDocument(QJsonObject{{QStringLiteral("customer"), name}, {QStringLiteral("token"), token}}));
        return;
    }
    // A form login without "json" gets the cookie and a redirect to the home page.
    exchange.redirect("/");
}

} // namespace

void addRoutes(Router &router)
{
    router.add("POST", QStringLiteral("/login"), login);
    // Deletes the server session only when the request carried a token, and in every case expires
    // the cookie with a date in the past before redirecting home.
    router.add("GET", QStringLiteral("/logout"), [](Exchange &exchange) {
        const QString token = exchange.fedAuthToken();
        if (!token.isEmpty())
            exchange.store.database.deleteSession(token);
        exchange.setHeader("Set-Cookie", "FedAuth=; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT");
        exchange.redirect("/");
    });

    // Lists the customer's bookmarks of one document as PageNumber and Comment objects; no
    // bookmarks give an empty array.
    router.add("GET", QStringLiteral("/bookmarks/list"), [](Exchange &exchange) {
        const QString name = customer(exchange);
        if (name.isEmpty())
            return;
        const CatalogueDocument *document = documentParam(exchange, "documentUrl");
        if (!document)
            return;
        QJsonArray answer;
        for (const StoredBookmark &bookmark : exchange.store.database.bookmarks(name, document->id))
            answer.append(QJsonObject{{QStringLiteral("PageNumber"), bookmark.page},
                                      {QStringLiteral("Comment"), bookmark.comment}});
        exchange.sendJson(QJsonDocument(answer));
    });
    // Shared by add and delete. documentParam runs only for a known customer, so a logged-out
    // request gets exactly one answer, the 403.
    const auto changeBookmark = [](Exchange &exchange, bool add) {
        const QString name = customer(exchange);
        const CatalogueDocument *document = name.isEmpty() ? nullptr : documentParam(exchange, "documentUrl");
        if (!document)
            return;
        bool ok = false;
        // Text that is not a whole number, such as "2a" or an empty value, leaves ok false; zero
        // and negative numbers are refused as well.
        const int page = exchange.param("pageNumber").toInt(&ok);
        if (!ok || page < 1) {
            exchange.sendError(400, QStringLiteral("pageNumber is not a page number."));
            return;
        }
        // A well-formed page past the document's end answers 404, not the 400 of an unreadable
        // number.
        if (page > exchange.store.pageCount(*document)) {
            exchange.sendError(404, QStringLiteral("No such page."));
            return;
        }
        // comment is read only when adding; removing goes by customer, document and page alone.
        const bool stored =
            add ? exchange.store.database.setBookmark(name, document->id, page, exchange.param("comment"))
                : exchange.store.database.removeBookmark(name, document->id, page);
        if (stored)
            exchange.sendText("OK");
        else
            exchange.sendError(500, QStringLiteral("The bookmark could not be stored."));
    };
    router.add("POST", QStringLiteral("/bookmarks/add"),
               [changeBookmark](Exchange &e) { changeBookmark(e, true); });
    router.add("POST", QStringLiteral("/bookmarks/delete"),
               [changeBookmark](Exchange &e) { changeBookmark(e, false); });

    // Answers [] for an empty cart, otherwise one object holding every cart page of this document:
    // pages 3 and 7 give [{"PageNumbers":[3,7]}].
    router.add("GET", QStringLiteral("/cart/list"), [](Exchange &exchange) {
        const QString name = customer(exchange);
        if (name.isEmpty())
            return;
        const CatalogueDocument *document = documentParam(exchange, "documentUrl");
        if (!document)
            return;
        QJsonArray pages;
        for (const StoredCartItem &item : exchange.store.database.cart(name, document->id))
            pages.append(item.page);
        QJsonArray answer;
        if (!pages.isEmpty())
            answer.append(QJsonObject{{QStringLiteral("PageNumbers"), pages}});
        exchange.sendJson(QJsonDocument(answer));
    });
    // Each route passes its document parameter name, "url" for add and "documentUrl" for delete;
    // the pages come from a page-range text and must all exist in the document.
    const auto changeCart = [](Exchange &exchange, const char *urlName, bool add) {
        const QString name = customer(exchange);
        const CatalogueDocument *document = name.isEmpty() ? nullptr : documentParam(exchange, urlName);
        QList<int> pages;
        if (!document || !pagesParam(exchange, *document, &pages))
            return;
        const bool stored = add ? exchange.store.database.addToCart(name, document->id, pages)
                                : exchange.store.database.removeFromCart(name, document->id, pages);
        if (stored)
            exchange.sendText("OK");
        else
            exchange.sendError(500, QStringLiteral("The cart could not be stored."));
    };
    router.add("POST", QStringLiteral("/cart/add"),
               [changeCart](Exchange &e) { changeCart(e, "url", true); });
    router.add("POST", QStringLiteral("/cart/item/delete"),
               [changeCart](Exchange &e) { changeCart(e, "documentUrl", false); });

    // Sends the stored settings text as is, with a JavaScript content type.
    router.add("GET", QStringLiteral("/settings/current"), [](Exchange &exchange) {
        const QString name = customer(exchange);
        if (!name.isEmpty())
            exchange.sendText(exchange.store.database.settings(name), "text/javascript; charset=utf-8");
    });
    router.add("POST", QStringLiteral("/settings/update"), [](Exchange &exchange) {
        const QString name = customer(exchange);
        if (name.isEmpty())
            return;
        const QByteArray text = exchange.body();
        // The limit is 64 KiB; a body of 65537 bytes or more is refused with 413 and nothing is
        // stored.
        if (text.size() > SettingsLimit) {
            exchange.sendError(413, QStringLiteral("The settings text is too long."));
            return;
        }
        if (exchange.store.database.setSettings(name, text))
            exchange.sendText("OK");
        else
            exchange.sendError(500, QStringLiteral("The settings could not be stored."));
    });

    // Needs no login; answers an INI text with CRLF line ends naming the catalogue's latest
    // version and a download URL built from the store's base URL and that version.
    router.add("GET", QStringLiteral("/win/manifest.ini"), [](Exchange &exchange) {
        const QString version = exchange.store.catalogue.latestVersion();
        const QString url = exchange.store.baseUrl() + QLatin1String("downloads/folvane-") + version;
        exchange.sendText(
            QStringLiteral("[LatestVersion]\r\nVersion=%1\r\nUrl=%2\r\n").arg(version, url).toUtf8());
    });
}

} // namespace CustomerApi
