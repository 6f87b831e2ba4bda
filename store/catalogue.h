#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The documents and orders the emulator serves. Loaded once at start from <root>/catalogue.json, or,
// when the root has no catalogue, made from every *.pdf directly in the root (id = file base name,
// everything allowed). Document ids are the only way from a request to a file: a request names an id,
// the catalogue names the file.
struct CatalogueDocument
{
    QString id;
    QString title;
    QString filePath; // absolute, checked to lie inside the root folder
    bool printAllowed = true;
    bool copyAllowed = true;
    bool orderAllowed = true;
    QList<int> deniedPages; // pages this customer may neither print nor copy
    double sessionPeriodMinutes = 0;
    int startPage = 1;
    bool noSave = false; // page answers carry "cache-extension: no-save"
};

struct CatalogueOrderItem
{
    QString documentId;
    QList<int> pages;
};

struct CatalogueOrder
{
    QString number;
    QString operation; // "print" or "copy"
    QString customerHash;
    QList<CatalogueOrderItem> items;
};

class Catalogue
{
public:
    bool load(const QString &rootDir, QString *error);

    const QList<CatalogueDocument> &documents() const { return m_documents; }
    const CatalogueDocument *document(const QString &id) const;
    const CatalogueOrder *order(const QString &number) const;
    const QList<CatalogueOrder> &orders() const { return m_orders; }
    // Pages of the document that the order with this customer hash covers; empty when the hash is
    // unknown or covers nothing of the document.
    QList<int> pagesGrantedBy(const QString &customerHash, const QString &documentId) const;
    bool isKnownCustomerHash(const QString &customerHash) const;

    QString latestVersion() const { return m_latestVersion; }

    // Ids are plain names: letters, digits, "-" and "_".
    static bool isValidId(const QString &id);

private:
    bool loadFile(const QString &rootDir, const QString &path, QString *error);
    bool loadFolder(const QString &rootDir, QString *error);

    QList<CatalogueDocument> m_documents;
    QList<CatalogueOrder> m_orders;
    QString m_latestVersion = QStringLiteral("2.4.4");
};
