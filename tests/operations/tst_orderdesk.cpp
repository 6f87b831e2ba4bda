// The order desk's script arguments and orders against the store emulator. The order's print and copy
// sub-tasks are stand-ins here (their own tests cover them); the order description, its retries and
// the dialogs' answers are real.

#include "document/service/webapiprotocolreply.h"
#include "operations/longtimeoperationitem.h"
#include "operations/orderdesk.h"
#include "operations/ordertask.h"
#include "operations/subtaskfactory.h"
#include "support/testclient.h"
#include "support/testmain.h"
#include "taskdialoganswers.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// A sub-task that ends on its own right after it started, well or badly.
class StandInTask : public CommonTask
{
    Q_OBJECT

public:
    StandInTask(const QUrl &url, bool succeeds, QObject *parent)
        : CommonTask(url, parent), m_succeeds(succeeds)
    {
    }
    OperationType operationType() const override { return CopyOperation; }
    void start() override
    {
        QTimer::singleShot(0, this, [this] {
            if (m_succeeds) {
                setStatus(QStringLiteral("Done"));
                setState(State::Succeeded);
            } else {
                setCriticalStatus(QStringLiteral("Broken"));
                setState(State::Failed);
            }
        });
    }
    void abort() override { setState(State::Aborted); }

private:
    bool m_succeeds;
};

struct Made
{
    OperationType type;
    QUrl url;
    QList<int> pages;
    QString customerHash;
    bool withPrinterOrFile;
};

class StandInFactory : public SubTaskFactory
{
public:
    int failAt = -1; // index of the sub-task that fails
    QList<Made> made;

    CommonTask *createPrintTask(const QUrl &url, const QList<int> &pages,
                                const QSharedPointer<QPrinter> &printer, const QString &customerHash,
                                QObject *parent) override
    {
        made.append({PrintOperation, url, pages, customerHash, !printer.isNull()});
        return new StandInTask(url, made.size() - 1 != failAt, parent);
    }
    CommonTask *createCopyTask(const QUrl &url, const QList<int> &pages, const QString &fileName,
                               const QString &customerHash, QObject *parent) override
    {
        made.append({CopyOperation, url, pages, customerHash, !fileName.isEmpty()});
        return new StandInTask(url, made.size() - 1 != failAt, parent);
    }
};

using Printers = QList<bool>; // the answers to the printer questions: picked or cancelled

} // namespace

Q_DECLARE_METATYPE(Printers)

class TestOrderDesk : public QObject
{
    Q_OBJECT

    TestClient m_client;
    StoreEmulator *m_store = nullptr;

    QString document(const QString &id) const { return m_store->documentUrl(id).toString(); }

    QByteArray description(const QString &operation, const QStringList &documents) const
    {
        QByteArray json = "{\"number\": 9001, \"operation\": \"" + operation.toUtf8() +
                          "\", \"customerHash\": \"hash-x\", \"documents\": [";
        json += documents.join(QLatin1Char(',')).toUtf8();
        return json + "]}";
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
        m_store = m_client.store();
    }

    void init()
    {
        // A fresh client per test: its desk has asked nothing yet.
        m_client.restart();
        QVERIFY(m_client.reset());
    }

    void scriptArguments_data()
    {
        QTest::addColumn<bool>("withPages");
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QList<int>>("pages");
        const QString url = document(QStringLiteral("portrait"));
        auto map = [](const QString &url, const QVariant &pages) {
            QVariantMap map{{QStringLiteral("url"), url}};
            if (pages.isValid())
                map.insert(QStringLiteral("pages"), pages);
            return QVariant(map);
        };
        const QVariantList pages{5.0, 2.0, 3.0, 4.0};
        QTest::newRow("print in the given order")
            << true << map(url, pages) << true << QList<int>{5, 2, 3, 4};
        QTest::newRow("duplicates kept")
            << true << map(url, QVariantList{2.0, 2.0}) << true << QList<int>{2, 2};
        QTest::newRow("empty pages") << true << map(url, QVariantList()) << false << QList<int>();
        QTest::newRow("no pages") << true << map(url, QVariant()) << false << QList<int>();
        QTest::newRow("relative url")
            << true << map(QStringLiteral("/documents/portrait"), pages) << false << QList<int>();
        QTest::newRow("plain string") << true << QVariant(url) << false << QList<int>();
        QTest::newRow("no url") << true << QVariant(QVariantMap{{QStringLiteral("pages"), pages}}) << false
                                << QList<int>();
        QTest::newRow("other host") << true
                                    << map(QStringLiteral("https://127.0.0.2/documents/portrait"), pages)
                                    << false << QList<int>();
        QTest::newRow("plain http")
            << true << map(m_store->httpBaseUrl().toString() + QStringLiteral("documents/portrait"), pages)
            << false << QList<int>();
        QTest::newRow("download") << false << map(url, QVariant()) << true << QList<int>();
        QTest::newRow("download, other host")
            << false << map(QStringLiteral("https://127.0.0.2/documents/portrait"), QVariant()) << false
            << QList<int>();
    }

    void scriptArguments()
    {
        QFETCH(bool, withPages);
        QFETCH(QVariant, argument);
        QFETCH(bool, accepted);
        QFETCH(QList<int>, pages);
        QUrl url;
        QList<int> read;
        QCOMPARE(OrderDesk::readScriptArgument(argument, withPages, &url, &read), accepted);
        if (!accepted)
            return;
        QCOMPARE(read, pages);
        QCOMPARE(url, m_store->documentUrl(QStringLiteral("portrait")));
        if (withPages) {
            QCOMPARE(OrderDesk::documentInfo(url, read),
                     QStringLiteral("https://localhost/documents/portrait, Pages: %1")
                         .arg(read.size() == 4 ? QStringLiteral("2-5") : QStringLiteral("2")));
        }
    }

    // What reaches the user: refused arguments open no dialog; a download asks for the file first.
    void scriptCallsAskOnlyForValidRequests()
    {
        TaskDialogAnswers *asked = m_client.taskAnswers();
        OrderDesk &desk = *m_client.services()->desk();
        int items = 0;
        QObject context;
        connect(&desk, &OrderDesk::operationItemReady, &context, [&items] { ++items; });
        const QString url = document(QStringLiteral("portrait"));
        desk.print(QVariantMap{{QStringLiteral("url"), url}, {QStringLiteral("pages"), QVariantList()}});
        desk.copy(QVariant(url));
        desk.download(QVariantMap{{QStringLiteral("url"), QStringLiteral("/documents/portrait")}});
        desk.executeOrder(QStringLiteral("1"), "https://127.0.0.2/orders/1001");
        desk.executeOrder(QStringLiteral("1"), "http://localhost/orders/1001");
        QCOMPARE(asked->questions(), 0);
        QCOMPARE(items, 0);

        desk.download(QVariantMap{{QStringLiteral("url"), url}}); // answered "cancelled"
        QCOMPARE(asked->fileCaptions, QStringList{QStringLiteral("Enter filename to save")});
        QCOMPARE(asked->fileFilters.first(), QStringLiteral("Pdf files (*.pdf);;All Files (*)"));
        QCOMPARE(items, 0);
        QVERIFY(m_store->requests(QStringLiteral("/documents/portrait")).isEmpty());
    }

    void downloadThroughTheDesk()
    {
        QTemporaryDir folder;
        m_client.taskAnswers()->fileNames.enqueue(folder.filePath(QStringLiteral("saved.pdf")));
        OrderDesk &desk = *m_client.services()->desk();
        QList<LongTimeOperationItem *> items;
        QObject context;
        connect(&desk, &OrderDesk::operationItemReady, &context,
                [&](LongTimeOperationItem *item) { items << item; });
        desk.download(QVariantMap{{QStringLiteral("url"), document(QStringLiteral("portrait"))}});
        QCOMPARE(items.size(), 1);
        LongTimeOperationItem *item = items.first();
        QCOMPARE(item->operationType(), DownloadOperation);
        QCOMPARE(item->documentInfo(), QStringLiteral("/documents/portrait"));
        QCOMPARE(item->progressMaxValue(), 100u);
        QCOMPARE(item->taskStatus(), QStringLiteral("Downloading ... "));
        QCOMPARE(item->taskInfo(),
                 QStringLiteral("Saving to: %1").arg(folder.filePath(QStringLiteral("saved.pdf"))));
        QSignalSpy ended(item, &LongTimeOperationItem::finished);
        QVERIFY(ended.wait(20000));
        QVERIFY(item->isSuccessful());
        QCOMPARE(item->taskStatus(), QStringLiteral("Download completed"));
        QFile fixture(QStringLiteral(FOLVANE_FIXTURES_DIR "/portrait.pdf"));
        QFile saved(folder.filePath(QStringLiteral("saved.pdf")));
        QVERIFY(fixture.open(QIODevice::ReadOnly) && saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), fixture.readAll());
        QTRY_VERIFY(desk.findChildren<CommonTask *>().isEmpty()); // the task went
        delete item;
    }

    void suggestedNames_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("name");
        QTest::newRow("quoted") << QByteArray("attachment; filename=\"portrait.pdf\"")
                                << QStringLiteral("portrait.pdf");
        QTest::newRow("bare") << QByteArray("attachment; filename=doc.pdf") << QStringLiteral("doc.pdf");
        QTest::newRow("path") << QByteArray("attachment; filename=\"../../.bashrc\"")
                              << QStringLiteral("bashrc");
        QTest::newRow("absolute") << QByteArray("attachment; filename=\"/etc/passwd\"")
                                  << QStringLiteral("passwd");
        QTest::newRow("windows path")
            << QByteArray("attachment; filename=\"C:\\\\x\\\\y.pdf\"") << QStringLiteral("y.pdf");
        QTest::newRow("encoded") << QByteArray("attachment; filename*=UTF-8''a%2F%C3%A9.pdf")
                                 << QStringLiteral("é.pdf");
        QTest::newRow("none") << QByteArray("attachment") << QString();
    }

    void suggestedNames()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, name);
        QCOMPARE(OrderDesk::suggestedFileName(header), name);
    }

    void orders_data()
    {
        QTest::addColumn<QByteArray>("body"); // the description served; empty: the status below
        QTest::addColumn<int>("status");      // fault status of the description (0: none)
        QTest::addColumn<Printers>("printers");
        QTest::addColumn<int>("failAt");
        QTest::addColumn<QString>("finalStatus");
        QTest::addColumn<QStringList>("subStatuses");
        QTest::addColumn<int>("requests");

        const QString doc = QStringLiteral("{\"url\": \"%1\", \"pages\": [%2]}");
        const QStringList three{doc.arg(document(QStringLiteral("portrait")), QStringLiteral("1, 2")),
                                doc.arg(document(QStringLiteral("landscape")), QStringLiteral("2")),
                                doc.arg(document(QStringLiteral("long")), QStringLiteral("7, 3"))};
        const QString done = QStringLiteral("Done");
        const QString errors = QStringLiteral("Finished with errors. Unfold item for details");
        QTest::newRow("three copies")
            << description(QStringLiteral("copy"), three) << 0 << Printers() << -1
            << QStringLiteral("Successfuly finished") << QStringList{done, done, done} << 1;
        QTest::newRow("one of three fails")
            << description(QStringLiteral("copy"), three) << 0 << Printers() << 1 << errors
            << QStringList{done, QStringLiteral("Broken"), done} << 1;
        QTest::newRow("PRINT in capitals, one printer")
            << description(QStringLiteral("PRINT"), three) << 0 << Printers{true} << -1
            << QStringLiteral("Successfuly finished") << QStringList{done, done, done} << 1;
        QTest::newRow("printer cancelled once")
            << description(QStringLiteral("print"), three.mid(0, 2)) << 0 << Printers{false, true} << -1
            << errors << QStringList{QStringLiteral("Printer is not selected"), done} << 1;
        QTest::newRow("unknown operation")
            << description(QStringLiteral("scan"), three) << 0 << Printers() << -1
            << QStringLiteral("Parsing order data error") << QStringList() << 1;
        QTest::newRow("a document without pages")
            << description(
                   QStringLiteral("copy"),
                   {three[0], QStringLiteral("{\"url\": \"%1\"}").arg(document(QStringLiteral("long")))})
            << 0 << Printers() << -1 << QStringLiteral("Parsing order data error") << QStringList() << 1;
        QTest::newRow("not JSON") << QByteArray("({number: 1})") << 0 << Printers() << -1
                                  << QStringLiteral("Parsing order data error") << QStringList() << 1;
        QTest::newRow("500 retried three times") << QByteArray() << 500 << Printers() << -1
                                                 << QStringLiteral("Network error") << QStringList() << 4;
        QTest::newRow("403 at once") << QByteArray() << 403 << Printers() << -1
                                     << QStringLiteral("Access denied") << QStringList() << 1;
    }

    void orders()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(Printers, printers);
        QFETCH(int, failAt);
        QFETCH(QString, finalStatus);
        QFETCH(QStringList, subStatuses);
        QFETCH(int, requests);

        const QString path = QStringLiteral("/orders/9001/json");
        StoreFault fault = StoreFault::status(path, status ? status : 200);
        if (!status) {
            fault.contentType = "application/json";
            fault.body = body;
        }
        QVERIFY(m_store->addFault(fault));

        TaskDialogAnswers answers;
        QTemporaryDir folder;
        for (int i = 0; i < 3; ++i)
            answers.fileNames.enqueue(folder.filePath(QStringLiteral("copy%1.pdf").arg(i)));
        for (bool picked : printers)
            answers.printers.enqueue(
                picked ? TaskDialogAnswers::pdfPrinter(folder.filePath(QStringLiteral("p.pdf")))
                       : QSharedPointer<QPrinter>());
        StandInFactory factory;
        factory.failAt = failAt;
        auto *task = new OrderTask(QStringLiteral("9001"), m_store->orderUrl(QStringLiteral("9001")),
                                   m_client.manager(), &answers, &factory);
        auto *root = new LongTimeOperationItem(OrderOperation, QStringLiteral("9001"));
        connectTaskToItem(task, root);
        task->setRootItem(root);
        QQueue<LongTimeOperationItem *> subItems;
        connect(task, &OrderTask::addSubItems, this,
                [&](LongTimeOperationItem *rootItem, QQueue<LongTimeOperationItem *> items) {
                    QCOMPARE(rootItem, root);
                    subItems = items;
                });
        QStringList statuses;
        connect(root, &LongTimeOperationItem::statusChanged, this,
                [&](const QString &text) { statuses << text; });
        QSignalSpy finished(task, &CommonTask::finished);
        QSignalSpy succeeded(task, &CommonTask::successfulFinished);
        task->start();
        QVERIFY(finished.wait(20000));
        QTRY_VERIFY(root->isEnded());

        QCOMPARE(root->taskStatus(), finalStatus);
        QCOMPARE(succeeded.count(), finalStatus == QStringLiteral("Successfuly finished") ? 1 : 0);
        QCOMPARE(root->isCritical(), succeeded.isEmpty());
        QCOMPARE(root->taskState(),
                 succeeded.isEmpty() ? CommonTask::State::Failed : CommonTask::State::Succeeded);
        QCOMPARE(m_store->requests(path, "GET").size(), requests);
        const QList<StoreRequest> sent = m_store->requests(path, "GET");
        for (int i = 1; i < sent.size(); ++i)
            QVERIFY2(sent[i].startedMs - sent[i - 1].finishedMs >= 900, "retries come 1 s apart");

        QCOMPARE(subItems.size(), subStatuses.size());
        QStringList subTexts;
        for (LongTimeOperationItem *item : qAsConst(subItems))
            subTexts << item->taskStatus();
        QTRY_COMPARE(subTexts, subStatuses); // set before the order ended
        QStringList executing = statuses.filter(QStringLiteral("Executing"));
        QStringList expected;
        for (int i = 1; i <= subStatuses.size(); ++i) {
            if (subStatuses[i - 1] != QStringLiteral("Printer is not selected"))
                expected << QStringLiteral("Executing %1 from %2 tasks").arg(i).arg(subStatuses.size());
        }
        QCOMPARE(executing, expected);
        if (!subStatuses.isEmpty()) {
            QCOMPARE(root->progressMaxValue(), quint32(subStatuses.size()));
            QCOMPARE(root->progressCurrentValue(), quint32(subStatuses.size()));
            QCOMPARE(answers.printerQuestions, printers.size());
            for (const Made &made : qAsConst(factory.made)) {
                QCOMPARE(made.customerHash, QStringLiteral("hash-x"));
                QVERIFY(made.withPrinterOrFile);
            }
            QCOMPARE(factory.made.first().pages, subStatuses.size() == 3 && printers.value(0, true)
                                                     ? QList<int>({1, 2})
                                                     : factory.made.first().pages);
            QCOMPARE(subItems.first()->documentInfo(),
                     QStringLiteral("https://localhost/documents/portrait, Pages: 1-2"));
        }
        delete task;
        delete root;
        qDeleteAll(subItems);
    }

    // Aborting the order's row ends the order at once; what had not started stays pending.
    void abortAnOrder()
    {
        QVERIFY(m_store->addFault(StoreFault::delay(QStringLiteral("/orders/1001/json"), 400)));
        TaskDialogAnswers answers;
        StandInFactory factory;
        auto *task = new OrderTask(QStringLiteral("1001"), m_store->orderUrl(QStringLiteral("1001")),
                                   m_client.manager(), &answers, &factory);
        QSignalSpy finished(task, &CommonTask::finished);
        task->start();
        QTRY_COMPARE(task->state(), CommonTask::State::Fetching); // the description is on its way
        task->abort();
        task->abort();
        QCOMPARE(task->state(), CommonTask::State::Aborted);
        QCOMPARE(finished.count(), 1);
        QVERIFY(factory.made.isEmpty());
        QCOMPARE(answers.questions(), 0);
        delete task;
    }
};

FOLVANE_CLIENT_TEST_MAIN(TestOrderDesk)
#include "tst_orderdesk.moc"
