/*
 * Builds the in-memory list of documents and orders from a root folder and answers lookups against
 * it. load empties both lists, resolves the root to its canonical path and then picks one source.
 * A catalogue.json in the root is parsed strictly, so any bad entry fails the whole load; without
 * it, every PDF directly in the root becomes a document, and unusable names are skipped. Lookups
 * by id, order number and customer hash are linear scans, and the pointers they return point into
 * lists that only load changes.
 */
#include "catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Keeps only JSON numbers with a positive integer value, in file order and with repeats; a value
// that is not an array gives an empty list, so [3, "4", 0, -1, 2.0] yields [3, 2].
QList<int> readPages(const QJsonValue &value)
{
    QList<int> pages;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &page : array) {
        if (page.isDouble() && page.toInt() > 0)
            pages.append(page.toInt());
    }
    return pages;
}

} // namespace

bool Catalogue::isValidId(const QString &id)
{
    // Anchored at both ends, so the whole id must be 1 to 100 of these characters; an empty id, or
    // one containing "/", "." or a space, fails. The expression is compiled once.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,100}$"));
    return pattern.match(id).hasMatch();
}

bool Catalogue::load(const QString &rootDir, QString *error)
{
    // Cleared first so that a second load keeps nothing from the first; m_latestVersion is not
    // reset here.
    m_documents.clear();
    m_orders.clear();
    // canonicalFilePath resolves links and ".." and is empty for a path that does not exist, which
    // the next check turns into an error.
    const QString root = QFileInfo(rootDir).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        *error = QStringLiteral("root folder %1 does not exist").arg(rootDir);
        return false;
    }
    const QString cataloguePath = QDir(root).filePath(QStringLiteral("catalogue.json"));
    // When present, catalogue.json takes over completely and the PDF files are reached only
    // through its entries.
    if (QFile::exists(cataloguePath))
        return loadFile(root, cataloguePath, error);
    return loadFolder(root, error);
}

bool Catalogue::loadFolder(const QString &root, QString *error)
{
    // Only regular files directly in the root, in name order, matching either spelling of the
    // extension.
    const QFileInfoList files =
        QDir(root).entryInfoList({QStringLiteral("*.pdf"), QStringLiteral("*.PDF")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        CatalogueDocument document;
        // completeBaseName drops only the last suffix, so "guide.v2.pdf" gives "guide.v2", which
        // the dot makes an invalid id, and the file is skipped.
        document.id = file.completeBaseName();
        // this-> is needed because the local variable hides the member function; of two files with
        // the same base name, the one that comes first in name order wins.
        if (!isValidId(document.id) || this->document(document.id))
            continue; // a name that cannot be an id is left out rather than mangled
        document.title = document.id;
        document.filePath = file.canonicalFilePath();
        m_documents.append(document);
    }
    // Also fails when PDFs exist but every one had an unusable or repeated name.
    if (m_documents.isEmpty()) {
        *error = QStringLiteral("no PDF files in %1").arg(root);
        return false;
    }
    return true;
}

bool Catalogue::loadFile(const QString &root, const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    // A parse failure leaves a null document, which is not an object; valid JSON whose top level
    // is an array fails here as well.
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!json.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return false;
    }
    const QJsonObject top = json.object();
    // Without the key the member keeps its current value; a present value that is not a string
    // gives an empty version.
    if (top.contains(QLatin1String("latestVersion")))
        m_latestVersion = top.value(QLatin1String("latestVersion")).toString();

    const QJsonArray documents = top.value(QLatin1String("documents")).toArray();
    for (const QJsonValue &value : documents) {
        const QJsonObject object = value.toObject();
        CatalogueDocument document;
        document.id = object.value(QLatin1String("id")).toString();
        // Unlike the folder case, a bad or repeated id fails the whole load at the first such
        // entry.
        if (!isValidId(document.id) || this->document(document.id)) {
            *error = QStringLiteral("invalid or repeated document id \"%1\"").arg(document.id);
            return false;
        }
        const QString fileName = object.value(QLatin1String("file")).toString();
        // A relative name is resolved against the root and an absolute one replaces it; the
        // canonical form resolves links and "..", and is empty for a missing file.
        const QString filePath = QFileInfo(QDir(root).filePath(fileName)).canonicalFilePath();
        // Comparing against root plus "/" rejects the root itself and a sibling whose name merely
        // starts with the root's, such as "/data/store2/x.pdf" for the root "/data/store".
        if (fileName.isEmpty() || filePath.isEmpty() || !filePath.startsWith(root + QLatin1Char('/'))) {
            *error = QStringLiteral("document \"%1\": file \"%2\" is missing or outside the root")
                         .arg(document.id, fileName);
            return false;
        }
        document.filePath = filePath;
        // A missing or mistyped key takes the default given here: title falls back to the id, the
        // three permissions to true, no session period, start page 1, saving allowed.
        document.title = object.value(QLatin1String("title")).toString(document.id);
        document.printAllowed = object.value(QLatin1String("print")).toBool(true);
        document.copyAllowed = object.value(QLatin1String("copy")).toBool(true);
        document.orderAllowed = object.value(QLatin1String("order")).toBool(true);
        document.deniedPages = readPages(object.value(QLatin1String("deniedPages")));
        document.sessionPeriodMinutes = object.value(QLatin1String("sessionPeriodMinutes")).toDouble(0);
        document.startPage = object.value(QLatin1String("startPage")).toInt(1);
        document.noSave = object.value(QLatin1String("noSave")).toBool(false);
        m_documents.append(document);
    }

    // Orders are read after all documents so that an item can name a document listed anywhere in
    // the file.
    const QJsonArray orders = top.value(QLatin1String("orders")).toArray();
    for (const QJsonValue &value : orders) {
        const QJsonObject object = value.toObject();
        CatalogueOrder order;
        order.number = object.value(QLatin1String("number")).toString();
        order.operation = object.value(QLatin1String("operation")).toString();
        order.customerHash = object.value(QLatin1String("customerHash")).toString();
        // Order numbers must be valid ids, but repeats are not checked; order() then finds the
        // first.
        if (!isValidId(order.number)) {
            *error = QStringLiteral("invalid order number \"%1\"").arg(order.number);
            return false;
        }
        const QJsonArray items = object.value(QLatin1String("documents")).toArray();
        for (const QJsonValue &itemValue : items) {
            const QJsonObject itemObject = itemValue.toObject();
            CatalogueOrderItem item;
            item.documentId = itemObject.value(QLatin1String("id")).toString();
            item.pages = readPages(itemObject.value(QLatin1String("pages")));
            // An item must name a loaded document; its page numbers are not checked against that
            // document.
            if (!document(item.documentId)) {
                *error = QStringLiteral("order %1 names unknown document \"%2\"")
                             .arg(order.number, item.documentId);
                return false;
            }
            order.items.append(item);
        }
        m_orders.append(order);
    }
    // With no documents any order item would already have failed above, so this catches a file
    // with no documents and only empty orders.
    if (m_documents.isEmpty()) {
        *error = QStringLiteral("%1 lists no documents").arg(path);
        return false;
    }
    return true;
}

// Linear scan by exact, case-sensitive id.
const CatalogueDocument *Catalogue::document(const QString &id) const
{
    for (const CatalogueDocument &document : m_documents) {
        if (document.id == id)
            return &document;
    }
    return nullptr;
}

const CatalogueOrder *Catalogue::order(const QString &number) const
{
    for (const CatalogueOrder &order : m_orders) {
        if (order.number == number)
            return &order;
    }
    return nullptr;
}

// Orders with an empty hash never match, so an empty argument is never reported as known.
bool Catalogue::isKnownCustomerHash(const QString &customerHash) const
{
    for (const CatalogueOrder &order : m_orders) {
        if (!order.customerHash.isEmpty() && order.customerHash == customerHash)
            return true;
    }
    return false;
}

// Collects the pages of every order with this hash, whatever its operation, in order and with
// repeats: two orders granting [1,2] and [2,5] of one document give [1,2,2,5].
QList<int> Catalogue::pagesGrantedBy(const QString &customerHash, const QString &documentId) const
{
    QList<int> pages;
    for (const CatalogueOrder &order : m_orders) {
        if (order.customerHash.isEmpty() || order.customerHash != customerHash)
            continue;
        for (const CatalogueOrderItem &item : order.items) {
            if (item.documentId == documentId)
                pages += item.pages;
        }
    }
    return pages;
}
