// The texts a task shows for failed replies, from real replies of the store emulator and of a closed
// loopback port.

#include "operations/commontask.h"
#include "support/storeemulator.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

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
        QTest::newRow("403") << 403 << QStringLiteral("Access denied") << QString();
        QTest::newRow("refused") << 0 << QStringLiteral("Network error")
                                 << QStringLiteral("Internal error code: 1, details: Connection refused");
    }

    void replyErrorTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, critical);
        QFETCH(QString, info);
        QUrl url = m_store.documentUrl(QStringLiteral("portrait"));
        if (status)
            QVERIFY(m_store.addFault(StoreFault::status(QStringLiteral("/documents/portrait"), status, 1)));
        else
            url = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(closedPort()));
        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        request.setSslConfiguration(m_store.sslConfiguration());
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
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
            QVERIFY2(infoSpy.first().first().toString().startsWith(info),
                     qPrintable(infoSpy.first().first().toString()));
        }
    }

    void operationNames()
    {
        QCOMPARE(operationTypeName(PrintOperation), QStringLiteral("Print"));
        QCOMPARE(operationTypeName(OrderOperation), QStringLiteral("Order"));
        QCOMPARE(operationTypeName(OperationType(7)), QStringLiteral("Not implemented"));
    }
};

QTEST_GUILESS_MAIN(TestCommonTask)
#include "tst_commontask.moc"
