/*
 * Tests NetworkReplyEx, a reply that follows redirections itself over a QNetworkAccessManager set
 * to manual redirects, against a loopback HTTP server. waitFor waits for finished and collects
 * what a user of the reply sees, and chain sets up redirection paths on the server. The tests
 * check how chains of different lengths and styles end, that errors and the headers of failed
 * answers are passed on, what happens with a parent that is not a manager, that progress hides
 * redirection answers, and that abort() ends the reply.
 */
#include "loopbackhttpserver.h"

#include "network/networkreplyex.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Every field keeps its default if the reply never finishes, so a timeout fails the finishedCount
// check first.
struct Outcome
{
    int finishedCount = 0;
    int errorCount = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    int status = 0;
    QByteArray body;
};

// Waits for the reply to finish and collects what its user sees.
Outcome waitFor(QNetworkReply *reply)
{
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QSignalSpy errors(reply, &QNetworkReply::errorOccurred);
    Outcome outcome;
    if (!finished.wait(10000))
        return outcome;
    // Pending events are delivered before counting, so a second finished or a late errorOccurred
    // would still show up in the counts.
    QCoreApplication::processEvents();
    outcome.finishedCount = finished.count();
    outcome.errorCount = errors.count();
    outcome.error = reply->error();
    outcome.errorText = reply->errorString();
    outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    outcome.body = reply->readAll();
    return outcome;
}

} // namespace

class TestNetworkReplyEx : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void redirections_data();
    void redirections();
    void errorsArePassedOn_data();
    void errorsArePassedOn();
    void undefinedManagerStillFinishes();
    void progressOfRedirectionsIsHidden();
    void abortEndsTheReply();

private:
    QString chain(const QString &name, int steps, const QString &style);

    LoopbackHttpServer m_server;
    QNetworkAccessManager m_manager;
};

void TestNetworkReplyEx::initTestCase()
{
    QVERIFY(m_server.isListening());
    // With manual redirection the inner manager hands every 3xx answer back unfollowed, leaving
    // NetworkReplyEx to follow it or stop.
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_server.setAnswer("/final", {200, {{"X-Final", "yes"}}, "final body", -1});
    // The path redirects to itself; the errorsArePassedOn row for it expects a delivered 302 with
    // no error.
    m_server.setRedirect("/self", "/self");
    m_server.setAnswer("/missing", {404, {{"X-Reason", "gone"}}, "no such page", -1});
    m_server.setRedirect("/to-missing", "/missing");
}

// Builds a chain of `steps` redirections that ends at /final and returns its first path.
QString TestNetworkReplyEx::chain(const QString &name, int steps, const QString &style)
{
    // Each chain lives under its own name, here the data tag, so the rows of the data table do not
    // overwrite each other's paths.
    const QString dir = QStringLiteral("/%1/deep/").arg(name);
    for (int step = 1; step <= steps; ++step) {
        // For name x and 3 steps in relative style, x/deep/1 leads to 2, 2 leads to 3, and 3 leads
        // to /final; in path style the targets are /x/deep/2 and /x/deep/3, and absolute style
        // encodes each target as a full server URL.
        QByteArray next = step == steps ? QByteArray("/final") : (dir + QString::number(step + 1)).toLatin1();
        if (style == "relative" && step < steps)
            next = QByteArray::number(step + 1);
        else if (style == "absolute")
            next = m_server.url(QString::fromLatin1(next)).toEncoded();
        m_server.setRedirect(dir + QString::number(step), next);
    }
    // With zero steps no redirect is set up and the request goes straight to /final.
    return steps == 0 ? QStringLiteral("/final") : dir + QStringLiteral("1");
}

void TestNetworkReplyEx::redirections_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("tooMany");

    QTest::newRow("no redirection") << 0 << "path" << false;
    QTest::newRow("four redirections") << 4 << "path" << false;
    QTest::newRow("relative paths") << 3 << "relative" << false;
    QTest::newRow("absolute URLs") << 2 << "absolute" << false;
    QTest::newRow("five redirections") << 5 << "path" << true;
    QTest::newRow("seven redirections") << 7 << "relative" << true;
}

void TestNetworkReplyEx::redirections()
{
    QFETCH(int, steps);
    QFETCH(QString, style);
    QFETCH(bool, tooMany);

    const QString first = chain(QTest::currentDataTag(), steps, style);
    // The request log is cleared after the chain is set up, so the count below covers only this
    // reply.
    m_server.requests.clear();
    NetworkReplyEx reply(QNetworkRequest(m_server.url(first)), &m_manager);
    const Outcome outcome = waitFor(&reply);
    QCOMPARE(outcome.finishedCount, 1);

    if (tooMany) {
        QCOMPARE(outcome.error, QNetworkReply::ProtocolFailure);
        QCOMPARE(outcome.errorText, QStringLiteral("Error : Too many redirections"));
        QCOMPARE(outcome.errorCount, 1);
        // With both 5 and 7 steps the server sees MaxResponses + 1 requests, so the reply stops at
        // the same point whatever the chain length; a 4-step chain needs 5 requests and succeeds.
        QCOMPARE(m_server.requests.size(), NetworkReplyEx::MaxResponses + 1);
        QVERIFY(outcome.body.isEmpty()); // the sixth response is not delivered
        return;
    }
    QCOMPARE(outcome.error, QNetworkReply::NoError);
    QCOMPARE(outcome.errorText, QStringLiteral("No error"));
    QCOMPARE(outcome.errorCount, 0);
    QCOMPARE(outcome.status, 200);
    QCOMPARE(outcome.body, QByteArray("final body"));
    QCOMPARE(reply.rawHeader("X-Final"), QByteArray("yes"));
    QCOMPARE(reply.url(), m_server.url("/final"));
    QCOMPARE(m_server.requests.size(), steps + 1);
    // The count includes the final answer: steps redirections plus one.
    QCOMPARE(reply.responseCount(), steps + 1);
}

void TestNetworkReplyEx::errorsArePassedOn_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("404 after a redirection")
        << m_server.url("/to-missing") << int(QNetworkReply::ContentNotFoundError) << 404
        << QByteArray("gone");
    // Nothing is expected to listen on port 1 of the loopback address, so the connection is
    // refused.
    QTest::newRow("closed port") << QUrl("http://127.0.0.1:1/") << int(QNetworkReply::ConnectionRefusedError)
                                 << 0 << QByteArray();
    QTest::newRow("redirection to itself is delivered")
        << m_server.url("/self") << int(QNetworkReply::NoError) << 302 << QByteArray();
}

void TestNetworkReplyEx::errorsArePassedOn()
{
    QFETCH(QUrl, url);
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(QByteArray, reason);

    NetworkReplyEx reply{QNetworkRequest(url), &m_manager};
    const Outcome outcome = waitFor(&reply);
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(int(outcome.error), error);
    QCOMPARE(outcome.errorCount, error == QNetworkReply::NoError ? 0 : 1);
    QCOMPARE(outcome.status, status); // the failed answer's headers are readable
    QCOMPARE(reply.rawHeader("X-Reason"), reason);
    if (error != QNetworkReply::NoError)
        QVERIFY(!outcome.errorText.isEmpty());
}

void TestNetworkReplyEx::undefinedManagerStillFinishes()
{
    QObject notAManager;
    // A plain QObject stands where a manager is expected; the reply still finishes exactly once
    // with one error, so code waiting on finished does not hang.
    auto *reply = new NetworkReplyEx(QNetworkRequest(m_server.url("/final")), &notAManager);
    const Outcome outcome = waitFor(reply);
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.errorCount, 1);
    QCOMPARE(outcome.error, QNetworkReply::UnknownNetworkError);
    QCOMPARE(outcome.errorText, QStringLiteral("Application error : Undefined NAM"));
    QCOMPARE(reply->bytesAvailable(), qint64(-1));
}

void TestNetworkReplyEx::progressOfRedirectionsIsHidden()
{
    const QByteArray big(200000, 'b');
    m_server.setAnswer("/big", {200, {}, big, 1000});
    m_server.setRedirect("/to-big", "/big");

    NetworkReplyEx reply(QNetworkRequest(m_server.url("/to-big")), &m_manager);
    QSignalSpy progress(&reply, &QNetworkReply::downloadProgress);
    // Waiting for the first progress report before calling release() ensures that a partial report
    // is recorded, which the check on the first report below relies on.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 10000);
    m_server.release();
    const Outcome outcome = waitFor(&reply);
    QCOMPARE(outcome.body, big);

    QVERIFY(progress.size() >= 2);
    for (const QList<QVariant> &report : progress)
        QCOMPARE(report.at(1).toLongLong(), qint64(big.size())); // no report of the redirection answer
    QVERIFY(progress.first().at(0).toLongLong() < big.size());
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(big.size()));
}

void TestNetworkReplyEx::abortEndsTheReply()
{
    m_server.setAnswer("/slow", {200, {}, QByteArray(5000, 's'), 10});
    NetworkReplyEx reply(QNetworkRequest(m_server.url("/slow")), &m_manager);
    QSignalSpy finished(&reply, &QNetworkReply::finished);
    // The abort is made only once the inner reply holds data, so it interrupts a transfer that is
    // already under way.
    QTRY_VERIFY(reply.innerReply() && reply.innerReply()->bytesAvailable() > 0);
    reply.abort();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(reply.error(), QNetworkReply::OperationCanceledError);
}

QTEST_MAIN(TestNetworkReplyEx)
#include "tst_networkreplyex.moc"
