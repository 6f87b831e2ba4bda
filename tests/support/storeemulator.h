#pragma once

// StoreEmulator starts the local store emulator (folvane-store) for one test and stops it again.
//
//     StoreEmulator store;
//     QVERIFY2(store.start(), qPrintable(store.errorString()));
//     QNetworkRequest request(store.documentUrl("portrait").toString() + "/page/sizes");
//     request.setSslConfiguration(store.sslConfiguration());
//
// The emulator listens on ephemeral loopback ports: https on store.httpsPort() (base URL
// https://localhost:PORT/, certificate for localhost and 127.0.0.1 signed by the CA in caFile()) and
// plain http on store.httpPort() (http://127.0.0.1:PORT/, same resources). Its data folder is a
// temporary folder that lives as long as this object; restart() keeps it, so bookmarks, cart marks,
// stored settings and logins survive.
//
// Sample documents (store/samples/catalogue.json; the same PDFs are in tests/fixtures/, described in
// tests/fixtures/README.md). Sizes are in points as displayed, i.e. after the page's /Rotate. Every
// page carries the text "Page N" (N = page number) in Helvetica 24 pt, baseline at x = 72, 72 pt below
// the top of the unrotated page.
//
// | id        | pages | page sizes (w x h), as displayed              | print | copy | order | denied |
// |-----------|-------|-----------------------------------------------|-------|------|-------|--------|
// | portrait  | 3     | 595 x 842 (A4)                                | yes   | yes  | yes   | 3      |
// | landscape | 2     | 842 x 595                                     | no    | yes  | yes   | -      |
// | rotated   | 2     | 1: 595 x 842; 2: 595 x 842 with /Rotate 90 -> 842 x 595 | yes | no | yes | - |
// | mixed     | 4     | 595 x 842, 612 x 792, 420 x 595, 1191 x 842   | yes   | yes  | no    | 2, 4   |
// | image     | 1     | 595 x 842; an 8 x 8 RGB image (Flate) drawn 200 x 200 pt with its top left at
// |           |       | (72, 100) from the page's top left: quadrants red | green / blue | white | all yes |
// | vector    | 1     | 595 x 842; filled black, filled blue rectangles, a red line    | all yes         |
// | long      | 40    | 612 x 792 (Letter)                            | yes   | yes  | yes   | -      |
// | many      | 200   | 420 x 595 (A5)                                | yes   | yes  | yes   | -      |
//
// Known text: "portrait" pages 1 and 3 carry "The quick brown fox" (Helvetica 12 pt, baseline 144 pt
// below the top, x = 72), page 2 "Nothing to find here". A document search for "fox" answers pages 1
// and 3 with the excerpt "Page 1 The quick brown <b>fox</b>" (and page 3's); a page search on page 1
// answers one rectangle of about Left 163.4, Top 135.4, Width 16.0, Height 11.1. "rotated" page 2
// carries "Turned text" on its unrotated page; its hit is a tall, narrow rectangle on the displayed page.
// Reading-page parameters: "portrait" has sessionStatusQueryPeriodInMinutes 1, the others 0;
// pagesCount, printAllowed, copyAllowed and orderAllowed follow the table; pageNumber is 1. A query
// item of the same name changes a parameter, the value "none" leaves it out:
// readingPageUrl("many") with the query "pagesCount=none" embeds a document without a page count.
// Orders (ORDER URL = orderUrl(number)): "1001" prints portrait pages 1-2 and rotated page 1 with
// customerHash "hash-1001"; "1002" copies mixed pages 2 and 4 with customerHash "hash-1002". A known
// customerHash grants the pages of its order for its operation even when they are denied to the plain
// customer; an unknown, non-empty customerHash is refused (every page denied, page resources 403).
//
// Resources: "/" catalogue page, "/read/ID" reading page (document object and order-desk buttons),
// "/pages/ID" page of single-page objects, "/login" (form; POST user=NAME sets the persistent FedAuth
// cookie), "/logout", "/cart", "/favorites", "/support", "/help/", the document URL and the document
// interface below it, "/orders/NUMBER/json", "/bookmarks/{list,add,delete}",
// "/cart/{list,add,item/delete}", "/settings/current", "/settings/update", "/win/manifest.ini".
// Bookmark, cart and settings resources answer 403 without a valid FedAuth cookie. Store pages
// answered over https carry "X-Folv-Synchronization: disallowed" before login and "allowed" after it,
// plus "X-Folv-Settings-Url" (https://localhost:PORT/settings/current) once the customer has stored
// settings. Faults: see StoreFault; a redirect chain adds the query item "folvHops" to its Locations.
// Recorded answers of the samples are in tests/fixtures/answers/.

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

class QProcess;
class QTemporaryDir;

// One request as it reached the emulator (control requests are not logged).
struct StoreRequest
{
    qint64 id = 0;                                // increasing in arrival order
    QByteArray method;                            // "GET", "POST", ...
    QString path;                                 // decoded path, e.g. "/documents/portrait/page/1/display"
    QString rawQuery;                             // the query exactly as sent, without "?"
    QList<QPair<QByteArray, QByteArray>> headers; // request headers, sorted by name
    QByteArray body;                              // request body (first 64 KiB)
    bool https = false;                           // arrived on the https port
    int status = 0;                               // HTTP status answered (0 when the connection was cut)
    qint64 startedMs = 0;                         // milliseconds since the emulator started: request read
    qint64 finishedMs = 0;                        // ... answer written (or connection cut)

    QUrlQuery query() const { return QUrlQuery(rawQuery); }
    bool hasQueryItem(const QString &name) const { return query().hasQueryItem(name); }
    QString queryItem(const QString &name) const { return query().queryItemValue(name, QUrl::FullyDecoded); }
    // Case-insensitive header lookup; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

// A fault or extra behaviour applied to requests whose path matches a regular expression (matched
// against the whole decoded path, e.g. "/documents/portrait/page/\\d+/display"). A rule applies to
// the next `times` matching requests (-1: until cleared); the first matching rule wins, in the order
// added. Redirect hops of a rule are not counted as new matches.
struct StoreFault
{
    QString pathPattern;
    QByteArray method;      // empty: any method
    int statusCode = 0;     // answer with this status instead (0: normal)
    QByteArray contentType; // for status answers; see defaults below
    QByteArray body;        // for status answers
    int delayMs = 0;        // wait before answering
    int redirects = 0;      // N: 302 chain of N steps, relative Location
    bool cut = false;       // close the connection in the middle of the body
    int cutAfterBytes = -1; // with cut: body bytes sent first (-1: half)
    int chunkBytes = 0;     // with chunkDelayMs: the body is sent in chunks of this size
    int chunkDelayMs = 0;   // pause before every chunk but the first
    QList<QPair<QByteArray, QByteArray>> extraHeaders; // added to the answer
    int times = -1;

    // Status answers: 404 has no Content-Type and no body; 500 (and every other status) is text/html
    // with a short HTML body, unless contentType or body are set (not null). A status of 200 with a
    // body replaces the resource's answer. An empty, non-null contentType sends no Content-Type.
    static StoreFault status(const QString &pathPattern, int code, int times = -1);
    static StoreFault delay(const QString &pathPattern, int ms, int times = -1);
    static StoreFault redirectChain(const QString &pathPattern, int steps, int times = -1);
    // Declares the full length but sends only half the body (or `afterBytes`), then closes.
    static StoreFault cutMidBody(const QString &pathPattern, int afterBytes = -1, int times = -1);
    // A slow store: the body goes out in chunks with a pause before each one but the first, so that
    // progress is visible and a transfer can be cancelled in the middle.
    static StoreFault slowBody(const QString &pathPattern, int chunkBytes, int chunkDelayMs, int times = -1);
    static StoreFault headers(const QString &pathPattern,
                              const QList<QPair<QByteArray, QByteArray>> &extraHeaders, int times = -1);
    // "cache-extension: no-save" (memory-only caching in the client).
    static StoreFault noSave(const QString &pathPattern);
    // "Cache-Control: public, max-age=3600" and a fixed "Last-Modified".
    static StoreFault cacheable(const QString &pathPattern);
    // "X-Folv-Synchronization: allowed|disallowed", and "X-Folv-Settings-Url" when settingsUrl is valid.
    static StoreFault synchronization(const QString &pathPattern, bool allowed,
                                      const QUrl &settingsUrl = QUrl(), int times = -1);
};

class StoreEmulator
{
public:
    // extraArguments are appended to the command line (e.g. {"--cert-mode", "wrong-host"}).
    explicit StoreEmulator(const QStringList &extraArguments = {}, const QString &root = QString());
    ~StoreEmulator();

    StoreEmulator(const StoreEmulator &) = delete;
    StoreEmulator &operator=(const StoreEmulator &) = delete;

    // Starts the emulator (new temporary data folder on the first start) and waits until it answers.
    bool start();
    void stop();
    // stop() and start() with the same data folder (certificates, bookmarks, cart, settings, logins kept).
    bool restart();
    bool isRunning() const;
    QString errorString() const;

    quint16 httpsPort() const;
    quint16 httpPort() const;
    QUrl baseUrl() const;                         // https://localhost:PORT/
    QUrl httpBaseUrl() const;                     // http://127.0.0.1:PORT/
    QUrl documentUrl(const QString &id) const;    // https://localhost:PORT/documents/ID
    QUrl readingPageUrl(const QString &id) const; // https://localhost:PORT/read/ID
    QUrl pagesPageUrl(const QString &id) const;   // https://localhost:PORT/pages/ID
    QUrl orderUrl(const QString &number) const;   // https://localhost:PORT/orders/NUMBER
    QString caFile() const;                       // <data>/ca.pem
    QString dataDir() const;
    static QString samplesDir(); // <source>/store/samples
    static QString executable(); // path of folvane-store
    // Runs another build of the emulator (an installed one) from the next start() on.
    void setProgram(const QString &path) { m_program = path; }

    // The emulator's CA, and the default configuration plus that CA, for plain QNetworkAccessManagers.
    QList<QSslCertificate> caCertificates() const;
    QSslConfiguration sslConfiguration() const;

    // Fault injection (all synchronous; false with errorString() on failure). These calls and the
    // journal reads below talk to the emulator over loopback and wait in a local event loop, so queued
    // signals of the test may be delivered meanwhile, as in QTRY_COMPARE.
    bool addFault(const StoreFault &fault);
    bool clearFaults();
    // The reading session of a document ends: session status and the document interface answer 403
    // until the reading page /read/ID is loaded again (or renewSession).
    bool expireSession(const QString &id);
    bool renewSession(const QString &id);

    // Logs a customer in and returns the persistent FedAuth cookie (domain localhost), ready for a
    // cookie jar. Invalid cookie on failure.
    QNetworkCookie login(const QString &customer);
    // The settings text stored for a customer by "/settings/update" (empty when none).
    QByteArray storedSettings(const QString &customer);

    // What reached the wire, in arrival order (control requests excluded).
    QList<StoreRequest> requestLog();
    // Only the requests whose decoded path matches the pattern (whole match) and, if given, the method.
    QList<StoreRequest> requests(const QString &pathPattern, const QByteArray &method = QByteArray());
    bool clearRequestLog();
    // Highest number of requests matching the pattern that were in progress at the same time.
    int maxConcurrent(const QString &pathPattern);

private:
    bool control(const QByteArray &method, const QString &path, const QByteArray &body = QByteArray(),
                 QByteArray *answer = nullptr);

    QStringList m_extraArguments;
    QString m_root;
    QString m_program = executable();
    std::unique_ptr<QTemporaryDir> m_dataDir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_httpsPort = 0;
    quint16 m_httpPort = 0;
    QString m_errorString;
};
