// The order desk's script arguments and orders against the store emulator. The order's print and copy
// sub-tasks are stand-ins here (their own tests cover them); the order description, its retries and
// the dialogs' answers are real.

#include "document/service/webapiprotocolreply.h"
#include "network/networkaccessmanagerex.h"
#include "operations/longtimeoperationitem.h"
#include "operations/orderdesk.h"
#include "operations/ordertask.h"
#include "operations/printsession.h"
#include "operations/subtaskfactory.h"
#include "support/testclient.h"
#include "support/testmain.h"
#include "taskdialoganswers.h"

#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A sub-task that ends on its own right after it started, well or badly.
class StandInTask : public CommonTask
{
    Q_OBJECT

public:
    // The parent is passed on, so the object creating the sub-task owns it.
    StandInTask(const QUrl &url, bool succeeds, QObject *parent)
        : CommonTask(url, parent), m_succeeds(succeeds)
    {
    }
    OperationType operationType() const override { return CopyOperation; }
    // The outcome is posted with a zero-delay single shot, so the state changes only after start()
    // has returned and the event loop runs.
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
    // Aborting moves straight to Aborted, whichever outcome start() would have given.
    void abort() override { setState(State::Aborted); }

private:
    bool m_succeeds;
};

// One record per sub-task the factory was asked for. withPrinterOrFile is true when a print call
// got a session with a printer, or a copy call got a non-empty file name.
struct Made
{
    OperationType type;
    QUrl url;
    QList<int> pages;
    QString customerHash;
    bool withPrinterOrFile;
};

// Records every creation in order. The creation whose index equals failAt gets a task that fails;
// every other one succeeds.
class StandInFactory : public SubTaskFactory
{
public:
    // -1 matches no index, since indices start at 0, so by default every sub-task succeeds.
    int failAt = -1; // index of the sub-task that fails
    QList<Made> made;

    CommonTask *createPrintTask(const QUrl &url, const QList<int> &pages,
                                const QSharedPointer<PrintSession> &session, const QString &customerHash,
                                QObject *parent) override
    {
        made.append({PrintOperation, url, pages, customerHash, session && session->printer()});
        // made.size() - 1 is the index of this call: with failAt 1, the second sub-task created is
        // the one that fails.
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

// Registered so that a list of printer answers can be a QTest data column.
Q_DECLARE_METATYPE(Printers)
Q_DECLARE_METATYPE(StoreFault)

class TestOrderDesk : public QObject
{
    Q_OBJECT

    TestClient m_client;
    // Set in initTestCase from the started client, and used by every test after that.
    StoreEmulator *m_store = nullptr;
    // Listening sockets that no document of an order may reach: another host, another port.
    QTcpServer m_otherHost;
    QTcpServer m_otherPort;

    // A timeout of 0 checks only for a connection already pending, with no waiting; true means
    // some request reached one of the two servers.
    bool anythingReachedTheOtherServers()
    {
        return m_otherHost.waitForNewConnection(0) || m_otherPort.waitForNewConnection(0);
    }

    // An order served by the store under `number`, carried out by a desk as the page's button does.
    struct DeskOrder
    {
        // The desk owns the answers once startOrder moves them in; this pointer lets the test read
        // afterwards what was asked.
        TaskDialogAnswers *answers = nullptr;
        std::unique_ptr<OrderDesk> desk;
        QPointer<LongTimeOperationItem> root;
        QQueue<LongTimeOperationItem *> subItems;
        // The desk goes first, so it can no longer act on the items while they are deleted; root
        // is a QPointer, so an item already destroyed elsewhere is skipped.
        ~DeskOrder()
        {
            desk.reset();
            delete root.data();
            qDeleteAll(subItems);
        }
    };

    // Serves body as JSON with status 200 at the order's description path, then runs the order
    // through a new desk, recording the root item and the sub-items as the desk's signals announce
    // them.
    void startOrder(DeskOrder *order, const QString &number, const QByteArray &body,
                    std::unique_ptr<TaskDialogAnswers> answers)
    {
        StoreFault fault = StoreFault::status(QStringLiteral("/orders/%1/json").arg(number), 200);
        fault.contentType = "application/json";
        fault.body = body;
        QVERIFY(m_store->addFault(fault));
        // The raw pointer is taken before the answers are moved into the desk.
        order->answers = answers.get();
        order->desk = std::make_unique<OrderDesk>(m_client.manager(), std::move(answers));
        connect(order->desk.get(), &OrderDesk::operationItemReady, this,
                [order](LongTimeOperationItem *item) { order->root = item; });
        connect(order->desk.get(), &OrderDesk::operationSubItemsReady, this,
                [order](LongTimeOperationItem *, QQueue<LongTimeOperationItem *> items) {
                    order->subItems = items;
                });
        order->desk->executeOrder(number, m_store->orderUrl(number).toEncoded());
        // The root item has to be announced during executeOrder itself, before any reply has come
        // back.
        QVERIFY(order->root);
    }

    QString document(const QString &id) const { return m_store->documentUrl(id).toString(); }

    // For example, description("copy", {a, b}) gives {"number": 9001, "operation": "copy",
    // "customerHash": "hash-x", "documents": [a,b]}. Each document is given as ready-made JSON
    // text.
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
        // Two listeners on free ports, one on a second loopback address and one on localhost, give
        // addresses no order may reach; anythingReachedTheOtherServers checks them.
        QVERIFY(m_otherHost.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        QVERIFY(m_otherPort.listen(QHostAddress::LocalHost, 0));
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
        // Builds the argument map a page script would pass, and leaves out the pages key when
        // pages is invalid.
        auto map = [](const QString &url, const QVariant &pages) {
            QVariantMap map{{QStringLiteral("url"), url}};
            if (pages.isValid())
                map.insert(QStringLiteral("pages"), pages);
            return QVariant(map);
        };
        // Numbers are given as doubles, since script numbers arrive as double.
        const QVariantList pages{5.0, 2.0, 3.0, 4.0};
        QTest::newRow("print in the given order")
            << true << map(url, pages) << true << QList<int>{5, 2, 3, 4};
        QTest::newRow("duplicates kept")
            << true << map(url, QVariantList{2.0, 2.0}) << true << QList<int>{2, 2};
        QTest::newRow("empty pages") << true << map(url, QVariantList()) << false << QList<int>();
        QTest::newRow("no pages") << true << map(url, QVariant()) << false << QList<int>();
        // Each refused row changes one part of the address: path only, wrong scheme, host, port,
        // or a host named by another spelling. Only https on the store's own host and port is
        // accepted.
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
        const QString path = QStringLiteral("/documents/portrait");
        QTest::newRow("store host, another port")
            << true << map(QStringLiteral("https://localhost:%1").arg(m_otherPort.serverPort()) + path, pages)
            << false << QList<int>();
        QTest::newRow("another name of this machine")
            << true << map(QStringLiteral("https://127.0.0.1:%1").arg(m_store->httpsPort()) + path, pages)
            << false << QList<int>();
        QTest::newRow("user info naming the store") << true
                                                    << map(QStringLiteral("https://localhost:%1@127.0.0.2:%2")
                                                                   .arg(m_store->httpsPort())
                                                                   .arg(m_otherHost.serverPort()) +
                                                               path,
                                                           pages)
                                                    << false << QList<int>();
        QTest::newRow("ftp") << true
                             << map(QStringLiteral("ftp://localhost:%1").arg(m_store->httpsPort()) + path,
                                    pages)
                             << false << QList<int>();
        // With withPages false no pages are needed, and a missing pages key is accepted.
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
            // Pages are described as a range: {5, 2, 3, 4} gives "2-5", and the duplicate {2, 2}
            // gives "2".
            QCOMPARE(OrderDesk::documentInfo(url, read),
                     QStringLiteral("https://localhost:%1/documents/portrait, Pages: %2")
                         .arg(m_store->httpsPort())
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
        // Each call here is refused by its arguments: empty pages, a plain string, a relative
        // address, an order on another host, and an order over plain http.
        desk.print(QVariantMap{{QStringLiteral("url"), url}, {QStringLiteral("pages"), QVariantList()}});
        desk.copy(QVariant(url));
        desk.download(QVariantMap{{QStringLiteral("url"), QStringLiteral("/documents/portrait")}});
        desk.executeOrder(QStringLiteral("1"), "https://127.0.0.2/orders/1001");
        desk.executeOrder(QStringLiteral("1"), "http://localhost/orders/1001");
        QCOMPARE(asked->questions(), 0);
        QCOMPARE(items, 0);

        // The caption and filter prove the file question was asked; because it was cancelled, no
        // item appears and the document is never requested.
        desk.download(QVariantMap{{QStringLiteral("url"), url}}); // answered "cancelled"
        QCOMPARE(asked->fileCaptions, QStringList{QStringLiteral("Enter filename to save")});
        QCOMPARE(asked->fileFilters.first(), QStringLiteral("Pdf files (*.pdf);;All Files (*.*)"));
        QCOMPARE(items, 0);
        QVERIFY(m_store->requests(QStringLiteral("/documents/portrait")).isEmpty());
    }

    void downloadThroughTheDesk()
    {
        QTemporaryDir folder;
        // The queued name is the answer to the file question the download asks.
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
        // A download reports progress out of 100.
        QCOMPARE(item->progressMaxValue(), 100u);
        QCOMPARE(item->taskStatus(), QStringLiteral("Downloading ... "));
        QCOMPARE(item->taskInfo(),
                 QStringLiteral("Saving to: %1").arg(folder.filePath(QStringLiteral("saved.pdf"))));
        QSignalSpy ended(item, &LongTimeOperationItem::finished);
        // Waits up to 20 s for the download to end.
        QVERIFY(ended.wait(20000));
        QVERIFY(item->isSuccessful());
        QCOMPARE(item->taskStatus(), QStringLiteral("Download completed"));
        QFile fixture(QStringLiteral(FOLVANE_FIXTURES_DIR "/portrait.pdf"));
        QFile saved(folder.filePath(QStringLiteral("saved.pdf")));
        QVERIFY(fixture.open(QIODevice::ReadOnly) && saved.open(QIODevice::ReadOnly));
        // The saved file must match the fixture byte for byte.
        QCOMPARE(saved.readAll(), fixture.readAll());
        QTRY_VERIFY(desk.findChildren<CommonTask *>().isEmpty()); // the task went
        delete item;
    }

    void suggestedNames_data()
    {
        // Each row gives a Content-Disposition value and the file name expected from it: only the
        // last path part is kept, control characters are dropped, and long names are cut to fit
        // OrderDesk::MaxFileNameBytes.
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("name");
        QTest::newRow("quoted") << QByteArray("attachment; filename=\"portrait.pdf\"")
                                << QStringLiteral("portrait.pdf");
        QTest::newRow("bare") << QByteArray("attachment; filename=doc.pdf") << QStringLiteral("doc.pdf");
        // The directory parts are dropped and so is the leading dot, leaving a plain name.
        QTest::newRow("path") << QByteArray("attachment; filename=\"../../.bashrc\"")
                              << QStringLiteral("bashrc");
        QTest::newRow("absolute") << QByteArray("attachment; filename=\"/etc/passwd\"")
                                  << QStringLiteral("passwd");
        QTest::newRow("windows path")
            << QByteArray("attachment; filename=\"C:\\\\x\\\\y.pdf\"") << QStringLiteral("y.pdf");
        // The filename* form is percent-decoded first; %2F decodes to a slash, so the part before
        // it goes like any other directory part.
        QTest::newRow("encoded") << QByteArray("attachment; filename*=UTF-8''a%2F%C3%A9.pdf")
                                 << QStringLiteral("é.pdf");
        QTest::newRow("none") << QByteArray("attachment") << QString();
        QTest::newRow("DEL and other control characters") << QByteArray("attachment; filename=\"a\x7f\x01"
                                                                        "b\x1b.pdf\"")
                                                          << QStringLiteral("ab.pdf");
        QTest::newRow("C1 control characters, encoded")
            << QByteArray("attachment; filename*=UTF-8''a%C2%85b%C2%9Fc.pdf") << QStringLiteral("abc.pdf");
        // 5000 letters plus ".pdf" are expected back as 251 letters plus ".pdf", 255 characters in
        // all, so the suffix survives the cut.
        const QByteArray longName(5000, 'n');
        QTest::newRow("5000 characters, shortened keeping the suffix")
            << QByteArray("attachment; filename=\"" + longName + ".pdf\"")
            << QString(QString(251, QLatin1Char('n')) + QStringLiteral(".pdf"));
        // The limit counts encoded bytes, not characters: the expected 125 é take 250 bytes and
        // ".pdf" adds 4, so the cut falls on a character boundary.
        QString wide;
        for (int i = 0; i < 200; ++i)
            wide += QChar(0x00e9); // two bytes each on disk
        QTest::newRow("long name of two-byte characters")
            << QByteArray("attachment; filename*=UTF-8''") +
                   QUrl::toPercentEncoding(wide + QStringLiteral(".pdf"))
            << QString(wide.left(125) + QStringLiteral(".pdf"));
    }

    void suggestedNames()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, name);
        const QString suggested = OrderDesk::suggestedFileName(header);
        QCOMPARE(suggested, name);
        // The limit holds for every row, measured as QFile::encodeName bytes.
        QVERIFY(QFile::encodeName(suggested).size() <= OrderDesk::MaxFileNameBytes);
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
        // Three store documents; the first asks for pages 1 and 2, which the checks later expect
        // to see again.
        const QStringList three{doc.arg(document(QStringLiteral("portrait")), QStringLiteral("1, 2")),
                                doc.arg(document(QStringLiteral("landscape")), QStringLiteral("2")),
                                doc.arg(document(QStringLiteral("long")), QStringLiteral("7, 3"))};
        const QString done = QStringLiteral("Done");
        const QString errors = QStringLiteral("Finished with errors. Unfold item for details");
        // Every row makes a single description request unless it is retried.
        QTest::newRow("three copies")
            << description(QStringLiteral("copy"), three) << 0 << Printers() << -1
            << QStringLiteral("Successfuly finished") << QStringList{done, done, done} << 1;
        // With failAt 1 the second document fails; the others still finish and the order reports
        // the errors summary.
        QTest::newRow("one of three fails")
            << description(QStringLiteral("copy"), three) << 0 << Printers() << 1 << errors
            << QStringList{done, QStringLiteral("Broken"), done} << 1;
        // The operation name matches regardless of case, and one printer answer serves all three
        // documents (printerQuestions is checked to be 1).
        QTest::newRow("PRINT in capitals, one printer")
            << description(QStringLiteral("PRINT"), three) << 0 << Printers{true} << -1
            << QStringLiteral("Successfuly finished") << QStringList{done, done, done} << 1;
        // The first printer question is cancelled, so the first document ends with a status
        // instead of running; the second document asks again and gets a printer.
        QTest::newRow("printer cancelled once")
            << description(QStringLiteral("print"), three.mid(0, 2)) << 0 << Printers{false, true} << -1
            << errors << QStringList{QStringLiteral("Printer is not selected"), done} << 1;
        // An unknown operation fails the whole parse, before any sub-item is made.
        QTest::newRow("unknown operation")
            << description(QStringLiteral("scan"), three) << 0 << Printers() << -1
            << QStringLiteral("Parsing order data error") << QStringList() << 1;
        QTest::newRow("a document without pages")
            << description(
                   QStringLiteral("copy"),
                   {three[0], QStringLiteral("{\"url\": \"%1\"}").arg(document(QStringLiteral("long")))})
            << 0 << Printers() << -1 << QStringLiteral("Parsing order data error") << QStringList() << 1;
        const QString parseError = QStringLiteral("Parsing order data error");
        const QString portrait = document(QStringLiteral("portrait"));
        const QList<QPair<const char *, QString>> badPages{
            {"page 2^32 + 1 (would wrap to 1)", QStringLiteral("4294967297")},
            {"page 0", QStringLiteral("0")},
            {"negative page", QStringLiteral("-1")},
            {"fraction", QStringLiteral("1.5")},
            {"not a number", QStringLiteral("\"one\"")},
        };
        // Each bad page value fails the parse of the whole order, so no sub-items are made.
        for (const auto &row : badPages)
            QTest::newRow(row.first) << description(QStringLiteral("copy"), {doc.arg(portrait, row.second)})
                                     << 0 << Printers() << -1 << parseError << QStringList() << 1;
        QTest::newRow("not JSON") << QByteArray("({number: 1})") << 0 << Printers() << -1
                                  << QStringLiteral("Parsing order data error") << QStringList() << 1;
        // Four requests: the first one and three retries after it.
        QTest::newRow("500 retried three times") << QByteArray() << 500 << Printers() << -1
                                                 << QStringLiteral("Network error") << QStringList() << 4;
        // A refusal is not retried.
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
        // A status of 0 means the body is served with 200; otherwise the status is served with no
        // body.
        StoreFault fault = StoreFault::status(path, status ? status : 200);
        if (!status) {
            fault.contentType = "application/json";
            fault.body = body;
        }
        QVERIFY(m_store->addFault(fault));

        TaskDialogAnswers answers;
        QTemporaryDir folder;
        // Three file answers cover the copy rows; rows that need fewer leave the rest unused.
        for (int i = 0; i < 3; ++i)
            answers.fileNames.enqueue(folder.filePath(QStringLiteral("copy%1.pdf").arg(i)));
        // A picked printer is answered with a PDF printer, and a cancelled question with a null
        // pointer.
        for (bool picked : printers)
            answers.printers.enqueue(
                picked ? TaskDialogAnswers::pdfPrinter(folder.filePath(QStringLiteral("p.pdf")))
                       : QSharedPointer<QPrinter>());
        StandInFactory factory;
        factory.failAt = failAt;
        // The task is built directly on stack-owned answers and factory and is deleted at the end,
        // so both objects must outlive it.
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
        // Every status the root shows is kept, so the "Executing" steps can be checked in order.
        connect(root, &LongTimeOperationItem::statusChanged, this,
                [&](const QString &text) { statuses << text; });
        QSignalSpy finished(task, &CommonTask::finished);
        QSignalSpy succeeded(task, &CommonTask::successfulFinished);
        task->start();
        // Waits up to 20 s, which leaves room for the retries spaced about a second apart.
        QVERIFY(finished.wait(20000));
        QTRY_VERIFY(root->isEnded());

        QCOMPARE(root->taskStatus(), finalStatus);
        QCOMPARE(succeeded.count(), finalStatus == QStringLiteral("Successfuly finished") ? 1 : 0);
        // The root is critical exactly when the order did not succeed.
        QCOMPARE(root->isCritical(), succeeded.isEmpty());
        QCOMPARE(root->taskState(),
                 succeeded.isEmpty() ? CommonTask::State::Failed : CommonTask::State::Succeeded);
        QCOMPARE(m_store->requests(path, "GET").size(), requests);
        const QList<StoreRequest> sent = m_store->requests(path, "GET");
        // Each retry may start only about a second (at least 900 ms) after the previous request
        // finished.
        for (int i = 1; i < sent.size(); ++i)
            QVERIFY2(sent[i].startedMs - sent[i - 1].finishedMs >= 900, "retries come 1 s apart");

        QCOMPARE(subItems.size(), subStatuses.size());
        QStringList subTexts;
        for (LongTimeOperationItem *item : qAsConst(subItems))
            subTexts << item->taskStatus();
        QTRY_COMPARE(subTexts, subStatuses); // set before the order ended
        QStringList executing = statuses.filter(QStringLiteral("Executing"));
        QStringList expected;
        // One "Executing i from n tasks" step per sub-task that actually starts; a document whose
        // printer was not selected never starts. For "printer cancelled once" only "Executing 2
        // from 2 tasks" is expected.
        for (int i = 1; i <= subStatuses.size(); ++i) {
            if (subStatuses[i - 1] != QStringLiteral("Printer is not selected"))
                expected << QStringLiteral("Executing %1 from %2 tasks").arg(i).arg(subStatuses.size());
        }
        QCOMPARE(executing, expected);
        if (!subStatuses.isEmpty()) {
            // Progress counts sub-tasks: the maximum and the final value are both the number of
            // documents.
            QCOMPARE(root->progressMaxValue(), quint32(subStatuses.size()));
            QCOMPARE(root->progressCurrentValue(), quint32(subStatuses.size()));
            QCOMPARE(answers.printerQuestions, printers.size());
            // Every sub-task received the order's customer hash and a printer or file to write to.
            for (const Made &made : qAsConst(factory.made)) {
                QCOMPARE(made.customerHash, QStringLiteral("hash-x"));
                QVERIFY(made.withPrinterOrFile);
            }
            // Only for the three-document rows with a printer (or no printer question) must the
            // first sub-task get pages {1, 2}; for the other rows the value is compared with
            // itself, so nothing is required.
            QCOMPARE(factory.made.first().pages, subStatuses.size() == 3 && printers.value(0, true)
                                                     ? QList<int>({1, 2})
                                                     : factory.made.first().pages);
            QCOMPARE(subItems.first()->documentInfo(),
                     QStringLiteral("https://localhost:%1/documents/portrait, Pages: 1-2")
                         .arg(m_store->httpsPort()));
        }
        // The task is deleted before the items it reported to.
        delete task;
        delete root;
        qDeleteAll(subItems);
    }

    // The documents' page counts narrow an order only where the store tells them: pages beyond a
    // known count fail that document alone; a count the store does not give (refused, missing,
    // failing after its retries, unreadable) lets the order go on, and a refusal there leaves
    // synchronisation as it was.
    void pageCountsOfAnOrder_data()
    {
        QTest::addColumn<QList<StoreFault>>("faults");
        QTest::addColumn<QStringList>("subStatuses");
        QTest::addColumn<int>("sizeRequests");

        // The path where the store gives the portrait document's page sizes.
        const QString sizes = QStringLiteral("/documents/portrait/page/sizes");
        const QString done = QStringLiteral("Done");
        StoreFault unreadable = StoreFault::status(sizes, 200);
        unreadable.contentType = "application/json";
        // A cut-off JSON array, which cannot be read.
        unreadable.body = "[{\"page\": ";
        // With no fault set, the store gives the real count, so page 4 fails the portrait document
        // alone and the landscape document still runs.
        QTest::newRow("pages beyond the known count")
            << QList<StoreFault>() << QStringList{QStringLiteral("Parsing order data error"), done} << 1;
        QTest::newRow("sizes refused (403)")
            << QList<StoreFault>{StoreFault::status(sizes, 403)} << QStringList{done, done} << 1;
        // A missing count is retried like a failing one: four requests in all.
        QTest::newRow("sizes missing (404) after retries")
            << QList<StoreFault>{StoreFault::status(sizes, 404)} << QStringList{done, done} << 4;
        QTest::newRow("sizes failing (500) after retries")
            << QList<StoreFault>{StoreFault::status(sizes, 500)} << QStringList{done, done} << 4;
        QTest::newRow("sizes unreadable") << QList<StoreFault>{unreadable} << QStringList{done, done} << 1;
    }

    void pageCountsOfAnOrder()
    {
        QFETCH(QList<StoreFault>, faults);
        QFETCH(QStringList, subStatuses);
        QFETCH(int, sizeRequests);
        for (const StoreFault &fault : faults)
            QVERIFY(m_store->addFault(fault));
        const QString doc = QStringLiteral("{\"url\": \"%1\", \"pages\": [%2]}");
        // The portrait document has three pages.
        const QByteArray body = description(
            QStringLiteral("copy"), {doc.arg(document(QStringLiteral("portrait")), QStringLiteral("1, 4")),
                                     doc.arg(document(QStringLiteral("landscape")), QStringLiteral("2"))});
        StoreFault order = StoreFault::status(QStringLiteral("/orders/9004/json"), 200);
        order.contentType = "application/json";
        order.body = body;
        QVERIFY(m_store->addFault(order));

        TaskDialogAnswers answers;
        QTemporaryDir folder;
        answers.fileNames.enqueue(folder.filePath(QStringLiteral("a.pdf")));
        answers.fileNames.enqueue(folder.filePath(QStringLiteral("b.pdf")));
        StandInFactory factory;
        // Records every synchronisation signal from the manager, so the end of the test can check
        // that none of them switched synchronisation off.
        QSignalSpy sync(m_client.manager(), &NetworkAccessManagerEx::syncDataAppeared);
        auto *task = new OrderTask(QStringLiteral("9004"), m_store->orderUrl(QStringLiteral("9004")),
                                   m_client.manager(), &answers, &factory);
        auto *root = new LongTimeOperationItem(OrderOperation, QStringLiteral("9004"));
        connectTaskToItem(task, root);
        task->setRootItem(root);
        QQueue<LongTimeOperationItem *> subItems;
        connect(task, &OrderTask::addSubItems, this,
                [&](LongTimeOperationItem *, QQueue<LongTimeOperationItem *> items) { subItems = items; });
        QSignalSpy finished(task, &CommonTask::finished);
        task->start();
        QVERIFY(finished.wait(20000));

        QStringList subTexts;
        for (LongTimeOperationItem *item : qAsConst(subItems))
            subTexts << item->taskStatus();
        QCOMPARE(subTexts, subStatuses);
        // When the first document was refused, its item is critical and names the first page
        // beyond the count.
        if (subStatuses.first() != QStringLiteral("Done")) {
            QVERIFY(subItems.first()->isCritical());
            QCOMPARE(
                subItems.first()->taskInfo(),
                QStringLiteral("Page 4 is not in the document %1").arg(document(QStringLiteral("portrait"))));
        }
        // Only the documents whose pages fit were started.
        QCOMPARE(factory.made.size(), subStatuses.count(QStringLiteral("Done")));
        QCOMPARE(m_store->requests(QStringLiteral("/documents/portrait/page/sizes"), "GET").size(),
                 sizeRequests);
        // Every synchronisation signal sent during the order must still carry true.
        for (const QList<QVariant> &signal : qAsConst(sync))
            QVERIFY2(signal.first().toBool(), "a refused page count turned synchronisation off");
        delete task;
        delete root;
        qDeleteAll(subItems);
    }

    // Document addresses in an order that are not https on the store's origin fail their sub-task
    // before anything is asked or sent; the order goes on with its other documents.
    void documentAddressesOffTheStore_data()
    {
        QTest::addColumn<QString>("address");
        const QString path = QStringLiteral("/documents/portrait");
        // Each row changes one part of the store's https address: host, host spelling, port,
        // scheme, or a user-info trick.
        QTest::newRow("another host")
            << QStringLiteral("https://127.0.0.2:%1").arg(m_otherHost.serverPort()) + path;
        QTest::newRow("another name of this machine")
            << QStringLiteral("https://127.0.0.1:%1").arg(m_store->httpsPort()) + path;
        QTest::newRow("store host, another port")
            << QStringLiteral("https://localhost:%1").arg(m_otherPort.serverPort()) + path;
        // The http base address ends with a slash, so the leading slash of the path is dropped.
        QTest::newRow("plain http to the store") << m_store->httpBaseUrl().toString() + path.mid(1);
        QTest::newRow("user info naming the store") << QStringLiteral("https://localhost:%1@127.0.0.2:%2")
                                                               .arg(m_store->httpsPort())
                                                               .arg(m_otherHost.serverPort()) +
                                                           path;
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.2:%1").arg(m_otherHost.serverPort()) + path;
    }

    void documentAddressesOffTheStore()
    {
        QFETCH(QString, address);
        QTemporaryDir folder;
        auto answers = std::make_unique<TaskDialogAnswers>();
        answers->fileNames.enqueue(folder.filePath(QStringLiteral("long.pdf")));
        const QString doc = QStringLiteral("{\"url\": \"%1\", \"pages\": [%2]}");
        DeskOrder order;
        // A customer the store knows, so that the store's own document is copied.
        const QByteArray body = description(QStringLiteral("copy"),
                                            {doc.arg(address, QStringLiteral("1")),
                                             doc.arg(document(QStringLiteral("long")), QStringLiteral("1"))})
                                    .replace("hash-x", "hash-1002");
        startOrder(&order, QStringLiteral("9002"), body, std::move(answers));
        // Waits up to 30 s for the whole order to end.
        QTRY_VERIFY_WITH_TIMEOUT(order.root && order.root->isEnded(), 30000);

        QCOMPARE(order.root->taskStatus(), QStringLiteral("Finished with errors. Unfold item for details"));
        QCOMPARE(order.subItems.size(), 2);
        QCOMPARE(order.subItems[0]->taskStatus(), QStringLiteral("Document address refused"));
        QVERIFY(order.subItems[0]->isCritical());
        // The refusal's information names the store's base address.
        QVERIFY(order.subItems[0]->taskInfo().contains(m_store->baseUrl().toString()));
        QVERIFY2(
            order.subItems[1]->isSuccessful(),
            qPrintable(order.subItems[1]->taskStatus() + QLatin1Char(' ') + order.subItems[1]->taskInfo()));
        QCOMPARE(order.answers->fileCaptions.size(), 1); // only for the store's document
        // No connection was made to either listener, and every request that reached the store was
        // https and none of them was for the refused document.
        QVERIFY(!anythingReachedTheOtherServers());
        for (const StoreRequest &request : m_store->requestLog()) {
            QVERIFY2(request.https, qPrintable(request.path));
            QVERIFY2(!request.path.startsWith(QStringLiteral("/documents/portrait")),
                     qPrintable(request.path));
        }
    }

    // An order of a thousand documents stays in the user's hands: cancelling the first file question
    // offers to cancel the rest, and the order's Abort ends it while a question is open.
    void longOrderCanBeStopped_data()
    {
        QTest::addColumn<bool>("abortWhileAsking");
        QTest::newRow("cancel the rest when asked") << false;
        QTest::newRow("abort while the file question is open") << true;
    }

    void longOrderCanBeStopped()
    {
        QFETCH(bool, abortWhileAsking);
        QStringList documents;
        const QString doc = QStringLiteral("{\"url\": \"%1\", \"pages\": [%2]}");
        // A thousand copies of the same document, with pages cycling through 1 to 40.
        for (int i = 0; i < 1000; ++i)
            documents << doc.arg(document(QStringLiteral("long"))).arg(i % 40 + 1);
        auto answers = std::make_unique<TaskDialogAnswers>();
        // The one cancel-the-rest question is answered yes.
        answers->cancelRest.enqueue(true);
        DeskOrder order;
        if (abortWhileAsking) {
            // Aborts the order from inside the open file question; the question is answered only
            // after the abort has happened.
            answers->whileFileDialogOpen = [&order] {
                if (order.root)
                    order.root->abortOperation();
            };
        }
        startOrder(&order, QStringLiteral("9003"), description(QStringLiteral("copy"), documents),
                   std::move(answers));
        QTRY_VERIFY_WITH_TIMEOUT(order.root && order.root->isEnded(), 30000);

        // Both ways end in Aborted after a single file question.
        QCOMPARE(order.root->taskState(), CommonTask::State::Aborted);
        QCOMPARE(order.answers->fileCaptions.size(), 1);
        // When the user is asked, it happens once, with 999, the thousand documents less the
        // first; an abort while asking skips the question.
        QCOMPARE(order.answers->cancelRestAsked, abortWhileAsking ? QList<int>() : QList<int>{999});
        // All thousand sub-items were announced, yet not one copy or copy-access request reached
        // the store.
        QCOMPARE(order.subItems.size(), 1000);
        QVERIFY(m_store->requests(QStringLiteral("/documents/long/page/\\d+/copy")).isEmpty());
        QVERIFY(m_store->requests(QStringLiteral("/documents/long/access/copy")).isEmpty());
        QTRY_VERIFY(order.desk->findChildren<CommonTask *>().isEmpty()); // the order task went
    }

    // A download the browser hands over for an address off the store is refused where the user sees
    // it, and nothing is asked.
    void refusedDownloadIsShown()
    {
        auto answers = std::make_unique<TaskDialogAnswers>();
        TaskDialogAnswers *asked = answers.get();
        OrderDesk desk(m_client.manager(), std::move(answers));
        QList<LongTimeOperationItem *> items;
        connect(&desk, &OrderDesk::operationItemReady, this,
                [&items](LongTimeOperationItem *item) { items << item; });
        // Counts replies that the desk itself aborts; the refused download must abort its reply
        // once.
        QSignalSpy abortedOnPurpose(&desk, &OrderDesk::replyAbortedByApplication);
        // Plain http, which is off the store's https origin.
        const QUrl url(m_store->httpBaseUrl().toString() + QStringLiteral("documents/portrait?download=1"));
        QNetworkReply *reply = m_client.manager()->get(QNetworkRequest(url));
        // The desk gets the reply the browser started, as it would for a download handed over.
        desk.downloadPrivate(url, reply);

        QCOMPARE(asked->questions(), 0);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first()->operationType(), DownloadOperation);
        QVERIFY(items.first()->isEnded());
        QVERIFY(!items.first()->isSuccessful());
        QVERIFY(items.first()->isCritical());
        QCOMPARE(items.first()->taskStatus(), QStringLiteral("Download refused"));
        QVERIFY(items.first()->taskInfo().contains(m_store->baseUrl().toString()));
        QCOMPARE(abortedOnPurpose.count(), 1);
        qDeleteAll(items);
    }

    // The store is asked before the user picks a file; the file offered is a PDF named after the
    // document, and a name typed without a suffix is saved as a PDF.
    void copyAsksPermissionFirst()
    {
        QTemporaryDir folder;
        auto answers = std::make_unique<TaskDialogAnswers>();
        // A name typed without a suffix.
        answers->fileNames.enqueue(folder.filePath(QStringLiteral("mycopy")));
        TaskDialogAnswers *asked = answers.get();
        OrderDesk desk(m_client.manager(), std::move(answers));
        QList<LongTimeOperationItem *> items;
        connect(&desk, &OrderDesk::operationItemReady, this,
                [&items](LongTimeOperationItem *item) { items << item; });
        const QUrl url = m_store->documentUrl(QStringLiteral("portrait"));

        desk.copyPrivate(url, {3}); // page 3 is denied to this customer
        QTRY_COMPARE(items.size(), 1);
        // The store refused first, so the user was never asked for a file and no page was copied.
        QCOMPARE(asked->questions(), 0);
        QVERIFY(items[0]->isEnded());
        QVERIFY(items[0]->isCritical());
        QCOMPARE(items[0]->taskStatus(), QStringLiteral("You have no permissions for copy"));
        QCOMPARE(items[0]->taskInfo(), QStringLiteral("Restricted pages: 3"));
        QVERIFY(m_store->requests(QStringLiteral("/documents/portrait/page/\\d+/copy")).isEmpty());

        // Pages given as {2, 1} are described as the range 1-2.
        desk.copyPrivate(url, {2, 1});
        QTRY_COMPARE(items.size(), 2);
        QCOMPARE(asked->fileCaptions, QStringList{QStringLiteral("Choose file to save")});
        // The suggested file is a PDF named after the document's last path part.
        QCOMPARE(asked->suggestedPaths, QStringList{QStringLiteral("./portrait.pdf")});
        QCOMPARE(asked->fileFilters, QStringList{QStringLiteral("All Files (*.*)")});
        // ".pdf" is added to the typed name, and the file without a suffix is never created.
        const QString saved = folder.filePath(QStringLiteral("mycopy.pdf"));
        QCOMPARE(items[1]->taskInfo(), QStringLiteral("Saving to: %1").arg(saved));
        QCOMPARE(
            items[1]->documentInfo(),
            QStringLiteral("https://localhost:%1/documents/portrait, Pages: 1-2").arg(m_store->httpsPort()));
        QTRY_VERIFY_WITH_TIMEOUT(items[1]->isEnded(), 30000);
        QVERIFY(items[1]->isSuccessful());
        QVERIFY(QFile::exists(saved));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("mycopy"))));
        qDeleteAll(items);
    }

    // Aborting the order's row ends the order at once; what had not started stays pending.
    void abortAnOrder()
    {
        // The description is delayed 400 ms, so it is still on its way when the abort comes.
        QVERIFY(m_store->addFault(StoreFault::delay(QStringLiteral("/orders/1001/json"), 400)));
        TaskDialogAnswers answers;
        StandInFactory factory;
        auto *task = new OrderTask(QStringLiteral("1001"), m_store->orderUrl(QStringLiteral("1001")),
                                   m_client.manager(), &answers, &factory);
        QSignalSpy finished(task, &CommonTask::finished);
        task->start();
        QTRY_COMPARE(task->state(), CommonTask::State::Fetching); // the description is on its way
        // The second abort changes nothing: the state stays Aborted and finished is emitted only
        // once.
        task->abort();
        task->abort();
        QCOMPARE(task->state(), CommonTask::State::Aborted);
        QCOMPARE(finished.count(), 1);
        // Nothing was created or asked, because the description never arrived.
        QVERIFY(factory.made.isEmpty());
        QCOMPARE(answers.questions(), 0);
        delete task;
    }
};

// The shared test main sets up the client environment and runs TestOrderDesk.
FOLVANE_CLIENT_TEST_MAIN(TestOrderDesk)
#include "tst_orderdesk.moc"
