#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>

#include <mutex>

// A fault or extra behaviour for requests whose path matches a pattern. Rules come from the scenario
// file or from the control resource, which exists only when the emulator runs with --test-control.
struct FaultRule
{
    QRegularExpression path; // anchored: the whole decoded path must match
    QByteArray method;       // empty: any
    int status = 0;
    bool hasContentType = false;
    QByteArray contentType;
    bool hasBody = false;
    QByteArray body;
    int delayMs = 0;
    int redirects = 0;
    int cutAfterBytes = -1; // -1: no cut; -2: close after half the body; n >= 0: after n bytes
    int chunkBytes = 0;     // with chunkDelayMs: the body goes out in chunks of this size
    int chunkDelayMs = 0;   // pause before every chunk but the first
    QList<QPair<QByteArray, QByteArray>> headers;
    int times = -1;

    // Reads {"path", "method", "status", "contentType", "body", "delayMs", "redirects", "cutAfterBytes",
    // "chunkBytes", "chunkDelayMs", "headers": [[name, value], ...], "times"}. False with an error text for a
    // bad pattern or value.
    static bool fromJson(const QJsonObject &object, FaultRule *rule, QString *error);
};

struct LoggedRequest
{
    qint64 id = 0;
    QByteArray method;
    QString path;
    QByteArray rawQuery;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool https = false;
    int status = 0;
    qint64 startedMs = 0;
    qint64 finishedMs = 0;
};

// Fault rules and the journal of requests, shared by the server threads.
class TestControl
{
public:
    TestControl();

    bool loadScenario(const QString &path, QString *error);
    bool addRule(const FaultRule &rule);
    void clearRules();
    // The first rule that matches, with its use counted; false when none matches.
    bool takeRule(const QByteArray &method, const QString &path, FaultRule *rule);

    qint64 begin(LoggedRequest request); // returns the request's id
    void finish(qint64 id, int status);
    QJsonArray journal() const;
    void clearJournal();

private:
    mutable std::mutex m_mutex;
    QElapsedTimer m_clock;
    QList<FaultRule> m_rules;
    QList<LoggedRequest> m_journal;
    qint64 m_nextId = 1;
};
