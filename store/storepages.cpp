/*
 * Builds the store's HTML pages and registers their GET routes on the router. Each handler
 * assembles a body and passes it to page(), which wraps it in the shared layout with navigation
 * and the login state. sendPage() adds the synchronisation headers before sending. Most of the
 * data comes from the catalogue and the page counts of StoreContext, while the cart and favourites
 * read the customer's rows from the database. The reading page embeds the viewer object with its
 * parameters, which the query can override, and adds order-desk buttons that call page script with
 * script-literal arguments.
 */
#include "storepages.h"

#include "pagerange.h"
#include "storecontext.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QMap>

namespace StorePages {

namespace {

QString escaped(const QString &text)
{
    // Escapes <, >, & and quotes, so text can go inside element content and double-quoted
    // attributes.
    return text.toHtmlEscaped();
}

// A value as a script literal, escaped for use inside an HTML attribute.
QString scriptLiteral(const QJsonValue &value)
{
    // QJsonDocument serialises only arrays and objects, so the value is wrapped in a one-element
    // array and the brackets are cut off. For example, the list 1, 2, 4 serialises as [[1,2,4]]
    // and comes out as [1,2,4]. Quotes in a string then become &quot;, which the browser decodes
    // before running the handler.
    const QJsonArray wrapper{value};
    const QByteArray json = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2)).toHtmlEscaped();
}

QString flag(bool value)
{
    // The lowercase words the viewer parameters expect.
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString page(Exchange &exchange, const QString &title, const QString &body)
{
    // The customer name is escaped, but body is inserted as-is, so callers must escape what they
    // put in it. A multi-argument arg() replaces all markers in one pass, so a "%2" inside a title
    // is not substituted again; %1 fills both the title tag and the heading.
    const QString customer = exchange.customer();
    const QString account = customer.isEmpty()
                                ? QStringLiteral("<a id=\"login\" href=\"/login\">Log in</a>")
                                : QStringLiteral("Logged in as <b id=\"customer\">%1</b> &middot; "
                                                 "<a id=\"logout\" href=\"/logout\">Log out</a>")
                                      .arg(escaped(customer));
    return QStringLiteral(
               "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1 - Folvane store</title>"
               "<style>body{font-family:sans-serif;margin:1em 2em}nav a{margin-right:1em}"
               "button{margin:0.2em}</style></head>\n<body>\n<nav><a href=\"/\">Catalogue</a>"
               "<a href=\"/cart\">Cart</a><a href=\"/favorites\">Favourites</a>"
               "<a href=\"/support\">Support</a> %2</nav>\n<h1>%1</h1>\n%3</body></html>\n")
        .arg(escaped(title), account, body);
}

// Store pages tell the client whether the customer's settings follow it, and where to fetch them.
void addSynchronizationHeaders(Exchange &exchange)
{
    // Plain HTTP answers carry neither header.
    if (!exchange.https)
        return;
    const QString customer = exchange.customer();
    if (customer.isEmpty()) {
        exchange.setHeader("X-Folv-Synchronization", "disallowed");
        return;
    }
    exchange.setHeader("X-Folv-Synchronization", "allowed");
    // The settings URL is advertised only when stored settings text exists and is non-empty for
    // this customer.
    if (!exchange.store.database.settings(customer).isEmpty())
        exchange.setHeader("X-Folv-Settings-Url",
                           (exchange.store.baseUrl() + QLatin1String("settings/current")).toUtf8());
}

void sendPage(Exchange &exchange, const QString &title, const QString &body)
{
    // The headers go onto the response first, then the page is sent.
    addSynchronizationHeaders(exchange);
    exchange.sendHtml(page(exchange, title, body));
}

QString titleOf(Exchange &exchange, const QString &id)
{
    const CatalogueDocument *document = exchange.store.catalogue.document(id);
    // A cart or bookmark row whose id is no longer in the catalogue shows the raw id instead of a
    // title.
    return document ? document->title : id;
}

const CatalogueDocument *routeDocument(Exchange &exchange)
{
    // With no capture, value(0) gives an empty id, which finds no document. The 404 is sent here,
    // so callers only return on null.
    const CatalogueDocument *document = exchange.store.catalogue.document(exchange.args.value(0));
    if (!document)
        exchange.sendError(404, QStringLiteral("No such document."));
    return document;
}

void catalogue(Exchange &exchange)
{
    QString list = QStringLiteral("<ul id=\"documents\">\n");
    // Each entry links to the reading page and to the single-page view, with the page count from
    // StoreContext.
    for (const CatalogueDocument &document : exchange.store.catalogue.documents()) {
        list +=
            QStringLiteral(
                "<li><a href=\"/read/%1\">%2</a> (%3 pages) &middot; <a href=\"/pages/%1\">pages</a></li>\n")
                .arg(document.id, escaped(document.title),
                     QString::number(exchange.store.pageCount(document)));
    }
    list += QLatin1String("</ul>\n");
    sendPage(exchange, QStringLiteral("Catalogue"), list);
}

void reading(Exchange &exchange)
{
    const CatalogueDocument *document = routeDocument(exchange);
    if (!document)
        return;
    // Loading the reading page starts a new reading session.
    exchange.store.setSessionExpired(document->id, false);
    StoreContext &store = exchange.store;
    const QString url = store.documentUrl(document->id);
    const int count = store.pageCount(*document);
    QJsonArray allowedPages;
    // Pages 1 to count, without the denied ones: 4 pages with page 3 denied give [1,2,4].
    for (int number = 1; number <= count; ++number) {
        if (!document->deniedPages.contains(number))
            allowedPages.append(number);
    }
    // QMap keeps its keys sorted, so the param elements come out in alphabetical order of name.
    QMap<QString, QString> params{{QStringLiteral("pagesCount"), QString::number(count)},
                                  {QStringLiteral("printAllowed"), flag(document->printAllowed)},
                                  {QStringLiteral("copyAllowed"), flag(document->copyAllowed)},
                                  {QStringLiteral("orderAllowed"), flag(document->orderAllowed)},
                                  {QStringLiteral("pageNumber"), QString::number(document->startPage)},
                                  {QStringLiteral("sessionStatusQueryPeriodInMinutes"),
                                   QString::number(document->sessionPeriodMinutes)}};
    QString body =
        QStringLiteral("<object id=\"document\" type=\"application/x-folvane-document\" data=\"%1\" "
                       "width=\"100%\" height=\"640\">\n")
            .arg(escaped(url));
    // Tests of the viewer may change a parameter through the query, or leave it out with "none".
    for (const QString &name : params.keys()) {
        if (!exchange.hasParam(name.toLatin1().constData()))
            continue;
        const QString value = exchange.param(name.toLatin1().constData());
        if (value == QLatin1String("none"))
            params.remove(name);
        else
            params[name] = value;
    }
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        body += QStringLiteral("<param name=\"%1\" value=\"%2\">\n").arg(it.key(), escaped(it.value()));
    body += QLatin1String("</object>\n<p id=\"actions\">\n");
    // One object literal shared by the Print and Copy buttons, for example {url: "…", pages:
    // [1,2,4]}.
    const QString target =
        QStringLiteral("{url: %1, pages: %2}").arg(scriptLiteral(url), scriptLiteral(allowedPages));
    if (document->printAllowed)
        body += QStringLiteral("<button id=\"print\" onclick=\"FolvaneOrderDesk.print(%1)\">Print</button>\n")
                    .arg(target);
    if (document->copyAllowed)
        body +=
            QStringLiteral("<button id=\"copy\" onclick=\"FolvaneOrderDesk.copy(%1)\">Copy pages</button>\n")
                .arg(target);
    // The download button and link appear whatever the document's flags are.
    body += QStringLiteral(
                "<button id=\"download\" onclick=\"FolvaneOrderDesk.download({url: %1})\">Download</button>\n"
                "<a id=\"downloadLink\" href=\"/documents/%2?download=1\">Download the file</a>\n")
                .arg(scriptLiteral(url), document->id);
    for (const CatalogueOrder &order : store.catalogue.orders()) {
        // An order gets a button when any of its items names this document, and only if the
        // document allows ordering.
        bool covers = false;
        for (const CatalogueOrderItem &item : order.items)
            covers = covers || item.documentId == document->id;
        if (covers && document->orderAllowed)
            body +=
                QStringLiteral("<button class=\"order\" onclick=\"FolvaneOrderDesk.executeOrder(%1, %2)\">"
                               "Carry out order %3</button>\n")
                    .arg(scriptLiteral(order.number), scriptLiteral(store.orderUrl(order.number)),
                         escaped(order.number));
    }
    // The cart buttons call the viewer through a function of the page's script: inside an inline
    // handler the name "document" would be the viewer's object element of that id, not the document.
    body +=
        QLatin1String("<button id=\"cartAdd\" onclick=\"viewer().addToShoppingCartCurrentPage()\">"
                      "Add this page to the cart</button>\n"
                      "<button id=\"cartRemove\" onclick=\"viewer().removeFromShoppingCartCurrentPage()\">"
                      "Remove this page from the cart</button>\n</p>\n"
                      "<script>function viewer() { return document.getElementById('document'); }</script>\n");
    sendPage(exchange, document->title, body);
}

void singlePages(Exchange &exchange)
{
    const CatalogueDocument *document = routeDocument(exchange);
    if (!document)
        return;
    const int count = exchange.store.pageCount(*document);
    QString body;
    // At most 12 page objects, each pointing at its page's display address under the document URL;
    // a document with no pages gives an empty body.
    for (int number = 1; number <= qMin(count, 12); ++number) {
        body += QStringLiteral(
                    "<object type=\"application/x-folvane-page\" data=\"%1\" width=\"120\" height=\"170\">"
                    "</object>\n")
                    .arg(escaped(exchange.store.documentUrl(document->id) +
                                 QStringLiteral("/page/%1/display").arg(number)));
    }
    sendPage(exchange, document->title + QLatin1String(": pages"), body);
}

void cart(Exchange &exchange)
{
    const QString customer = exchange.customer();
    QString body;
    if (customer.isEmpty()) {
        body = QStringLiteral("<p>Log in to see your cart.</p>");
    } else {
        // The database sorts by document then page, and QMap keeps ids sorted, so documents and
        // their page lists come out in ascending order before PageRange::format turns each list
        // into text.
        QMap<QString, QList<int>> byDocument;
        for (const StoredCartItem &item : exchange.store.database.cart(customer))
            byDocument[item.documentId].append(item.page);
        body = QStringLiteral("<ul id=\"cart\">\n");
        for (auto it = byDocument.constBegin(); it != byDocument.constEnd(); ++it)
            body += QStringLiteral("<li><a href=\"/read/%1\">%2</a>: pages %3</li>\n")
                        .arg(it.key(), escaped(titleOf(exchange, it.key())), PageRange::format(it.value()));
        body += QLatin1String("</ul>\n");
    }
    sendPage(exchange, QStringLiteral("Shopping cart"), body);
}

void favorites(Exchange &exchange)
{
    const QString customer = exchange.customer();
    QString body;
    if (customer.isEmpty()) {
        body = QStringLiteral("<p>Log in to see your bookmarks.</p>");
    } else {
        body = QStringLiteral("<ul id=\"bookmarks\">\n");
        // Bookmarks of every document, ordered by document id and then page, with comments
        // escaped.
        for (const StoredBookmark &bookmark : exchange.store.database.bookmarks(customer))
            body += QStringLiteral("<li>%1, page %2: %3</li>\n")
                        .arg(escaped(titleOf(exchange, bookmark.documentId)), QString::number(bookmark.page),
                             escaped(bookmark.comment));
        body += QLatin1String("</ul>\n");
    }
    sendPage(exchange, QStringLiteral("Favourites"), body);
}

} // namespace

void addRoutes(Router &router)
{
    router.add("GET", QStringLiteral("/"), catalogue);
    // Ids are made of letters, digits, underscores and hyphens; the capture reaches the handler as
    // args[0].
    router.add("GET", QStringLiteral("/read/([A-Za-z0-9_-]+)"), reading);
    router.add("GET", QStringLiteral("/pages/([A-Za-z0-9_-]+)"), singlePages);
    router.add("GET", QStringLiteral("/cart"), cart);
    router.add("GET", QStringLiteral("/favorites"), favorites);
    // The form posts a field named user to /login.
    router.add("GET", QStringLiteral("/login"), [](Exchange &exchange) {
        sendPage(
            exchange, QStringLiteral("Log in"),
            QStringLiteral(
                "<form method=\"post\" action=\"/login\"><label>Customer name "
                "<input name=\"user\" id=\"user\"></label> <button type=\"submit\">Log in</button></form>"));
    });
    router.add("GET", QStringLiteral("/support"), [](Exchange &exchange) {
        sendPage(
            exchange, QStringLiteral("Support"),
            QStringLiteral("<p>This is the local store emulator. Write to the store's support desk.</p>"));
    });
    // Matches /help and anything below it. It calls page() directly, so help answers never carry
    // the synchronisation headers.
    router.add("GET", QStringLiteral("/help(/.*)?"), [](Exchange &exchange) {
        exchange.sendHtml(
            page(exchange, QStringLiteral("Help"),
                 QStringLiteral("<p>Open a document from the catalogue to read it page by page.</p>")));
    });
}

} // namespace StorePages
