/*
 * Runs the store emulator as a child process on ports it picks itself, learns those ports from its
 * first line of output, and then drives it through plain-http control resources. Each control
 * call, login included, waits for its answer in a throwaway QNetworkAccessManager and a local
 * event loop. Fault rules go out as JSON, and the request journal comes back as JSON that is
 * parsed into StoreRequest values, which requests() filters and maxConcurrent() sweeps. A non-zero
 * m_httpPort is what lets control calls proceed; stop() zeroes it. The data folder is made once
 * per object and kept across restarts.
 */
#include "storeemulator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

// The start timeout is spent twice: once on waiting for the process to launch and once on waiting
// for its listening line, so a start can take up to twice this long. The control timeout caps each
// control round trip and each login.
const int StartTimeoutMs = 30000;
const int ControlTimeoutMs = 15000;

// Each header becomes a two-element JSON array [name, value], decoded as Latin-1, and the list
// order is kept. This is the same shape that requestLog() reads back from the journal.
QJsonArray headerArray(const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QJsonArray array;
    for (const auto &header : headers)
        array.append(QJsonArray{QString::fromLatin1(header.first), QString::fromLatin1(header.second)});
    return array;
}

} // namespace

// A linear scan that returns the first matching name when a header repeats. An absent header and a
// header with an empty value both give an empty array; hasHeader() tells the two apart.
QByteArray StoreRequest::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return QByteArray();
}

bool StoreRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Every factory sets the path, one behaviour and times, and leaves the other fields at their
// neutral defaults (0, or -1 for cutAfterBytes). addFault() sends those defaults as they are.
StoreFault StoreFault::status(const QString &pathPattern, int code, int times)
{
    StoreFault fault;
    fault.pathPattern = pathPattern;
    fault.statusCode = code;
    fault.times = times;
    return fault;
}

StoreFault StoreFault::delay(const QString &pathPattern, int ms, int times)
{
    StoreFault fault;
    fault.pathPattern = pathPattern;
    fault.delayMs = ms;
    fault.times = times;
    return fault;
}

StoreFault StoreFault::redirectChain(const QString &pathPattern, int steps, int times)
{
    StoreFault fault;
    fault.pathPattern = pathPattern;
    fault.redirects = steps;
    fault.times = times;
    return fault;
}

StoreFault StoreFault::cutMidBody(const QString &pathPattern, int afterBytes, int times)
{
    StoreFault fault;
    fault.pathPattern = pathPattern;
    fault.cut = true;
    fault.cutAfterBytes = afterBytes;
    fault.times = times;
    return fault;
}

StoreFault StoreFault::slowBody(const QString &pathPattern, int chunkBytes, int chunkDelayMs, int times)
{
    StoreFault fault;
    fault.pathPattern = pathPattern;
    fault.chunkBytes = chunkBytes;
    fault.chunkDelayMs = chunkDelayMs;
    fault.times = times;
    return fault;
}

StoreFault StoreFault::headers(const QString &pathPattern,
                               const QList<QPair<QByteArray, QByteArray>> &extraHeaders, int times)
{
    StoreFault fault;
    fault.pathPattern = pathPattern;
    fault.extraHeaders = extraHeaders;
    fault.times = times;
    return fault;
}

// With the default times of -1, this rule and cacheable() stay active until clearFaults().
StoreFault StoreFault::noSave(const QString &pathPattern)
{
    return headers(pathPattern, {{"cache-extension", "no-save"}});
}

StoreFault StoreFault::cacheable(const QString &pathPattern)
{
    return headers(pathPattern, {{"Cache-Control", "public, max-age=3600"},
                                 {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}});
}

// The default QUrl() is invalid, so without a settingsUrl only the synchronization header is
// added.
StoreFault StoreFault::synchronization(const QString &pathPattern, bool allowed, const QUrl &settingsUrl,
                                       int times)
{
    QList<QPair<QByteArray, QByteArray>> list{
        {"X-Folv-Synchronization", allowed ? QByteArray("allowed") : QByteArray("disallowed")}};
    if (settingsUrl.isValid())
        list.append({"X-Folv-Settings-Url", settingsUrl.toEncoded()});
    return headers(pathPattern, list, times);
}

// An empty root falls back to the sample documents folder.
StoreEmulator::StoreEmulator(const QStringList &extraArguments, const QString &root)
    : m_extraArguments(extraArguments), m_root(root.isEmpty() ? samplesDir() : root)
{
}

StoreEmulator::~StoreEmulator()
{
    stop();
}

// Both paths are fixed at build time by the FOLVANE_STORE_EXECUTABLE and FOLVANE_STORE_SAMPLES_DIR
// macros.
QString StoreEmulator::executable()
{
    return QStringLiteral(FOLVANE_STORE_EXECUTABLE);
}

QString StoreEmulator::samplesDir()
{
    return QStringLiteral(FOLVANE_STORE_SAMPLES_DIR);
}

bool StoreEmulator::start()
{
    // stop() first, so calling start() on a running emulator replaces its process instead of
    // leaking it.
    stop();
    m_errorString.clear();
    // The folder is created only when none exists yet, which is what lets restart() keep
    // certificates and stored data.
    if (!m_dataDir) {
        m_dataDir.reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/folvane-store-XXXXXX")));
        if (!m_dataDir->isValid()) {
            m_errorString = QStringLiteral("cannot create a temporary data folder");
            // Dropping the invalid folder lets the next start() try to create a new one.
            m_dataDir.reset();
            return false;
        }
    }
    m_process.reset(new QProcess);
    m_process->setProgram(m_program);
    // Port 0 lets the emulator choose free ports; the real ones arrive in its listening line.
    m_process->setArguments(QStringList{QStringLiteral("--root"), m_root, QStringLiteral("--data"), dataDir(),
                                        QStringLiteral("--https-port"), QStringLiteral("0"),
                                        QStringLiteral("--http-port"), QStringLiteral("0"),
                                        QStringLiteral("--test-control")} +
                            m_extraArguments);
    // stdin stays open as the emulator's lifeline: it exits when this process goes away.
    m_process->start(QIODevice::ReadWrite);
    if (!m_process->waitForStarted(StartTimeoutMs)) {
        m_errorString = QStringLiteral("cannot start %1: %2").arg(m_program, m_process->errorString());
        m_process.reset();
        return false;
    }
    // Waits until a whole line can be read, the process exits, or the deadline passes. The
    // remaining time is clamped to at least 1 ms so that every wait has a positive timeout.
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!m_process->canReadLine() && m_process->state() == QProcess::Running && !deadline.hasExpired())
        m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    // If no line arrived, readLine() gives an empty string, the pattern fails, and the error path
    // below reports it.
    const QString line = QString::fromLocal8Bit(m_process->readLine()).trimmed();
    static const QRegularExpression pattern(
        QStringLiteral("^folvane-store listening https=(\\d+) http=(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) {
        // Gives an emulator that is exiting a moment to finish, so that its stderr can go into the
        // message.
        m_process->waitForFinished(1000);
        m_errorString = QStringLiteral("the store emulator did not start: %1 %2")
                            .arg(line, QString::fromLocal8Bit(m_process->readAllStandardError()).trimmed());
        stop();
        return false;
    }
    // For example, the line "folvane-store listening https=50123 http=50124" gives httpsPort 50123
    // and httpPort 50124.
    m_httpsPort = quint16(match.captured(1).toUInt());
    m_httpPort = quint16(match.captured(2).toUInt());
    // The ports are bound before the line is written; one control round trip shows it serves.
    QByteArray answer;
    if (!control("GET", QStringLiteral("/__control/journal"), QByteArray(), &answer)) {
        // The control error is held in a local so that the message reported after stop() is the
        // one from the failed round trip.
        const QString error = m_errorString;
        stop();
        m_errorString = error;
        return false;
    }
    return true;
}

void StoreEmulator::stop()
{
    // Closing stdin is the signal for the emulator to exit. It gets 5 s to do so before it is
    // killed, and another 5 s to die.
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->closeWriteChannel();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
    }
    // Zeroed ports make later control calls fail at once with "not running" instead of trying a
    // stale port.
    m_httpsPort = 0;
    m_httpPort = 0;
}

bool StoreEmulator::restart()
{
    // start() reuses the existing m_dataDir, so the data folder survives the restart.
    stop();
    return start();
}

bool StoreEmulator::isRunning() const
{
    // This reflects only the process state, not whether the emulator still answers.
    return m_process && m_process->state() == QProcess::Running;
}

QString StoreEmulator::errorString() const
{
    return m_errorString;
}

quint16 StoreEmulator::httpsPort() const
{
    return m_httpsPort;
}

quint16 StoreEmulator::httpPort() const
{
    return m_httpPort;
}

QUrl StoreEmulator::baseUrl() const
{
    // The https base uses the name localhost, and the plain one uses the address 127.0.0.1. After
    // stop() both URLs carry port 0.
    return QUrl(QStringLiteral("https://localhost:%1/").arg(m_httpsPort));
}

QUrl StoreEmulator::httpBaseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_httpPort));
}

QUrl StoreEmulator::documentUrl(const QString &id) const
{
    return baseUrl().resolved(QUrl(QStringLiteral("documents/") + id));
}

QUrl StoreEmulator::readingPageUrl(const QString &id) const
{
    return baseUrl().resolved(QUrl(QStringLiteral("read/") + id));
}

QUrl StoreEmulator::pagesPageUrl(const QString &id) const
{
    return baseUrl().resolved(QUrl(QStringLiteral("pages/") + id));
}

QUrl StoreEmulator::orderUrl(const QString &number) const
{
    return baseUrl().resolved(QUrl(QStringLiteral("orders/") + number));
}

QString StoreEmulator::caFile() const
{
    return QDir(dataDir()).filePath(QStringLiteral("ca.pem"));
}

// Empty until the first successful folder creation, and so is the folder part of caFile().
QString StoreEmulator::dataDir() const
{
    return m_dataDir ? m_dataDir->path() : QString();
}

QList<QSslCertificate> StoreEmulator::caCertificates() const
{
    // FixedString keeps wildcard characters in the folder path from being read as a pattern.
    return QSslCertificate::fromPath(caFile(), QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

QSslConfiguration StoreEmulator::sslConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The emulator's CA is added to the default CAs rather than replacing them.
    configuration.setCaCertificates(configuration.caCertificates() + caCertificates());
    return configuration;
}

bool StoreEmulator::control(const QByteArray &method, const QString &path, const QByteArray &body,
                            QByteArray *answer)
{
    // Refuses at once when no emulator port is known, that is, before start() or after stop().
    if (!m_httpPort) {
        m_errorString = QStringLiteral("the store emulator is not running");
        return false;
    }
    // A fresh manager for each call shares no cookies, cache or connections with the client under
    // test.
    QNetworkAccessManager manager;
    QNetworkRequest request(httpBaseUrl().resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // Any method other than "POST" is sent as a GET, and the JSON content type is set even then.
    QNetworkReply *reply = method == "POST" ? manager.post(request, body) : manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop ends on the reply's finished signal or after the timeout. An unfinished reply means
    // the timeout fired; that is reported as "timeout" and the reply is aborted.
    QTimer::singleShot(ControlTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    if (!ok) {
        m_errorString =
            QStringLiteral("store control %1 failed: %2")
                .arg(path, reply->isFinished() ? reply->errorString() : QStringLiteral("timeout"));
        reply->abort();
    } else if (answer) {
        *answer = reply->readAll();
    }
    // The reply is deleted directly because the local manager is destroyed when the function
    // returns.
    delete reply;
    return ok;
}

bool StoreEmulator::addFault(const StoreFault &fault)
{
    // cutAfterBytes travels as -1 for no cut, -2 for a cut at half the body, and otherwise the
    // byte count. For example, cutMidBody(p) sends -2, and cutMidBody(p, 100) sends 100.
    QJsonObject rule{{QStringLiteral("path"), fault.pathPattern},
                     {QStringLiteral("status"), fault.statusCode},
                     {QStringLiteral("delayMs"), fault.delayMs},
                     {QStringLiteral("redirects"), fault.redirects},
                     {QStringLiteral("cutAfterBytes"),
                      fault.cut ? (fault.cutAfterBytes < 0 ? -2 : fault.cutAfterBytes) : -1},
                     {QStringLiteral("chunkBytes"), fault.chunkBytes},
                     {QStringLiteral("chunkDelayMs"), fault.chunkDelayMs},
                     {QStringLiteral("headers"), headerArray(fault.extraHeaders)},
                     {QStringLiteral("times"), fault.times}};
    if (!fault.method.isEmpty())
        rule.insert(QStringLiteral("method"), QString::fromLatin1(fault.method));
    // Optional fields are sent only when set. An empty but non-null contentType is still sent, as
    // "".
    if (!fault.contentType.isNull())
        rule.insert(QStringLiteral("contentType"), QString::fromLatin1(fault.contentType));
    if (!fault.body.isNull())
        rule.insert(QStringLiteral("body"), QString::fromUtf8(fault.body));
    return control("POST", QStringLiteral("/__control/faults/add"), QJsonDocument(rule).toJson());
}

bool StoreEmulator::clearFaults()
{
    return control("POST", QStringLiteral("/__control/faults/clear"));
}

bool StoreEmulator::expireSession(const QString &id)
{
    // The document id is percent-encoded because it travels as a query value.
    return control("POST", QStringLiteral("/__control/sessions/expire?document=") +
                               QString::fromLatin1(QUrl::toPercentEncoding(id)));
}

bool StoreEmulator::renewSession(const QString &id)
{
    return control("POST", QStringLiteral("/__control/sessions/renew?document=") +
                               QString::fromLatin1(QUrl::toPercentEncoding(id)));
}

// Logs in over plain http, but builds the cookie by hand for the https base: domain localhost,
// Secure, and an expiry 30 days ahead, which makes it persistent.
QNetworkCookie StoreEmulator::login(const QString &customer)
{
    QByteArray answer;
    const QByteArray form = "user=" + QUrl::toPercentEncoding(customer);
    if (!m_httpPort) {
        m_errorString = QStringLiteral("the store emulator is not running");
        return QNetworkCookie();
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(httpBaseUrl().resolved(QUrl(QStringLiteral("/login?json=1"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    QNetworkReply *reply = manager.post(request, form);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(ControlTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError)
        answer = reply->readAll();
    else
        m_errorString = QStringLiteral("login of %1 failed: %2").arg(customer, reply->errorString());
    // The reply is aborted and deleted on both paths; an answer was already read when the request
    // succeeded.
    reply->abort();
    delete reply;
    // A failed request or an answer without a "token" string leaves the token empty, and the
    // result is an invalid cookie.
    const QString token = QJsonDocument::fromJson(answer).object().value(QLatin1String("token")).toString();
    if (token.isEmpty())
        return QNetworkCookie();
    QNetworkCookie cookie("FedAuth", token.toLatin1());
    cookie.setDomain(QStringLiteral("localhost"));
    cookie.setPath(QStringLiteral("/"));
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    cookie.setSecure(true);
    cookie.setHttpOnly(true);
    return cookie;
}

QByteArray StoreEmulator::storedSettings(const QString &customer)
{
    QByteArray answer;
    // A failed control call is ignored here. It returns empty just like "no settings", and only
    // errorString() tells the two apart.
    control("GET",
            QStringLiteral("/__control/settings?customer=") +
                QString::fromLatin1(QUrl::toPercentEncoding(customer)),
            QByteArray(), &answer);
    return answer;
}

QList<StoreRequest> StoreEmulator::requestLog()
{
    QList<StoreRequest> log;
    QByteArray answer;
    // A journal that cannot be fetched gives an empty list, which looks the same as no requests.
    if (!control("GET", QStringLiteral("/__control/journal"), QByteArray(), &answer))
        return log;
    const QJsonArray entries = QJsonDocument::fromJson(answer).array();
    for (const QJsonValue &value : entries) {
        const QJsonObject object = value.toObject();
        StoreRequest request;
        request.id = qint64(object.value(QLatin1String("id")).toDouble());
        request.method = object.value(QLatin1String("method")).toString().toLatin1();
        request.path = object.value(QLatin1String("path")).toString();
        request.rawQuery = object.value(QLatin1String("query")).toString();
        for (const QJsonValue &header : object.value(QLatin1String("headers")).toArray()) {
            const QJsonArray pair = header.toArray();
            request.headers.append({pair.at(0).toString().toLatin1(), pair.at(1).toString().toLatin1()});
        }
        // The journal carries bodies as base64, so binary bodies come back unchanged.
        request.body = QByteArray::fromBase64(object.value(QLatin1String("body")).toString().toLatin1());
        request.https = object.value(QLatin1String("https")).toBool();
        request.status = object.value(QLatin1String("status")).toInt();
        request.startedMs = qint64(object.value(QLatin1String("startedMs")).toDouble());
        request.finishedMs = qint64(object.value(QLatin1String("finishedMs")).toDouble());
        log.append(request);
    }
    return log;
}

QList<StoreRequest> StoreEmulator::requests(const QString &pathPattern, const QByteArray &method)
{
    // The whole path must match, so "/documents/portrait" does not match
    // "/documents/portrait/page/1". Every call fetches the journal anew.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(pathPattern));
    QList<StoreRequest> matching;
    for (const StoreRequest &request : requestLog()) {
        // The method comparison is exact and case-sensitive.
        if (pattern.match(request.path).hasMatch() && (method.isEmpty() || request.method == method))
            matching.append(request);
    }
    return matching;
}

bool StoreEmulator::clearRequestLog()
{
    return control("POST", QStringLiteral("/__control/journal/clear"));
}

int StoreEmulator::maxConcurrent(const QString &pathPattern)
{
    // +1 at the start, -1 at the end; at equal times the end goes first, so a request that starts in
    // the millisecond another ended does not count as overlapping. A request still running has no end.
    QList<QPair<qint64, int>> events;
    for (const StoreRequest &request : requests(pathPattern)) {
        events.append({request.startedMs, +1});
        if (request.finishedMs > 0)
            events.append({request.finishedMs, -1});
    }
    // Pairs sort by time and then by value, so -1 comes before +1 at equal times. For example, A
    // 10–20, B 20–30 and C 15–25 give running counts 1, 2, 1, 2, 1, 0, so the highest is 2.
    std::sort(events.begin(), events.end());
    int current = 0;
    int highest = 0;
    for (const auto &event : events) {
        current += event.second;
        highest = qMax(highest, current);
    }
    return highest;
}
