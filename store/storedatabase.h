#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>

struct sqlite3;

struct StoredBookmark
{
    QString documentId;
    int page = 0;
    QString comment;
};

struct StoredCartItem
{
    QString documentId;
    int page = 0;
};

// What a real store keeps per customer: logins (FedAuth tokens), bookmarks and cart marks by
// document id (so they outlive the port a document URL was reached on), and the synchronised
// settings text. One SQLite file in the data folder, so it all survives a restart.
// Every statement binds its values; nothing from a request is pasted into SQL.
class StoreDatabase
{
public:
    StoreDatabase();
    ~StoreDatabase();

    bool open(const QString &path, QString *error);

    QString createSession(const QString &customer); // returns the new token
    QString customerForToken(const QString &token); // empty when unknown
    void deleteSession(const QString &token);

    QList<StoredBookmark> bookmarks(const QString &customer, const QString &documentId = QString());
    bool setBookmark(const QString &customer, const QString &documentId, int page, const QString &comment);
    bool removeBookmark(const QString &customer, const QString &documentId, int page);

    QList<StoredCartItem> cart(const QString &customer, const QString &documentId = QString());
    bool addToCart(const QString &customer, const QString &documentId, const QList<int> &pages);
    bool removeFromCart(const QString &customer, const QString &documentId, const QList<int> &pages);

    QByteArray settings(const QString &customer);
    bool setSettings(const QString &customer, const QByteArray &text);

private:
    bool exec(const char *sql, const QList<QByteArray> &values);

    std::mutex m_mutex;
    sqlite3 *m_db = nullptr;
};
