/*
 * Serves the reading side of a document: the whole PDF, single pages as one-page PDFs, page sizes,
 * text search, print and copy checks, and order details. Routes capture the document id, and for
 * page routes a page number, in their patterns. Each document handler first resolves these through
 * document() and page(), which send 404 or 403 themselves and return null or 0, so the handler
 * just stops. Print and copy rights come from allowedPages, which combines the document's own
 * flags and denied pages with pages granted by orders carrying the request's customerHash.
 */
#include "documentapi.h"

#include "pagerange.h"
#include "storecontext.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace DocumentApi {

namespace {

// The id capture uses the same characters as Catalogue::isValidId but no length limit; an id the
// catalogue cannot hold simply finds no document and gets 404.
const QString DocumentPrefix = QStringLiteral("/documents/([A-Za-z0-9_-]+)");
// At most nine digits, so the number fits in an int before page() checks its range; "0" still
// matches here and is refused there.
const QString PagePrefix = DocumentPrefix + QStringLiteral("/page/(\\d{1,9})");

enum class Operation
{
    Print,
    Copy
};

// The document of the route, or null after answering 404 (unknown) or 403 (reading session over).
const CatalogueDocument *document(Exchange &exchange)
{
    // args holds the route's captures; the first is the document id.
    const CatalogueDocument *found = exchange.store.catalogue.document(exchange.args.value(0));
    if (!found) {
        exchange.sendError(404, QStringLiteral("No such document."));
        return nullptr;
    }
    // Every route that goes through here refuses a document whose reading session has ended, not
    // only page views.
    if (exchange.store.isSessionExpired(found->id)) {
        exchange.sendError(403, QStringLiteral("The reading session has ended."));
        return nullptr;
    }
    return found;
}

// The page number of the route (second capture), or 0 after answering 404.
int page(Exchange &exchange, const CatalogueDocument &document)
{
    // The route allows digits only, so conversion succeeds; 0 and numbers past the last page fail
    // the range check.
    const int number = exchange.args.value(1).toInt();
    if (number < 1 || number > exchange.store.pageCount(document)) {
        exchange.sendError(404, QStringLiteral("No such page."));
        return 0;
    }
    return number;
}

// Called only from sendPage, so the whole-file download never carries the no-save header.
void markNoSave(Exchange &exchange, const CatalogueDocument &document)
{
    if (document.noSave)
        exchange.setHeader("cache-extension", "no-save");
}

// Pages the customer may print or copy. A non-empty customer hash must be one the store issued with an
// order; it adds the pages of that order for this operation. Sets *forged for an unknown hash.
QSet<int> allowedPages(StoreContext &store, const CatalogueDocument &document, Operation operation,
                       const QString &customerHash, bool *forged)
{
    *forged = !customerHash.isEmpty() && !store.catalogue.isKnownCustomerHash(customerHash);
    QSet<int> pages;
    // A hash the store never issued yields no pages at all, even those the document allows to
    // everyone.
    if (*forged)
        return pages;
    // The base set is every page from 1 to the count minus the denied pages, and only when the
    // document permits the operation: five pages with deniedPages [2,9] give {1,3,4,5}.
    const bool permitted = operation == Operation::Print ? document.printAllowed : document.copyAllowed;
    if (permitted) {
        const int count = store.pageCount(document);
        for (int number = 1; number <= count; ++number)
            pages.insert(number);
        for (int denied : document.deniedPages)
            pages.remove(denied);
    }
    // Orders only add pages, and only orders whose operation matches case-insensitively, so a
    // "Print" order grants printing but not copying and can grant back a denied page.
    if (!customerHash.isEmpty()) {
        const QString wanted =
            operation == Operation::Print ? QStringLiteral("print") : QStringLiteral("copy");
        for (const CatalogueOrder &order : store.catalogue.orders()) {
            if (order.customerHash != customerHash ||
                order.operation.compare(wanted, Qt::CaseInsensitive) != 0)
                continue;
            for (const CatalogueOrderItem &item : order.items) {
                if (item.documentId == document.id)
                    pages.unite(QSet<int>(item.pages.begin(), item.pages.end()));
            }
        }
    }
    return pages;
}

void sendPage(Exchange &exchange, const CatalogueDocument &document, int number)
{
    QString error;
    // An empty result is the failure signal, and error then holds the reason sent with the 500.
    const QByteArray pdf = exchange.store.pdfs.onePagePdf(document.filePath, number, &error);
    if (pdf.isEmpty()) {
        exchange.sendError(500, error);
        return;
    }
    // The no-save header is set before the answer goes out.
    markNoSave(exchange, document);
    exchange.sendBytes(pdf, "application/pdf");
}

void pageForOperation(Exchange &exchange, Operation operation)
{
    const CatalogueDocument *doc = document(exchange);
    // page() runs only for a known document; a 0 covers both failures, each already answered.
    const int number = doc ? page(exchange, *doc) : 0;
    if (!number)
        return;
    bool forged = false;
    // Without a customerHash parameter only the document's own permissions apply.
    const QSet<int> allowed =
        allowedPages(exchange.store, *doc, operation, exchange.param("customerHash"), &forged);
    if (!allowed.contains(number)) {
        exchange.sendError(403, QStringLiteral("This page may not be %1.")
                                    .arg(operation == Operation::Print ? QStringLiteral("printed")
                                                                       : QStringLiteral("copied")));
        return;
    }
    sendPage(exchange, *doc, number);
}

void access(Exchange &exchange, Operation operation)
{
    const CatalogueDocument *doc = document(exchange);
    if (!doc)
        return;
    // A missing pageNumbers is refused before parsing, with its own message.
    if (!exchange.hasParam("pageNumbers")) {
        exchange.sendError(400, QStringLiteral("pageNumbers is missing."));
        return;
    }
    QList<int> pages;
    switch (PageRange::parse(exchange.param("pageNumbers"), exchange.store.pageCount(*doc), &pages)) {
    case PageRange::Result::Malformed:
        exchange.sendError(400, QStringLiteral("pageNumbers is not a page-range text."));
        return;
    case PageRange::Result::OutOfRange:
        exchange.sendError(404, QStringLiteral("pageNumbers names a page the document does not have."));
        return;
    case PageRange::Result::Ok:
        break;
    }
    bool forged = false;
    const QSet<int> allowed =
        allowedPages(exchange.store, *doc, operation, exchange.param("customerHash"), &forged);
    QJsonArray status;
    // Allowed is true only when every requested page is allowed, and PageStatus is added only when
    // some page is refused: pages 1-3 with page 2 denied give Allowed false and a status entry for
    // each of the three.
    bool all = true;
    for (int number : pages) {
        // A forged hash is not reported on its own; it empties the allowed set, so every page
        // shows false.
        all = all && allowed.contains(number);
        status.append(QJsonObject{{QStringLiteral("Page"), number},
                                  {QStringLiteral("Access"), allowed.contains(number)}});
    }
    QJsonObject answer{{QStringLiteral("Allowed"), all}};
    if (!all)
        answer.insert(QStringLiteral("PageStatus"), status);
    exchange.sendJson(QJsonDocument(answer));
}

void search(Exchange &exchange, bool onePage)
{
    const CatalogueDocument *doc = document(exchange);
    // The whole-document search uses 1 only to pass the check below; page() is called only for a
    // one-page search.
    const int number = doc && onePage ? page(exchange, *doc) : 1;
    if (!doc || !number)
        return;
    if (!exchange.hasParam("query")) {
        exchange.sendError(400, QStringLiteral("query is missing."));
        return;
    }
    const QList<PdfHit> hits =
        exchange.store.pdfs.search(doc->filePath, exchange.param("query"), onePage ? number : 0);
    QJsonArray answer;
    for (const PdfHit &hit : hits) {
        // Whole-document answers give page and excerpt per hit; one-page answers give only
        // rectangles, flattened across all hits.
        if (!onePage) {
            answer.append(
                QJsonObject{{QStringLiteral("Page"), hit.page}, {QStringLiteral("Text"), hit.excerpt}});
            continue;
        }
        for (const QRectF &rect : hit.rects) {
            answer.append(QJsonObject{{QStringLiteral("Left"), rect.left()},
                                      {QStringLiteral("Top"), rect.top()},
                                      {QStringLiteral("Width"), rect.width()},
                                      {QStringLiteral("Height"), rect.height()}});
        }
    }
    exchange.sendJson(QJsonDocument(answer));
}

} // namespace

void addRoutes(Router &router)
{
    // The client appends "/session/status" without looking at a trailing "/", so accept "//" too.
    router.add("GET", DocumentPrefix + QStringLiteral("/+session/status"), [](Exchange &exchange) {
        // Answers OK exactly when the document exists and its session has not ended; otherwise
        // document() has already sent 404 or 403.
        if (document(exchange))
            exchange.sendText("OK");
    });
    // The optional trailing "/" lets both forms of the document URL fetch the whole file.
    router.add("GET", DocumentPrefix + QStringLiteral("/?"), [](Exchange &exchange) {
        const CatalogueDocument *doc = document(exchange);
        if (!doc)
            return;
        QString error;
        const QByteArray bytes = exchange.store.pdfs.file(doc->filePath, &error);
        if (bytes.isEmpty()) {
            exchange.sendError(500, error);
            return;
        }
        // The attachment name comes from the file on disk, so it can differ from the document id.
        if (exchange.hasParam("download")) {
            // Only the reading page's download link asks for an attachment.
            exchange.setHeader("Content-Disposition", "attachment; filename=\"" +
                                                          QFileInfo(doc->filePath).fileName().toUtf8() + '"');
        }
        exchange.sendBytes(bytes, "application/pdf");
    });
    router.add("GET", DocumentPrefix + QStringLiteral("/page/sizes"), [](Exchange &exchange) {
        const CatalogueDocument *doc = document(exchange);
        if (!doc)
            return;
        QJsonArray answer;
        // Listed in page order with 1-based page numbers, in the units the PDF helper reports.
        const QList<QSizeF> sizes = exchange.store.pdfs.pageSizes(doc->filePath);
        for (int i = 0; i < sizes.size(); ++i) {
            answer.append(QJsonObject{
                {QStringLiteral("Page"), i + 1},
                {QStringLiteral("Size"), QJsonObject{{QStringLiteral("Width"), sizes.at(i).width()},
                                                     {QStringLiteral("Height"), sizes.at(i).height()}}}});
        }
        exchange.sendJson(QJsonDocument(answer));
    });
    router.add("GET", PagePrefix + QStringLiteral("/display"), [](Exchange &exchange) {
        const CatalogueDocument *doc = document(exchange);
        const int number = doc ? page(exchange, *doc) : 0;
        if (number)
            sendPage(exchange, *doc, number);
    });
    // Statistics posts are only checked for a valid document and page and acknowledged; nothing is
    // recorded here.
    router.add("POST", PagePrefix + QStringLiteral("/display/statistics"), [](Exchange &exchange) {
        const CatalogueDocument *doc = document(exchange);
        if (doc && page(exchange, *doc))
            exchange.sendText("OK");
    });
    router.add("GET", PagePrefix + QStringLiteral("/search"),
               [](Exchange &exchange) { search(exchange, true); });
    router.add("GET", DocumentPrefix + QStringLiteral("/search"),
               [](Exchange &exchange) { search(exchange, false); });
    router.add("GET", PagePrefix + QStringLiteral("/print"),
               [](Exchange &exchange) { pageForOperation(exchange, Operation::Print); });
    router.add("GET", PagePrefix + QStringLiteral("/copy"),
               [](Exchange &exchange) { pageForOperation(exchange, Operation::Copy); });
    router.add("GET", DocumentPrefix + QStringLiteral("/access/print"),
               [](Exchange &exchange) { access(exchange, Operation::Print); });
    router.add("GET", DocumentPrefix + QStringLiteral("/access/copy"),
               [](Exchange &exchange) { access(exchange, Operation::Copy); });

    // Order details need no login and no session check; each item's document id is turned back
    // into the document URL, and its pages are sent as stored.
    router.add("GET", QStringLiteral("/orders/([A-Za-z0-9_-]+)/json"), [](Exchange &exchange) {
        const CatalogueOrder *order = exchange.store.catalogue.order(exchange.args.value(0));
        if (!order) {
            exchange.sendError(404, QStringLiteral("No such order."));
            return;
        }
        QJsonArray documents;
        for (const CatalogueOrderItem &item : order->items) {
            QJsonArray pages;
            for (int number : item.pages)
                pages.append(number);
            documents.append(QJsonObject{{QStringLiteral("url"), exchange.store.documentUrl(item.documentId)},
                                         {QStringLiteral("pages"), pages}});
        }
        exchange.sendJson(QJsonDocument(QJsonObject{{QStringLiteral("number"), order->number},
                                                    {QStringLiteral("operation"), order->operation},
                                                    {QStringLiteral("customerHash"), order->customerHash},
                                                    {QStringLiteral("documents"), documents}}));
    });
}

} // namespace DocumentApi
