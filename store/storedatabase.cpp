/*
 * Keeps logins, bookmarks, cart marks and settings text for each customer in one SQLite file. Each
 * public method takes m_mutex, so calls from several worker threads reach the single connection
 * one at a time. The methods go through exec() or run(), which prepare a statement, bind every
 * value as text and pass result rows to a callback. open() must succeed before anything else,
 * because run() returns false while the connection is null.
 */
#include "storedatabase.h"

#include <QFile>

#include <openssl/rand.h>
#include <sqlite3.h>

namespace {

// Binds the values as text, in order, and runs the statement; rows go to the callback.
template <typename RowFunction>
bool run(sqlite3 *db, const char *sql, const QList<QByteArray> &values, RowFunction row)
{
    // Each call prepares its statement afresh and finalizes it before returning, so no statement
    // outlives the call.
    sqlite3_stmt *statement = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return false;
    // Parameters are numbered from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so the
    // temporary QByteArrays of the caller may go away. Integers such as page numbers also arrive
    // as text, and SQLite stores them as integers in INTEGER columns.
    for (int i = 0; i < values.size(); ++i)
        sqlite3_bind_text(statement, i + 1, values.at(i).constData(), values.at(i).size(), SQLITE_TRANSIENT);
    int status;
    // Rows already handed to the callback stay delivered even if a later step fails.
    while ((status = sqlite3_step(statement)) == SQLITE_ROW)
        row(statement);
    sqlite3_finalize(statement);
    // True only when stepping ended cleanly, so a busy or failed step counts as failure even after
    // some rows were delivered.
    return status == SQLITE_DONE;
}

// Reads any column, text included, as raw bytes; a NULL value gives an empty array.
QByteArray columnBytes(sqlite3_stmt *statement, int column)
{
    return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                      sqlite3_column_bytes(statement, column));
}

QString columnText(sqlite3_stmt *statement, int column)
{
    // Stored text is UTF-8, because every bound value comes from toUtf8().
    return QString::fromUtf8(columnBytes(statement, column));
}

} // namespace

StoreDatabase::StoreDatabase() = default;

StoreDatabase::~StoreDatabase()
{
    // Closing a null handle, when open() was never called, does nothing.
    sqlite3_close(m_db);
}

bool StoreDatabase::open(const QString &path, QString *error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (sqlite3_open(QFile::encodeName(path).constData(), &m_db) != SQLITE_OK) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    }
    // A second connection holding the file locks makes statements wait up to 5 seconds before
    // failing as busy.
    sqlite3_busy_timeout(m_db, 5000);
    // Version 2 keys bookmarks and cart marks by document id; the first emulator builds keyed them by
    // URL, which changes with the port. Those few tables of test data are dropped, not converted.
    const char *schema =
        "CREATE TABLE IF NOT EXISTS sessions (token TEXT PRIMARY KEY, customer TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS settings (customer TEXT PRIMARY KEY, text BLOB);";
    const char *version2 =
        "DROP TABLE IF EXISTS bookmarks; DROP TABLE IF EXISTS cart;"
        "CREATE TABLE bookmarks (customer TEXT, document_id TEXT, page INTEGER, comment TEXT,"
        " PRIMARY KEY (customer, document_id, page));"
        "CREATE TABLE cart (customer TEXT, document_id TEXT, page INTEGER,"
        " PRIMARY KEY (customer, document_id, page));"
        "PRAGMA user_version = 2;";
    int version = 0;
    run(m_db, "PRAGMA user_version", {}, [&](sqlite3_stmt *s) { version = sqlite3_column_int(s, 0); });
    char *message = nullptr;
    // sqlite3_exec runs every semicolon-separated statement of the script. The version 2 script
    // runs only below version 2, and it sets user_version, so it runs once per file. Either
    // failure leaves its message in the same buffer, which is freed after it is copied into the
    // error.
    if (sqlite3_exec(m_db, schema, nullptr, nullptr, &message) != SQLITE_OK ||
        (version < 2 && sqlite3_exec(m_db, version2, nullptr, nullptr, &message) != SQLITE_OK)) {
        *error = QStringLiteral("cannot prepare %1: %2").arg(path, QString::fromUtf8(message));
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Takes no lock: every caller already holds m_mutex.
bool StoreDatabase::exec(const char *sql, const QList<QByteArray> &values)
{
    return run(m_db, sql, values, [](sqlite3_stmt *) {});
}

QString StoreDatabase::createSession(const QString &customer)
{
    // 24 random bytes become a 48-character hex token.
    unsigned char random[24];
    if (RAND_bytes(random, sizeof random) != 1)
        return QString();
    const QString token =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex());
    std::lock_guard<std::mutex> lock(m_mutex);
    // A failed insert, such as a token that already exists under the primary key, gives an empty
    // token, the same answer as a failed random source.
    if (!exec("INSERT INTO sessions (token, customer) VALUES (?, ?)", {token.toUtf8(), customer.toUtf8()}))
        return QString();
    return token;
}

QString StoreDatabase::customerForToken(const QString &token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QString customer;
    // The token is the primary key, so at most one row sets the customer; no row leaves it empty.
    run(m_db, "SELECT customer FROM sessions WHERE token = ?", {token.toUtf8()},
        [&](sqlite3_stmt *s) { customer = columnText(s, 0); });
    return customer;
}

void StoreDatabase::deleteSession(const QString &token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    exec("DELETE FROM sessions WHERE token = ?", {token.toUtf8()});
}

QList<StoredBookmark> StoreDatabase::bookmarks(const QString &customer, const QString &documentId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<StoredBookmark> result;
    const auto row = [&](sqlite3_stmt *s) {
        result.append({columnText(s, 0), sqlite3_column_int(s, 1), columnText(s, 2)});
    };
    // A null id lists every document of the customer. An empty but non-null id is bound as-is and
    // matches only rows whose document_id is empty.
    if (documentId.isNull())
        run(m_db,
            "SELECT document_id, page, comment FROM bookmarks WHERE customer = ? ORDER BY document_id, "
            "page",
            {customer.toUtf8()}, row);
    else
        run(m_db,
            "SELECT document_id, page, comment FROM bookmarks WHERE customer = ? AND document_id = ? ORDER "
            "BY page",
            {customer.toUtf8(), documentId.toUtf8()}, row);
    return result;
}

bool StoreDatabase::setBookmark(const QString &customer, const QString &documentId, int page,
                                const QString &comment)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The key (customer, document_id, page) makes this replace the comment of an existing bookmark
    // on that page rather than add a second one.
    return exec("INSERT OR REPLACE INTO bookmarks (customer, document_id, page, comment) VALUES (?, ?, ?, ?)",
                {customer.toUtf8(), documentId.toUtf8(), QByteArray::number(page), comment.toUtf8()});
}

bool StoreDatabase::removeBookmark(const QString &customer, const QString &documentId, int page)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Removing a bookmark that does not exist still succeeds.
    return exec("DELETE FROM bookmarks WHERE customer = ? AND document_id = ? AND page = ?",
                {customer.toUtf8(), documentId.toUtf8(), QByteArray::number(page)});
}

QList<StoredCartItem> StoreDatabase::cart(const QString &customer, const QString &documentId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<StoredCartItem> result;
    const auto row = [&](sqlite3_stmt *s) { result.append({columnText(s, 0), sqlite3_column_int(s, 1)}); };
    // Same null versus empty rule as bookmarks(). Both queries sort by page, so each document's
    // pages arrive in ascending order.
    if (documentId.isNull())
        run(m_db, "SELECT document_id, page FROM cart WHERE customer = ? ORDER BY document_id, page",
            {customer.toUtf8()}, row);
    else
        run(m_db, "SELECT document_id, page FROM cart WHERE customer = ? AND document_id = ? ORDER BY page",
            {customer.toUtf8(), documentId.toUtf8()}, row);
    return result;
}

bool StoreDatabase::addToCart(const QString &customer, const QString &documentId, const QList<int> &pages)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    bool ok = true;
    // exec() is evaluated before the && so every page is tried after a failure. The result is
    // false if any insert failed, and true for an empty list. INSERT OR IGNORE turns a page
    // already in the cart into a successful no-op.
    for (int page : pages)
        ok = exec("INSERT OR IGNORE INTO cart (customer, document_id, page) VALUES (?, ?, ?)",
                  {customer.toUtf8(), documentId.toUtf8(), QByteArray::number(page)}) &&
             ok;
    return ok;
}

bool StoreDatabase::removeFromCart(const QString &customer, const QString &documentId,
                                   const QList<int> &pages)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    bool ok = true;
    // Each page is deleted even after an earlier failure. Pages not in the cart still count as
    // success.
    for (int page : pages)
        ok = exec("DELETE FROM cart WHERE customer = ? AND document_id = ? AND page = ?",
                  {customer.toUtf8(), documentId.toUtf8(), QByteArray::number(page)}) &&
             ok;
    return ok;
}

QByteArray StoreDatabase::settings(const QString &customer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Empty when the customer has no row or the stored text is empty; callers cannot tell the two
    // apart.
    QByteArray text;
    run(m_db, "SELECT text FROM settings WHERE customer = ?", {customer.toUtf8()},
        [&](sqlite3_stmt *s) { text = columnBytes(s, 0); });
    return text;
}

bool StoreDatabase::setSettings(const QString &customer, const QByteArray &text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces the whole text of that customer in one statement.
    return exec("INSERT OR REPLACE INTO settings (customer, text) VALUES (?, ?)", {customer.toUtf8(), text});
}
