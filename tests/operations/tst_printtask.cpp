/*
 * Drives PrintTask directly, without a client window. Each Job wires a PrintTask to a
 * StandardPrintPerformer writing a PDF and to a panel item, and records every status text and
 * state the task emits. Tests start the task, poll the item until it ends, then check the recorded
 * sequences, the store's request log and the output file. Store faults (status codes, bodies,
 * delays) produce the failures, and init clears faults and the log before every test so that
 * counts start at zero. The last test sends three jobs through PrintLiteManager to check that it
 * runs them one after another.
 */
#include "printedpdf.h"
#include "support/testclient.h"

#include "operations/longtimeoperationitem.h"
#include "operations/printlitemanager.h"
#include "operations/printtask.h"
#include "operations/standardprintperformer.h"

#include <QPointer>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Full-page A4 at 150 dpi; QPrinter::HighResolution is set first and then overridden by
// setResolution.
QSharedPointer<QPrinter> pdfPrinter(const QString &path)
{
    auto printer = QSharedPointer<QPrinter>::create(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setResolution(150);
    // With full-page mode the printer's origin is the sheet corner, so pictures are placed on the
    // whole sheet rather than inside margins.
    printer->setFullPage(true);
    return printer;
}

// One print job as the order desk makes it: a task on a performer, bound to a panel item.
struct Job
{
    // Members are built in declaration order: performer, then item, then task. The performer
    // therefore exists before the task receives its address.
    Job(TestClient &client, const QString &id, const QList<int> &pages, const QString &outputPath)
        : performer(pdfPrinter(outputPath)), item(PrintOperation, id),
          task(new PrintTask(client.store()->documentUrl(id), pages, &performer, QString(), client.manager()))
    {
        // As the desk makes it: with the client's memory manager.
        task->setMemoryManager(client.services()->memory());
        // The maximum is the number of pages, which is what progressCurrentValue is later compared
        // against.
        item.setProgressMaxValue(quint32(pages.size()));
        connectTaskToItem(task, &item);
        // These lambdas have no context object and capture this. They stay safe because ~Job
        // deletes the task before the lists are destroyed, and Job itself is never copied.
        QObject::connect(task.data(), &CommonTask::statusChanged,
                         [this](const QString &text) { statuses << text; });
        QObject::connect(task.data(), &CommonTask::stateChanged,
                         [this](CommonTask::State state) { states << state; });
    }
    // If the task has already destroyed itself, data() is null and the delete does nothing.
    ~Job() { delete task.data(); }

    StandardPrintPerformer performer;
    LongTimeOperationItem item;
    QPointer<PrintTask> task;
    QStringList statuses;
    QList<CommonTask::State> states;
};

using State = CommonTask::State;

} // namespace

class TestPrintTask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void printsPagesInTheOrderGiven();
    void permissionAnswers_data();
    void permissionAnswers();
    void retryBudgetIsShared();
    void failingEndStepIsNoSuccess();
    void cancelledJobPrintsNothing();
    void queueRunsOneJobAtATime();

private:
    TestClient m_client;
    QTemporaryDir m_dir;
};

void TestPrintTask::initTestCase()
{
    QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
}

void TestPrintTask::init()
{
    // Runs before every test function, so request counts and faults never carry over between
    // tests.
    QVERIFY(m_client.store()->clearFaults());
    QVERIFY(m_client.store()->clearRequestLog());
}

void TestPrintTask::printsPagesInTheOrderGiven()
{
    const QString path = m_dir.filePath(QStringLiteral("ordered.pdf"));
    // A deliberately unsorted order, to show that pages are not sorted.
    Job job(m_client, QStringLiteral("long"), {3, 1, 2}, path);
    job.task->start();
    QTRY_VERIFY_WITH_TIMEOUT(job.item.isEnded(), 30000);

    QVERIFY(job.item.isSuccessful());
    // The task is gone once it succeeds, so the QPointer reads null.
    QVERIFY(!job.task);
    QCOMPARE(job.statuses, QStringList({"Checking permissions...", "Preparing printer...", "Printing page: 3",
                                        "Printing page: 1", "Printing page: 2", "All pages were processed"}));
    QCOMPARE(job.item.progressCurrentValue(), 3u);
    // Each page adds one Fetching and one Processing state, so three pages give three pairs,
    // followed by Finishing and Succeeded.
    QCOMPARE(job.states, QList<State>({State::CheckingPermission, State::Preparing, State::Fetching,
                                       State::Processing, State::Fetching, State::Processing, State::Fetching,
                                       State::Processing, State::Finishing, State::Succeeded}));

    // Each sheet carries one page picture, in the order given.
    const QList<StoreRequest> requests =
        m_client.pageRequests(QStringLiteral("long"), QStringLiteral("print"));
    QCOMPARE(requests.size(), 3);
    // The first request is for page 3, so fetching follows the order given.
    QCOMPARE(requests.at(0).path, QStringLiteral("/documents/long/page/3/print"));

    PrintedPdf printed(path);
    PrintedPdf source(QStringLiteral(FOLVANE_FIXTURES_DIR "/long.pdf"));
    QCOMPARE(printed.pageCount(), 3);
    const QList<int> expected{3, 1, 2};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(PrintedPdf::pageShownOn(printed.render(i, 72), source, 4), expected.at(i));
}

void TestPrintTask::permissionAnswers_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QList<int>>("pages");
    // A status of 0 means no fault is added and the store answers by itself.
    QTest::addColumn<int>("status"); // 0: the store's own answer
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("criticalStatus");
    QTest::addColumn<QString>("info");
    QTest::addColumn<int>("permissionRequests");

    QTest::newRow("denied pages from the store")
        << "mixed" << QList<int>{1, 2, 3, 4} << 0 << QByteArray() << "You have no permissions for print"
        << "Restricted pages: 2,4" << 1;
    // A worked example of runs: 4 and 5 are adjacent denied pages and become "4-5". Page 6 is
    // allowed and is left out, and page 9 stands alone, giving "4-5,9".
    QTest::newRow("denied pages as runs")
        << "long" << QList<int>{4, 5, 6, 9} << 200
        << QByteArray(R"({"Allowed": false, "PageStatus": [{"Page": 4, "Access": false},
                      {"Page": 5, "Access": false}, {"Page": 6, "Access": true}, {"Page": 9, "Access": false}]})")
        << "You have no permissions for print"
        << "Restricted pages: 4-5,9" << 1;
    // Each row asks for other pages, so that no answer of an earlier row can come from a cache.
    QTest::newRow("not well-formed") << "long" << QList<int>{1} << 200 << QByteArray("{\"Allowed\": tru")
                                     << "Checking print permissions failed" << QString() << 1;
    QTest::newRow("forbidden at once")
        << "long" << QList<int>{2} << 403 << QByteArray() << "Access denied" << QString() << 1;
    // Four requests means one first try plus three retries. The info text carries both the status
    // code and the server's reason phrase.
    QTest::newRow("server failing four times")
        << "long" << QList<int>{3} << 500 << QByteArray() << "Network error"
        << "Status code: 500, server replied: Internal Server Error" << 4;
}

void TestPrintTask::permissionAnswers()
{
    QFETCH(QString, document);
    QFETCH(QList<int>, pages);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, criticalStatus);
    QFETCH(QString, info);
    QFETCH(int, permissionRequests);

    const QString accessPath = QStringLiteral("/documents/%1/access/print").arg(document);
    // Only rows with a non-zero status install a fault.
    if (status) {
        StoreFault fault = StoreFault::status(accessPath, status);
        // Rows carrying a null QByteArray leave the fault's body and content type unset.
        if (!body.isNull()) {
            fault.body = body;
            fault.contentType = "application/json";
        }
        QVERIFY(m_client.store()->addFault(fault));
    }
    const QString path = m_dir.filePath(QStringLiteral("denied.pdf"));
    Job job(m_client, document, pages, path);
    job.task->start();
    QTRY_VERIFY_WITH_TIMEOUT(job.item.isEnded(), 30000);

    QVERIFY(!job.item.isSuccessful());
    QVERIFY(job.item.isCritical());
    QCOMPARE(job.item.taskState(), State::Failed);
    // The task fails before Preparing, so the printer is never prepared.
    QVERIFY(!job.states.contains(State::Preparing));
    // Every request after the first is a retry. Four requests give three Retrying states, and one
    // request gives none.
    QCOMPARE(job.states.count(State::Retrying), permissionRequests - 1);
    QCOMPARE(job.item.taskStatus(), criticalStatus);
    QCOMPARE(job.item.taskInfo(), info);
    QCOMPARE(m_client.store()->requests(accessPath).size(), permissionRequests);
    // No page is fetched after a permission failure, and no output file appears.
    QVERIFY(m_client.pageRequests(document, QStringLiteral("print")).isEmpty());
    QVERIFY(!QFile::exists(path));
}

void TestPrintTask::retryBudgetIsShared()
{
    // Two failures on page 1 and two on page 2: the fourth failure spends the budget of three retries.
    QVERIFY(m_client.store()->addFault(
        StoreFault::status(QStringLiteral("/documents/long/page/11/print"), 500, 2)));
    QVERIFY(m_client.store()->addFault(
        StoreFault::status(QStringLiteral("/documents/long/page/12/print"), 500, 2)));
    const QString path = m_dir.filePath(QStringLiteral("retries.pdf"));
    // Trace: page 11 fails, retries (1), fails, retries (2), then succeeds on its third request.
    // Page 12 fails, retries (3), fails again, and with the budget spent the task fails after two
    // requests.
    Job job(m_client, QStringLiteral("long"), {11, 12}, path);
    job.task->start();
    QTRY_VERIFY_WITH_TIMEOUT(job.item.isEnded(), 30000);

    QVERIFY(!job.item.isSuccessful());
    QCOMPARE(job.item.taskStatus(), QStringLiteral("Network error"));
    // Only page 11 counts as done.
    QCOMPARE(job.item.progressCurrentValue(), 1u);
    QCOMPARE(job.states.count(State::Retrying), 3);
    QCOMPARE(job.item.taskState(), State::Failed);
    QCOMPARE(m_client.store()->requests(QStringLiteral("/documents/long/page/11/print")).size(), 3);
    QCOMPARE(m_client.store()->requests(QStringLiteral("/documents/long/page/12/print")).size(), 2);
    // The page printed before the failure never reaches the printer.
    QVERIFY(!QFile::exists(path));
}

void TestPrintTask::failingEndStepIsNoSuccess()
{
    // The folder of the chosen file disappears while the job prints: sending the job fails.
    auto folder = std::make_unique<QTemporaryDir>();
    const QString path = folder->filePath(QStringLiteral("out.pdf"));
    Job job(m_client, QStringLiteral("long"), {21, 22}, path);
    connect(job.task.data(), &CommonTask::progress, this, [&folder] { folder.reset(); });
    job.task->start();
    QTRY_VERIFY_WITH_TIMEOUT(job.item.isEnded(), 30000);

    QVERIFY(!job.item.isSuccessful());
    QVERIFY(job.item.isCritical());
    // The end step failed after every page was printed.
    QCOMPARE(job.states.mid(job.states.size() - 2), QList<State>({State::Finishing, State::Failed}));
    QCOMPARE(job.item.taskStatus(), QStringLiteral("Printer error"));
    // The same error text that StandardPrintPerformer::end reports when it cannot write its
    // output.
    QCOMPARE(job.item.taskInfo(), QStringLiteral("Error description: Cannot send document to the printer."));
    // Both pages were fetched, so the failure came only at the end step.
    QCOMPARE(m_client.pageRequests(QStringLiteral("long"), QStringLiteral("print")).size(), 2);
}

void TestPrintTask::cancelledJobPrintsNothing()
{
    const QString path = m_dir.filePath(QStringLiteral("cancelled.pdf"));
    // A file with known content stands at the output path, so the test can show that aborting
    // leaves it untouched.
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    QVERIFY(
        m_client.store()->addFault(StoreFault::delay(QStringLiteral("/documents/long/page/32/print"), 3000)));
    Job job(m_client, QStringLiteral("long"), {31, 32}, path);
    // The first progress signal, after page 31, aborts the job.
    connect(job.task.data(), &CommonTask::progress, &job.item, &LongTimeOperationItem::abortOperation);
    job.task->start();
    // Waits for the task to destroy itself rather than for the item.
    QTRY_VERIFY_WITH_TIMEOUT(!job.task, 30000);

    QVERIFY(!job.item.isSuccessful());
    QCOMPARE(job.states.last(), State::Aborted);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("earlier"));
    // No hidden file whose name starts with ".cancelled" may be left in the folder.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral(".cancelled*")}, QDir::Files | QDir::Hidden),
             QStringList());
}

void TestPrintTask::queueRunsOneJobAtATime()
{
    // The 5 s delay on page 35 keeps the first job busy while the others wait.
    QVERIFY(
        m_client.store()->addFault(StoreFault::delay(QStringLiteral("/documents/long/page/35/print"), 5000)));
    PrintLiteManager queue;
    Job first(m_client, QStringLiteral("long"), {35}, m_dir.filePath(QStringLiteral("q1.pdf")));
    Job second(m_client, QStringLiteral("portrait"), {1}, m_dir.filePath(QStringLiteral("q2.pdf")));
    Job third(m_client, QStringLiteral("mixed"), {1}, m_dir.filePath(QStringLiteral("q3.pdf")));
    queue.enqueue(first.task);
    queue.enqueue(second.task);
    queue.enqueue(third.task);
    // The first job is running, so only the other two are counted as waiting.
    QCOMPARE(queue.waitingCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(first.item.taskStatus(), QStringLiteral("Preparing printer..."), 30000);
    // A waiting job has emitted no status yet.
    QVERIFY(second.item.taskStatus().isEmpty());
    QVERIFY(third.item.taskStatus().isEmpty());
    QCOMPARE(second.task->state(), State::Waiting);

    // Aborted while it waits, the second job goes without a request.
    second.item.abortOperation();
    QTRY_VERIFY(!second.task);
    // A job aborted while waiting goes straight to Aborted, with no other state.
    QCOMPARE(second.states, QList<State>({State::Aborted}));
    QVERIFY(third.item.taskStatus().isEmpty());

    // Aborting the running job lets the queue move on to the third one.
    first.item.abortOperation();
    QTRY_VERIFY_WITH_TIMEOUT(third.item.isEnded(), 30000);
    QVERIFY(third.item.isSuccessful());
    // The first job stopped after its two opening statuses, and the second never emitted any.
    QVERIFY(first.statuses.size() == 2 && second.statuses.isEmpty());
    QVERIFY(m_client.store()->requests(QStringLiteral("/documents/portrait/.*")).isEmpty());
    // The third job runs from its first step.
    QCOMPARE(third.statuses.first(), QStringLiteral("Checking permissions..."));
}

QTEST_MAIN(TestPrintTask)
#include "tst_printtask.moc"
