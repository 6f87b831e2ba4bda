/*
 * Runs CopyTask against the store emulator through a TestClient and checks the resulting PDF file,
 * the task's states and status texts, and the panel item the task drives. Each test builds a Copy,
 * which binds a new task to a LongTimeOperationItem and records every status and state, starts the
 * task, and waits until the item has ended or the task object is gone. Output is read back with
 * PrintedPdf and compared with a reference that qpdf splices from the store's sample file. Store
 * faults and a small tmpfs from SmallFileSystem bring in failures; init clears faults and the
 * request log before each test.
 */
#include "printedpdf.h"
#include "smallfilesystem.h"
#include "support/testclient.h"

#include "operations/copytask.h"
#include "operations/longtimeoperationitem.h"

#include <QAbstractNetworkCache>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One copy as the order desk makes it: a task bound to a panel item.
struct Copy
{
    Copy(TestClient &client, const QString &id, const QList<int> &pages, const QString &fileName)
        : item(CopyOperation, id),
          task(new CopyTask(client.store()->documentUrl(id), pages, fileName, QString(), client.manager()))
    {
        // The progress maximum is the number of pages requested, so a full copy of {4, 2} ends
        // with a current value of 2.
        item.setProgressMaxValue(quint32(pages.size()));
        // From here the item's state, status and info follow the task, and the tests read them
        // from the item.
        connectTaskToItem(task, &item);
        // These connections have no context object, so they last as long as the task. ~Copy
        // deletes the task before the member lists are destroyed.
        QObject::connect(task.data(), &CommonTask::statusChanged,
                         [this](const QString &text) { statuses << text; });
        QObject::connect(task.data(), &CommonTask::stateChanged,
                         [this](CommonTask::State state) { states << state; });
    }
    // The QPointer is null once the task has been deleted elsewhere, and deleting null does
    // nothing, so the destructor works in both cases.
    ~Copy() { delete task.data(); }

    LongTimeOperationItem item;
    // A QPointer lets a test wait with !copy.task until the task object has been destroyed.
    QPointer<CopyTask> task;
    QStringList statuses;
    QList<CommonTask::State> states;
};

using State = CommonTask::State;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing file differs from any expected
    // non-empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCopyTask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void copiesPagesInTheOrderGiven();
    void deniedCopyWritesNothing();
    void unwritableTarget();
    void failedCopyKeepsEarlierFile();
    void failedCopyKeepsPagesCopiedSoFar();
    void fullDisk_data();
    void fullDisk();
    void copiedPagesStayOutOfTheDiskCache();
    void abortKeepsPagesCopiedSoFar();
    void destroyedWhileAppendingLeavesCompleteFile();

private:
    QString sample(const QString &id) const
    {
        return m_client.store()->samplesDir() + QLatin1Char('/') + id + ".pdf";
    }

    TestClient m_client;
    QTemporaryDir m_dir;
};

void TestCopyTask::initTestCase()
{
    QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
}

void TestCopyTask::init()
{
    // Clearing before each test keeps one test's faults and logged requests out of the next test's
    // page-request counts.
    QVERIFY(m_client.store()->clearFaults());
    QVERIFY(m_client.store()->clearRequestLog());
}

void TestCopyTask::copiesPagesInTheOrderGiven()
{
    const QString path = m_dir.filePath(QStringLiteral("copy.pdf"));
    Copy copy(m_client, QStringLiteral("long"), {4, 2}, path);
    copy.task->start();
    QTRY_VERIFY_WITH_TIMEOUT(copy.item.isEnded(), 30000);

    QVERIFY(copy.item.isSuccessful());
    // There is one status per page, in the listed order 4 then 2, which shows that pages are
    // fetched in the order given and are not sorted.
    QCOMPARE(copy.statuses, QStringList({"Checking permissions ...", "Copying page: 4", "Copying page: 2",
                                         "All pages were processed"}));
    // Each page passes through Fetching and then Processing. Finishing comes once, before
    // Succeeded.
    QCOMPARE(copy.states,
             QList<State>({State::CheckingPermission, State::Fetching, State::Processing, State::Fetching,
                           State::Processing, State::Finishing, State::Succeeded}));
    QCOMPARE(copy.item.taskState(), State::Succeeded);
    QCOMPARE(copy.item.progressCurrentValue(), 2u);

    // The same pages spliced by qpdf from the store's file, both rendered by Poppler.
    const QString reference = m_dir.filePath(QStringLiteral("reference.pdf"));
    // qpdf builds a new PDF from pages 4 and 2 of the sample, in that order. An exit code of 0
    // means the reference was written.
    QCOMPARE(QProcess::execute(QStringLiteral("qpdf"),
                               {"--empty", "--pages", sample("long"), "4,2", "--", reference}),
             0);
    PrintedPdf copied(path);
    PrintedPdf expected(reference);
    QCOMPARE(copied.pageCount(), 2);
    QCOMPARE(copied.text(0), QStringLiteral("Page 4"));
    QCOMPARE(copied.text(1), QStringLiteral("Page 2"));
    // Both files are rendered at 72 dpi and compared pixel for pixel, so the copied pages must
    // look exactly like qpdf's.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(copied.render(i, 72), expected.render(i, 72));
    // In the PDF version of its first page's file (a new document alone would be 1.3).
    QVERIFY(readFile(path).startsWith("%PDF-1.4\n"));
}

void TestCopyTask::deniedCopyWritesNothing()
{
    const QString path = m_dir.filePath(QStringLiteral("denied.pdf"));
    Copy copy(m_client, QStringLiteral("rotated"), {1, 2}, path);
    copy.task->start();
    QTRY_VERIFY_WITH_TIMEOUT(copy.item.isEnded(), 30000);

    QVERIFY(!copy.item.isSuccessful());
    // Only the permission check runs. The request log shows that no page of the document was
    // fetched for copying.
    QCOMPARE(copy.states, QList<State>({State::CheckingPermission, State::Failed}));
    QCOMPARE(copy.item.taskStatus(), QStringLiteral("You have no permissions for copy"));
    QCOMPARE(copy.item.taskInfo(), QStringLiteral("Restricted pages: 1-2"));
    QVERIFY(m_client.pageRequests(QStringLiteral("rotated"), QStringLiteral("copy")).isEmpty());
    QVERIFY(!QFile::exists(path));
}

void TestCopyTask::unwritableTarget()
{
    // The folder "missing" does not exist, so the file cannot be created. The error names page 13,
    // the page that could not be saved.
    const QString path = m_dir.filePath(QStringLiteral("missing/copy.pdf"));
    Copy copy(m_client, QStringLiteral("long"), {13}, path);
    copy.task->start();
    QTRY_VERIFY_WITH_TIMEOUT(copy.item.isEnded(), 30000);

    QVERIFY(!copy.item.isSuccessful());
    QVERIFY(copy.item.isCritical());
    QCOMPARE(copy.item.taskStatus(), QStringLiteral("Error saving page: 13"));
    QVERIFY(copy.item.taskInfo().startsWith(QStringLiteral("Error description: ")));
    QVERIFY(!QFile::exists(path));
}

void TestCopyTask::failedCopyKeepsEarlierFile()
{
    // Refused before the first page was copied: nothing to keep.
    const QString path = m_dir.filePath(QStringLiteral("earlier.pdf"));
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    // Page 15, the first in the list, is refused with 403, so no page is copied. The earlier file
    // must stay byte for byte, and no other file whose name starts with "earlier" may be left,
    // hidden ones included.
    QVERIFY(
        m_client.store()->addFault(StoreFault::status(QStringLiteral("/documents/long/page/15/copy"), 403)));

    Copy copy(m_client, QStringLiteral("long"), {15, 16}, path);
    copy.task->start();
    QTRY_VERIFY_WITH_TIMEOUT(copy.item.isEnded(), 30000);

    QVERIFY(!copy.item.isSuccessful());
    QCOMPARE(copy.item.taskStatus(), QStringLiteral("Access denied"));
    QCOMPARE(readFile(path), QByteArray("earlier"));
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("earlier*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("earlier.pdf")});
}

void TestCopyTask::failedCopyKeepsPagesCopiedSoFar()
{
    // The store fails page 3 of 5 for good: the two pages before it make a complete file, and the
    // row says so after the reason.
    const QString path = m_dir.filePath(QStringLiteral("interrupted.pdf"));
    QVERIFY(
        m_client.store()->addFault(StoreFault::status(QStringLiteral("/documents/long/page/27/copy"), 500)));
    Copy copy(m_client, QStringLiteral("long"), {25, 26, 27, 28, 29}, path);
    copy.task->start();
    QTRY_VERIFY_WITH_TIMEOUT(copy.item.isEnded(), 30000);

    QVERIFY(!copy.item.isSuccessful());
    QCOMPARE(copy.item.taskState(), State::Failed);
    QCOMPARE(copy.item.taskStatus(), QStringLiteral("Network error"));
    // The info joins the server's reason with the number of pages that were saved.
    QCOMPARE(copy.item.taskInfo(), QStringLiteral("Status code: 500, server replied: Internal Server Error. "
                                                  "2 of 5 pages were saved to the file"));
    PrintedPdf copied(path);
    QVERIFY(copied.isValid());
    QCOMPARE(copied.pageCount(), 2);
    QCOMPARE(copied.text(0), QStringLiteral("Page 25"));
    QCOMPARE(copied.text(1), QStringLiteral("Page 26"));
    // Page 27 fails with 500 on every attempt. Pages 25 and 26 are requested once each and page 27
    // four times (the first try and three retries), which makes 6 requests; pages 28 and 29 are
    // never asked for.
    QCOMPARE(m_client.pageRequests(QStringLiteral("long"), QStringLiteral("copy")).size(), 2 + 4);
}

// A full disk, found when the file is written: never success, "Error saving page: %1" with the
// system's reason, no broken file and an earlier file of that name byte for byte as it was. A small
// copy still sits in the file's write buffer when the file is put in place.
void TestCopyTask::fullDisk_data()
{
    QTest::addColumn<int>("pageCount");
    QTest::newRow("one page, still in the write buffer") << 1;
    QTest::newRow("forty pages") << 40;
}

void TestCopyTask::fullDisk()
{
    QFETCH(int, pageCount);
    // The default 1m tmpfs is used. Without the right to mount, the test is skipped.
    SmallFileSystem disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.errorString()));
    const QString path = disk.filePath(QStringLiteral("copy.pdf"));
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    QCOMPARE(earlier.write("earlier"), 7);
    earlier.close();
    // fill(0) leaves no free bytes, so any new write to the disk fails.
    QVERIFY(disk.fill(0));

    QList<int> pages;
    for (int page = 1; page <= pageCount; ++page)
        pages << page;
    Copy copy(m_client, QStringLiteral("long"), pages, path);
    copy.task->start();
    QTRY_VERIFY_WITH_TIMEOUT(copy.item.isEnded(), 60000);

    QVERIFY(!copy.item.isSuccessful());
    QCOMPARE(copy.item.taskState(), State::Failed);
    QVERIFY(copy.item.isCritical());
    // In both rows the error names the last page, because the full disk shows only when the file
    // is written and not while pages are fetched.
    QCOMPARE(copy.item.taskStatus(), QStringLiteral("Error saving page: %1").arg(pageCount));
    QCOMPARE(copy.item.taskInfo(), QStringLiteral("Error description: No space left on device"));
    QCOMPARE(readFile(path), QByteArray("earlier"));
    // Only the earlier file and the filler remain: no partial or temporary file is left beside
    // them.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("copy.pdf"), QStringLiteral("filler")}));
}

void TestCopyTask::copiedPagesStayOutOfTheDiskCache()
{
    const QString path = m_dir.filePath(QStringLiteral("uncached.pdf"));
    Copy copy(m_client, QStringLiteral("long"), {31, 32}, path);
    copy.task->start();
    QTRY_VERIFY_WITH_TIMEOUT(copy.item.isEnded(), 30000);
    QVERIFY(copy.item.isSuccessful());
    QAbstractNetworkCache *cache = m_client.manager()->cache();
    QVERIFY(cache);
    for (const StoreRequest &request :
         m_client.pageRequests(QStringLiteral("long"), QStringLiteral("copy"))) {
        // Each logged request's full URL, query included, is rebuilt to look it up in the
        // manager's cache. Neither metadata nor data may be stored for it.
        QUrl url = m_client.store()->baseUrl().resolved(QUrl(request.path));
        url.setQuery(request.rawQuery.isEmpty() ? QString() : request.rawQuery);
        QVERIFY2(!cache->metaData(url).isValid(), qPrintable(url.toString()));
        QVERIFY2(!cache->data(url), qPrintable(url.toString()));
    }
}

void TestCopyTask::abortKeepsPagesCopiedSoFar()
{
    const QString path = m_dir.filePath(QStringLiteral("aborted.pdf"));
    // Page 19's reply is held back for 3000 ms, so the abort after two pages arrives while page 19
    // is still on its way.
    QVERIFY(
        m_client.store()->addFault(StoreFault::delay(QStringLiteral("/documents/long/page/19/copy"), 3000)));
    Copy copy(m_client, QStringLiteral("long"), {17, 18, 19}, path);
    // The item is the receiver, so this connection ends with the item. The abort is made at the
    // moment progress reaches two copied pages.
    connect(copy.task.data(), &CommonTask::progress, &copy.item, [&copy](quint32 done) {
        if (done == 2)
            copy.item.abortOperation();
    });
    copy.task->start();
    // The wait is for the task object itself to be destroyed, not only for the item to end.
    QTRY_VERIFY_WITH_TIMEOUT(!copy.task, 30000);

    QVERIFY(!copy.item.isSuccessful());
    // The file with the pages so far is put in place before the task ends.
    QCOMPARE(copy.states.mid(copy.states.size() - 2), QList<State>({State::Finishing, State::Aborted}));
    PrintedPdf copied(path);
    QVERIFY(copied.isValid());
    QCOMPARE(copied.pageCount(), 2);
    QCOMPARE(copied.text(0), QStringLiteral("Page 17"));
    QCOMPARE(copied.text(1), QStringLiteral("Page 18"));
    // QTRY is used because the info text may arrive after the states checked above.
    QTRY_COMPARE(copy.item.taskInfo(), QStringLiteral("2 of 3 pages were saved to the file"));
}

void TestCopyTask::destroyedWhileAppendingLeavesCompleteFile()
{
    // The task goes (its owner is deleted) just after the append of the first page was handed to
    // the pool: the append ends before the output is closed.
    const QString path = m_dir.filePath(QStringLiteral("destroyed.pdf"));
    Copy copy(m_client, QStringLiteral("long"), {23, 24}, path);
    // The connection is queued, so the delete runs from the event loop after the Processing change
    // has returned, which is after the append of page 23 was handed over. A direct slot would
    // delete the task while it is still emitting its own signal.
    connect(
        copy.task.data(), &CommonTask::stateChanged, this,
        [&copy](CommonTask::State state) {
            if (state == State::Processing)
                delete copy.task.data();
        },
        Qt::QueuedConnection);
    copy.task->start();
    QTRY_VERIFY_WITH_TIMEOUT(!copy.task, 30000);

    PrintedPdf copied(path);
    QVERIFY(copied.isValid());
    // There is one page only: page 24 was never fetched, yet page 23 is complete in a valid file.
    QCOMPARE(copied.pageCount(), 1);
    QCOMPARE(copied.text(0), QStringLiteral("Page 23"));
}

QTEST_MAIN(TestCopyTask)
#include "tst_copytask.moc"
