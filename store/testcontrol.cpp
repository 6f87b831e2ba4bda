/*
 * Keeps the fault rules and the request journal that the emulator's server threads share, all
 * behind one mutex. Rules are parsed from JSON by FaultRule::fromJson, either in bulk from a
 * scenario file or singly through addRule. takeRule hands the first matching, still usable rule to
 * the caller and counts down its remaining uses. Each request is opened with begin, which stamps
 * an id and a start time from one clock, and closed with finish. journal() renders the whole list
 * as JSON.
 */
#include "testcontrol.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The journal is for tests and short demo runs; a long demo run keeps only the newest requests.
const int JournalLimit = 20000;

} // namespace

// Resets *rule first so that a rejected object leaves no fields of an earlier rule behind. The
// pattern is anchored, so "/a" matches the path "/a" but not "/a/b", and a missing or empty path
// is refused.
bool FaultRule::fromJson(const QJsonObject &object, FaultRule *rule, QString *error)
{
    *rule = FaultRule();
    const QString pattern = object.value(QLatin1String("path")).toString();
    rule->path = QRegularExpression(QRegularExpression::anchoredPattern(pattern));
    if (pattern.isEmpty() || !rule->path.isValid()) {
        *error = QStringLiteral("invalid path pattern \"%1\"").arg(pattern);
        return false;
    }
    // Upper-cased so that "get" in a scenario matches GET; an empty method leaves the rule open to
    // every method.
    rule->method = object.value(QLatin1String("method")).toString().toUpper().toLatin1();
    rule->status = object.value(QLatin1String("status")).toInt(0);
    // Zero means the rule sets no status of its own; any other value must be a three-digit HTTP
    // code from 100 to 599.
    if (rule->status != 0 && (rule->status < 100 || rule->status > 599)) {
        *error = QStringLiteral("invalid status %1").arg(rule->status);
        return false;
    }
    // Presence is recorded apart from the value, so an explicitly empty body or content type can
    // be told from an absent one.
    rule->hasContentType = object.contains(QLatin1String("contentType"));
    rule->contentType = object.value(QLatin1String("contentType")).toString().toUtf8();
    rule->hasBody = object.contains(QLatin1String("body"));
    rule->body = object.value(QLatin1String("body")).toString().toUtf8();
    // Out-of-range numbers are clamped rather than refused: a delayMs of 900000 becomes 600000,
    // and a cutAfterBytes of -5 becomes -2, the half-body cut.
    rule->delayMs = qBound(0, object.value(QLatin1String("delayMs")).toInt(0), 600000);
    rule->redirects = qBound(0, object.value(QLatin1String("redirects")).toInt(0), 100);
    rule->cutAfterBytes = qMax(-2, object.value(QLatin1String("cutAfterBytes")).toInt(-1));
    rule->chunkBytes = qMax(0, object.value(QLatin1String("chunkBytes")).toInt(0));
    rule->chunkDelayMs = qBound(0, object.value(QLatin1String("chunkDelayMs")).toInt(0), 60000);
    // Kept as written: the default -1, like any negative value, never runs out, and 0 makes
    // takeRule skip the rule.
    rule->times = object.value(QLatin1String("times")).toInt(-1);
    const QJsonArray headers = object.value(QLatin1String("headers")).toArray();
    for (const QJsonValue &header : headers) {
        const QJsonArray pair = header.toArray();
        const QByteArray name = pair.at(0).toString().toLatin1();
        const QByteArray value = pair.at(1).toString().toLatin1();
        // A header line must stay one line.
        if (pair.size() != 2 || name.isEmpty() || name.contains('\r') || name.contains('\n') ||
            name.contains(':') || value.contains('\r') || value.contains('\n')) {
            *error = QStringLiteral("invalid header in rule for \"%1\"").arg(pattern);
            return false;
        }
        rule->headers.append({name, value});
    }
    return true;
}

TestControl::TestControl()
{
    m_clock.start();
}

bool TestControl::loadScenario(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // Malformed JSON also yields a document that is not an object, so it gets the same error as a
    // top-level array.
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll());
    if (!json.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object").arg(path);
        return false;
    }
    // A missing "faults" key loads nothing. Rules are added as they parse, so an error midway
    // keeps the file's earlier rules in place.
    const QJsonArray faults = json.object().value(QLatin1String("faults")).toArray();
    for (const QJsonValue &value : faults) {
        FaultRule rule;
        if (!FaultRule::fromJson(value.toObject(), &rule, error))
            return false;
        addRule(rule);
    }
    return true;
}

// New rules go last, so an earlier rule for the same path wins in takeRule.
bool TestControl::addRule(const FaultRule &rule)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.append(rule);
    return true;
}

void TestControl::clearRules()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.clear();
}

bool TestControl::takeRule(const QByteArray &method, const QString &path, FaultRule *rule)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Rules are tried in the order they were added; a used-up rule or a method mismatch is skipped
    // before the expression runs.
    for (int i = 0; i < m_rules.size(); ++i) {
        FaultRule &candidate = m_rules[i];
        if (candidate.times == 0 || (!candidate.method.isEmpty() && candidate.method != method) ||
            !candidate.path.match(path).hasMatch())
            continue;
        // The count goes down on the stored rule under the lock, so two threads cannot both take
        // the last use. A rule with times 1 matches once, then stays in the list at 0.
        if (candidate.times > 0)
            --candidate.times;
        *rule = candidate;
        return true;
    }
    return false;
}

// Taken by value so that the id and start time are stamped on the copy that enters the journal.
qint64 TestControl::begin(LoggedRequest request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    request.id = m_nextId++;
    request.startedMs = m_clock.elapsed();
    // Past JournalLimit the oldest entry is dropped, so ids stay increasing but may no longer
    // start at 1.
    if (m_journal.size() >= JournalLimit)
        m_journal.removeFirst();
    m_journal.append(request);
    return request.id;
}

void TestControl::finish(qint64 id, int status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Searches from the newest entry; an id already dropped from the journal is ignored.
    for (int i = m_journal.size() - 1; i >= 0; --i) {
        if (m_journal.at(i).id == id) {
            if (m_journal.at(i).finishedMs > 0)
                return; // a cut connection was recorded first; the server's own report comes later
            m_journal[i].status = status;
            m_journal[i].finishedMs = m_clock.elapsed();
            return;
        }
    }
}

QJsonArray TestControl::journal() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonArray array;
    for (const LoggedRequest &request : m_journal) {
        QJsonArray headers;
        for (const auto &header : request.headers)
            headers.append(QJsonArray{QString::fromLatin1(header.first), QString::fromLatin1(header.second)});
        // Bodies go out as Base64 because they may be binary; headers become [name, value] pairs
        // like those in the rule format.
        array.append(QJsonObject{{QStringLiteral("id"), request.id},
                                 {QStringLiteral("method"), QString::fromLatin1(request.method)},
                                 {QStringLiteral("path"), request.path},
                                 {QStringLiteral("query"), QString::fromLatin1(request.rawQuery)},
                                 {QStringLiteral("headers"), headers},
                                 {QStringLiteral("body"), QString::fromLatin1(request.body.toBase64())},
                                 {QStringLiteral("https"), request.https},
                                 {QStringLiteral("status"), request.status},
                                 {QStringLiteral("startedMs"), request.startedMs},
                                 {QStringLiteral("finishedMs"), request.finishedMs}});
    }
    return array;
}

void TestControl::clearJournal()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_nextId is not reset, so ids after a clear continue from where they were.
    m_journal.clear();
}
