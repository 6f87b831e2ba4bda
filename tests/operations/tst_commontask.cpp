// The task base: the texts a task shows for failed replies (from real replies of the store emulator
// and of a closed loopback port), its one end, and its retries.

#include "operations/commontask.h"
#include "support/storeemulator.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

// Exposes the protected reportReplyError so that a test can hand it a finished reply and watch the
// status and info signals. start and abort are empty, so the task does no network work of its own.
class ReportingTask : public CommonTask
{
    Q_OBJECT

public:
    ReportingTask() : CommonTask(QUrl()) {}
    OperationType operationType() const override { return CopyOperation; }
    void start() override {}
    void abort() override {}
    using CommonTask::reportReplyError;
};

// A task driven by the test: it fetches once started, and a failure asks for a retry that only counts.
class RetryingTask : public CommonTask
{
    Q_OBJECT

public:
    // The operation type is stored so that each test can choose which kind of task is retrying;
    // abortDropsTheWaitingRetry relies on a download waiting longer than a copy.
    explicit RetryingTask(OperationType type) : CommonTask(QUrl()), m_type(type) {}
    OperationType operationType() const override { return m_type; }
    void start() override { setState(State::Fetching); }
    void abort() override { setState(State::Aborted); }
    // The error goes to retryAfter together with a repeat that only increments repeats. The result
    // says whether a retry was scheduled. The tests expect one for a server error, and none for
    // access denied, not permitted or cancelled.
    bool fail(QNetworkReply::NetworkError error)
    {
        return retryAfter(error, [this] { ++repeats; });
    }
    using CommonTask::setState;

    int repeats = 0;

private:
    OperationType m_type;
};

using State = CommonTask::State;

// Listens on a free loopback port chosen by the system and closes it again at once, so a
// connection to the returned port is refused.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class TestCommonTask : public QObject
{
    Q_OBJECT

    StoreEmulator m_store;

private slots:
    void initTestCase() { QVERIFY2(m_store.start(), qPrintable(m_store.errorString())); }

    void replyErrorTexts_data()
    {
        QTest::addColumn<int>("status"); // 0: a closed port instead of the store
        QTest::addColumn<QString>("critical");
        QTest::addColumn<QString>("info"); // a prefix
        QTest::newRow("404") << 404 << QStringLiteral("Network error")
                             << QStringLiteral("Status code: 404, server replied: Not Found");
        QTest::newRow("500") << 500 << QStringLiteral("Network error")
                             << QStringLiteral("Status code: 500, server replied: Internal Server Error");
        // For 403 no info text is expected at all, so infoChanged must not fire.
        QTest::newRow("403") << 403 << QStringLiteral("Access denied") << QString();
        // Status 0 sends the request to the closed port. The reply then fails with
        // ConnectionRefusedError, whose enum value 1 is the code in the expected text.
        QTest::newRow("refused") << 0 << QStringLiteral("Network error")
                                 << QStringLiteral("Internal error code: 1, details: Connection refused");
    }

    void replyErrorTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, critical);
        QFETCH(QString, info);
        QUrl url = m_store.documentUrl(QStringLiteral("portrait"));
        // The store answers the document's path with the chosen status instead of the document.
        if (status)
            QVERIFY(m_store.addFault(StoreFault::status(QStringLiteral("/documents/portrait"), status, 1)));
        else
            url = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(closedPort()));
        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        // The request carries the emulator's SSL configuration so that the HTTPS connection to it
        // can be made.
        request.setSslConfiguration(m_store.sslConfiguration());
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // The reply must have finished before reportReplyError reads its status and error.
        QVERIFY(finished.wait(10000));

        ReportingTask task;
        QSignalSpy criticalSpy(&task, &CommonTask::criticalStatusChanged);
        QSignalSpy infoSpy(&task, &CommonTask::infoChanged);
        task.reportReplyError(reply.get());
        QCOMPARE(criticalSpy.count(), 1);
        QCOMPARE(criticalSpy.first().first().toString(), critical);
        QCOMPARE(task.statusText(), critical);
        if (info.isEmpty()) {
            QCOMPARE(infoSpy.count(), 0);
        } else {
            QCOMPARE(infoSpy.count(), 1);
            // Only the start of the info is compared, since the text may go on past the expected
            // prefix.
            QVERIFY2(infoSpy.first().first().toString().startsWith(info),
                     qPrintable(infoSpy.first().first().toString()));
        }
    }

    // Once the task has reached Succeeded, a later setState(Failed), abort or start must change
    // nothing and emit nothing. successfulFinished and finished come once each, after the
    // Succeeded state change.
    void endsOnce()
    {
        RetryingTask task(PrintOperation);
        QStringList events;
        connect(&task, &CommonTask::stateChanged, this, [&events](State state) {
            events << QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(int(state)));
        });
        connect(&task, &CommonTask::successfulFinished, this, [&events] { events << "successfulFinished"; });
        connect(&task, &CommonTask::finished, this, [&events] { events << "finished"; });
        task.start();
        task.setState(State::Succeeded);
        task.setState(State::Failed);
        task.abort();
        task.start();
        QCOMPARE(events, QStringList({"Fetching", "Succeeded", "successfulFinished", "finished"}));
        QCOMPARE(task.state(), State::Succeeded);
    }

    void retriesThenGivesUp()
    {
        RetryingTask task(CopyOperation);
        task.start();
        // Three retries are allowed. Each failure moves the task to Retrying, and the repeat later
        // runs from the event loop (QTRY waits for it) back in Fetching. The fourth failure
        // returns false, schedules nothing and leaves retryCount at 3.
        for (int retry = 1; retry <= 3; ++retry) {
            QVERIFY(task.fail(QNetworkReply::InternalServerError));
            QCOMPARE(task.state(), State::Retrying);
            QTRY_COMPARE(task.repeats, retry);
            // The repeat runs in the state the failure came from.
            QCOMPARE(task.state(), State::Fetching);
        }
        QVERIFY(!task.fail(QNetworkReply::InternalServerError));
        QCOMPARE(task.retryCount(), 3);
        QCOMPARE(task.state(), State::Fetching);
    }

    void finalErrorsAreNotRetried_data()
    {
        QTest::addColumn<int>("error");
        QTest::newRow("access denied") << int(QNetworkReply::ContentAccessDenied);
        QTest::newRow("operation not permitted") << int(QNetworkReply::ContentOperationNotPermittedError);
        QTest::newRow("cancelled") << int(QNetworkReply::OperationCanceledError);
    }

    void finalErrorsAreNotRetried()
    {
        QFETCH(int, error);
        // Every operation type is checked, so none of them retries these final errors.
        for (OperationType type : {PrintOperation, CopyOperation, DownloadOperation, OrderOperation}) {
            RetryingTask task(type);
            task.start();
            QVERIFY(!task.fail(QNetworkReply::NetworkError(error)));
            QCOMPARE(task.retryCount(), 0);
            QCOMPARE(task.state(), State::Fetching);
        }
    }

    void abortDropsTheWaitingRetry()
    {
        RetryingTask aborted(CopyOperation);
        // A download waits longer between retries: its repeat comes after the dropped one would have.
        RetryingTask barrier(DownloadOperation);
        QSignalSpy finished(&aborted, &CommonTask::finished);
        aborted.start();
        barrier.start();
        QVERIFY(aborted.fail(QNetworkReply::InternalServerError));
        aborted.abort();
        // The copy schedules a retry and is aborted at once. The download's retry waits longer, so
        // by the time its repeat has run, the dropped repeat would already have run; repeats
        // staying 0 shows it never did.
        QVERIFY(barrier.fail(QNetworkReply::InternalServerError));
        QTRY_COMPARE_WITH_TIMEOUT(barrier.repeats, 1, 10000);
        QCOMPARE(aborted.repeats, 0);
        QCOMPARE(aborted.state(), State::Aborted);
        // Abort ends the task with exactly one finished signal even while a retry is waiting.
        QCOMPARE(finished.count(), 1);
    }

    void operationNames()
    {
        QCOMPARE(operationTypeName(PrintOperation), QStringLiteral("Print"));
        QCOMPARE(operationTypeName(OrderOperation), QStringLiteral("Order"));
        // A value with no named operation type maps to the fallback name.
        QCOMPARE(operationTypeName(OperationType(7)), QStringLiteral("Not implemented"));
    }
};

QTEST_GUILESS_MAIN(TestCommonTask)
#include "tst_commontask.moc"
