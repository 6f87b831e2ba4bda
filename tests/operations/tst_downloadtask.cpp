// Downloads against the store emulator over real HTTPS, into real files.

#include "document/service/webapiprotocolreply.h"
#include "operations/downloadtask.h"
#include "smallfilesystem.h"
#include "support/largepdf.h"
#include "support/testclient.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// This is true only if the file opens and every byte is written. An empty buffer counts as
// written.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Everything a task reported, for one download.
struct Run
{
    // Each spy records only the signals emitted after it is constructed, so a Run is made right
    // after its task.
    explicit Run(DownloadTask *task)
        : finished(task, &CommonTask::finished), succeeded(task, &CommonTask::successfulFinished),
          status(task, &CommonTask::statusChanged), critical(task, &CommonTask::criticalStatusChanged),
          info(task, &CommonTask::infoChanged)
    {
    }
    // An empty spy gives an empty string, which is how serverErrors expects "no info" for the 403
    // row.
    QString lastInfo() const { return info.isEmpty() ? QString() : info.last().first().toString(); }
    QString lastCritical() const
    {
        return critical.isEmpty() ? QString() : critical.last().first().toString();
    }

    QSignalSpy finished, succeeded, status, critical, info;
};

} // namespace

class TestDownloadTask : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Members are initialized in declaration order, so m_root exists before the client is given
    // its path as the folder the store serves.
    TestClient m_client{{}, m_root.path()};
    StoreEmulator *m_store = nullptr;
    QByteArray m_large;
    QByteArray m_medium;

    QUrl documentUrl(const QString &id) const { return m_store->documentUrl(id); }
    QString documentPath(const QString &id) const { return QStringLiteral("/documents/") + id; }

private slots:
    void initTestCase()
    {
        // A folder of its own: the samples plus a generated 25 MB document.
        m_large = largePdf(25 * 1000 * 1000);
        // The generated document is checked only to be larger than the requested size, not equal
        // to it.
        QVERIFY(m_large.size() > 25 * 1000 * 1000);
        QVERIFY(writeFile(m_root.filePath(QStringLiteral("large.pdf")), m_large));
        m_medium = largePdf(3 * 1000 * 1000);
        QVERIFY(writeFile(m_root.filePath(QStringLiteral("medium.pdf")), m_medium));
        QVERIFY(QFile::copy(QStringLiteral(FOLVANE_FIXTURES_DIR "/portrait.pdf"),
                            m_root.filePath(QStringLiteral("portrait.pdf"))));
        QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
        m_store = m_client.store();
    }

    void init()
    {
        QVERIFY(m_store->clearFaults());
        QVERIFY(m_store->clearRequestLog());
    }

    // A document of a few megabytes is written at once when it has arrived: while it is on its way
    // nothing of it is on the disk.
    void smallDocumentWrittenAtTheEnd()
    {
        // The store sends the medium document slowly, so several progress reports arrive before it
        // has finished.
        QVERIFY(
            m_store->addFault(StoreFault::slowBody(documentPath(QStringLiteral("medium")), 256 * 1024, 50)));
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("medium.pdf"));
        auto *task =
            new DownloadTask(documentUrl(QStringLiteral("medium")), target, nullptr, m_client.manager());
        Run run(task);
        QList<qint64> bytesOnDisk; // at each progress report before the end
        // At every report below 100 percent, the sizes of all files in the folder are summed,
        // hidden ones included, so a hidden temporary file would be counted too.
        connect(task, &CommonTask::progress, this, [&](quint32 percent) {
            if (percent >= 100)
                return;
            qint64 bytes = 0;
            for (const QFileInfo &file : QDir(folder.path()).entryInfoList(QDir::Files | QDir::Hidden))
                bytes += file.size();
            bytesOnDisk << bytes;
        });
        QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, 30000);
        QCOMPARE(run.succeeded.count(), 1);
        // At least three reports are required, so that the all-zero check below cannot pass with
        // no reports at all.
        QVERIFY2(bytesOnDisk.size() >= 3, qPrintable(QString::number(bytesOnDisk.size())));
        for (qint64 bytes : qAsConst(bytesOnDisk))
            QCOMPARE(bytes, qint64(0));
        QCOMPARE(readFile(target), m_medium);
        delete task;
    }

    void largeDocumentArrivesWholeInChunks()
    {
        // Slow enough that the transfer is seen in progress.
        QVERIFY(m_store->addFault(StoreFault::slowBody(documentPath(QStringLiteral("large")), 1 << 20, 15)));
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("large.pdf"));
        auto *task =
            new DownloadTask(documentUrl(QStringLiteral("large")), target, nullptr, m_client.manager());
        Run run(task);
        qint64 firstWrite = 0;
        bool writtenBeforeTheEnd = false;
        QList<quint32> percents;
        connect(task, &CommonTask::progress, task, [&](quint32 percent) {
            percents << percent;
            // firstWrite keeps writtenBytes from the first report in which anything has been
            // written. It must exceed FlushThreshold, so the data reaches the disk in chunks
            // larger than that threshold and not bit by bit.
            if (!firstWrite && task->writtenBytes())
                firstWrite = task->writtenBytes();
            if (percent < 100 && task->writtenBytes())
                writtenBeforeTheEnd = true;
        });
        QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, 60000);
        QCOMPARE(run.succeeded.count(), 1);
        QCOMPARE(readFile(target), m_large);
        QVERIFY(writtenBeforeTheEnd);
        QVERIFY2(firstWrite > DownloadTask::FlushThreshold, qPrintable(QString::number(firstWrite)));
        // The percentages never go down, and the last one is 100.
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
        QCOMPARE(percents.last(), 100u);
        // Only when the percentage grows; the end repeats 100.
        const QList<quint32> growing = percents.mid(0, percents.size() - 1);
        // All reports but the last are distinct, so a report is made only when the percentage
        // grows.
        QCOMPARE(QSet<quint32>(growing.begin(), growing.end()).size(), growing.size());
        QCOMPARE(run.status.last().first().toString(), QStringLiteral("Download completed"));
        // The same size text fills both %1 places, for the bytes received and for the total.
        QCOMPARE(run.lastInfo(), QStringLiteral("Downloaded: %1 from %1").arg(sizeText(m_large.size())));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("large.pdf")});
        delete task;
    }

    // A failed or aborted download leaves no new file and the earlier one as it was.
    void failureKeepsTheEarlierFile_data()
    {
        QTest::addColumn<bool>("abortIt");
        QTest::newRow("body cut by the store") << false;
        QTest::newRow("aborted by the user") << true;
        QTest::newRow("aborted while a retry waits") << true;
    }

    void failureKeepsTheEarlierFile()
    {
        QFETCH(bool, abortIt);
        const QString path = documentPath(QStringLiteral("large"));
        // The third row has the same column value as the second and differs only in its tag, which
        // contains "retry".
        const bool retrying = QByteArray(QTest::currentDataTag()).contains("retry");
        // Each row sets its own fault. A 500 fails the first attempt so that a retry waits; a slow
        // body leaves time to abort in the middle of the transfer; cutMidBody ends the body
        // partway through.
        if (retrying)
            QVERIFY(m_store->addFault(StoreFault::status(path, 500)));
        else if (abortIt)
            QVERIFY(m_store->addFault(StoreFault::slowBody(path, 1 << 20, 50)));
        else
            QVERIFY(m_store->addFault(StoreFault::cutMidBody(path, 12 << 20)));
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("large.pdf"));
        const QByteArray earlier("an earlier file of that name");
        QVERIFY(writeFile(target, earlier));

        auto *task =
            new DownloadTask(documentUrl(QStringLiteral("large")), target, nullptr, m_client.manager());
        Run run(task);
        if (retrying) {
            QTRY_COMPARE(task->state(), CommonTask::State::Retrying); // the first attempt failed
            QCOMPARE(m_store->requests(path, "GET").size(), 1);
            // abort is called twice, and the second call must change nothing: finished is still
            // counted once below.
            task->abort();
            task->abort();
        } else if (abortIt) {
            QSignalSpy progress(task, &CommonTask::progress);
            QTRY_VERIFY(!progress.isEmpty());
            task->abort();
            task->abort();
        }
        QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, 30000);
        QCOMPARE(run.succeeded.count(), 0);
        if (!abortIt)
            QCOMPARE(run.lastCritical(), QStringLiteral("Network error"));
        // The earlier file is unchanged, and it is the only file in the folder.
        QCOMPARE(readFile(target), earlier);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("large.pdf")});
        // After the task is deleted, the file is still unchanged and no further finished signal
        // has come.
        delete task;
        QCOMPARE(readFile(target), earlier);
        QCOMPARE(run.finished.count(), 1);
    }

    void serverErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("critical");
        QTest::addColumn<QString>("info");
        // For 500 there is one request plus three retries, 4 in all; 403 is not retried, so there
        // is 1 request.
        QTest::newRow("500 retried three times")
            << 500 << 4 << QStringLiteral("Network error")
            << QStringLiteral("Status code: 500, server replied: Internal Server Error");
        QTest::newRow("403 reported at once") << 403 << 1 << QStringLiteral("Access denied") << QString();
    }

    void serverErrors()
    {
        QFETCH(int, status);
        QFETCH(int, requests);
        QFETCH(QString, critical);
        QFETCH(QString, info);
        const QString path = documentPath(QStringLiteral("portrait"));
        QVERIFY(m_store->addFault(StoreFault::status(path, status)));
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("portrait.pdf"));
        auto *task =
            new DownloadTask(documentUrl(QStringLiteral("portrait")), target, nullptr, m_client.manager());
        Run run(task);
        QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, 20000);
        QCOMPARE(run.succeeded.count(), 0);
        QCOMPARE(run.lastCritical(), critical);
        QCOMPARE(run.lastInfo(), info);
        const QList<StoreRequest> sent = m_store->requests(path, "GET");
        QCOMPARE(sent.size(), requests);
        for (int i = 1; i < sent.size(); ++i)
            QVERIFY2(sent[i].startedMs - sent[i - 1].finishedMs >= 1900, "retries come 2 s apart");
        // A failed download creates no target file.
        QVERIFY(!QFile::exists(target));
        delete task;
    }

    // A download the web engine started and the desk handed over, whether it is still running, has
    // ended, or failed while the user chose the file.
    void continuesAReplyOfTheBrowser_data()
    {
        QTest::addColumn<bool>("endedFirst");
        QTest::addColumn<int>("status");
        QTest::newRow("still running") << false << 0;
        QTest::newRow("already ended") << true << 0;
        QTest::newRow("already denied") << true << 403;
    }

    void continuesAReplyOfTheBrowser()
    {
        QFETCH(bool, endedFirst);
        QFETCH(int, status);
        const QString path = documentPath(QStringLiteral("portrait"));
        if (status)
            QVERIFY(m_store->addFault(StoreFault::status(path, status)));
        QUrl url = documentUrl(QStringLiteral("portrait"));
        url.setQuery(QStringLiteral("download=1"));
        // The reply is made directly on the manager, the way the browser's would be. With
        // endedFirst it has already finished before the task takes it over.
        QNetworkReply *inner = m_client.manager()->get(QNetworkRequest(url));
        if (endedFirst) {
            QSignalSpy ended(inner, &QNetworkReply::finished);
            QVERIFY(ended.wait(10000));
        }
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("portrait.pdf"));
        // The task receives the reply through a WebApiProtocolProxy and must send no request of
        // its own: the store logs only this one GET.
        auto *task = new DownloadTask(url, target, new WebApiProtocolProxy(inner, inner->parent()),
                                      m_client.manager());
        Run run(task);
        QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, 20000);
        // In every row the store sees exactly one request, the one made above.
        QCOMPARE(m_store->requests(path, "GET").size(), 1);
        if (status) {
            QCOMPARE(run.lastCritical(), QStringLiteral("Access denied"));
            QVERIFY(!QFile::exists(target));
        } else {
            QCOMPARE(run.succeeded.count(), 1);
            QCOMPARE(readFile(target), readFile(QStringLiteral(FOLVANE_FIXTURES_DIR "/portrait.pdf")));
        }
        delete task;
    }

    void unwritableTargetIsReportedAtOnce()
    {
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("missing/portrait.pdf"));
        auto *task =
            new DownloadTask(documentUrl(QStringLiteral("portrait")), target, nullptr, m_client.manager());
        Run run(task);
        // The failure comes before any network work: finished fires within 5 s and the store has
        // logged no request for the document.
        QVERIFY(run.finished.wait(5000));
        QCOMPARE(run.lastCritical(), QStringLiteral("Unable to write data to file: %1").arg(target));
        QCOMPARE(run.succeeded.count(), 0);
        QVERIFY(m_store->requests(documentPath(QStringLiteral("portrait"))).isEmpty());
        delete task;
    }

    // A full disk: whether it is found at a flush of a large document or only when the file is put
    // in place, the row shows the error, nothing counts as completed and the earlier file of that
    // name stays byte for byte.
    void fullDiskKeepsTheEarlierFile_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("small document, found at the end") << QStringLiteral("portrait");
        QTest::newRow("large document, found at a flush") << QStringLiteral("large");
    }

    void fullDiskKeepsTheEarlierFile()
    {
        QFETCH(QString, id);
        SmallFileSystem disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.errorString()));
        const QString target = disk.filePath(id + QStringLiteral(".pdf"));
        // 3000 bytes of earlier content are written first, and the fill then leaves no room for
        // the new file.
        const QByteArray earlier(3000, 'e');
        QVERIFY(writeFile(target, earlier));
        // No room left for the new file (the file system hands out whole pages of memory).
        QVERIFY(disk.fill(0));

        auto *task = new DownloadTask(documentUrl(id), target, nullptr, m_client.manager());
        Run run(task);
        QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, 60000);
        QCOMPARE(run.succeeded.count(), 0);
        QCOMPARE(task->state(), CommonTask::State::Failed);
        QCOMPARE(run.lastCritical(), QStringLiteral("Unable to write data to file: %1").arg(target));
        // No status report may ever have said "Download completed", not even briefly before the
        // failure.
        for (const QList<QVariant> &status : qAsConst(run.status))
            QVERIFY(status.first().toString() != QStringLiteral("Download completed"));
        QCOMPARE(readFile(target), earlier);
        // Only the filler and the earlier file remain, in name order.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("filler"), id + QStringLiteral(".pdf")}));
        delete task;
        QCOMPARE(readFile(target), earlier);
    }

    // An empty answer is no document: no file, and the earlier one stays.
    void emptyAnswerLeavesNoFile_data()
    {
        QTest::addColumn<bool>("earlierFile");
        QTest::newRow("no earlier file") << false;
        QTest::newRow("earlier file") << true;
    }

    void emptyAnswerLeavesNoFile()
    {
        QFETCH(bool, earlierFile);
        // A 200 answer with a PDF content type and an empty body counts as a failure.
        StoreFault empty = StoreFault::status(documentPath(QStringLiteral("portrait")), 200);
        empty.contentType = "application/pdf";
        empty.body = QByteArray("");
        QVERIFY(m_store->addFault(empty));
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("portrait.pdf"));
        if (earlierFile)
            QVERIFY(writeFile(target, "earlier"));
        auto *task =
            new DownloadTask(documentUrl(QStringLiteral("portrait")), target, nullptr, m_client.manager());
        Run run(task);
        QTRY_COMPARE_WITH_TIMEOUT(run.finished.count(), 1, 20000);
        QCOMPARE(run.succeeded.count(), 0);
        QCOMPARE(run.lastCritical(), QStringLiteral("The downloaded document is empty"));
        delete task;
        // Without an earlier file no file is created; with one, that file stays as it was.
        QCOMPARE(QFile::exists(target), earlierFile);
        if (earlierFile)
            QCOMPARE(readFile(target), QByteArray("earlier"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), earlierFile ? 1 : 0);
    }

    // Twenty downloads started at once all complete, every time.
    void twentyAtOnce()
    {
        const QByteArray expected = readFile(QStringLiteral(FOLVANE_FIXTURES_DIR "/portrait.pdf"));
        // Ten rounds of twenty downloads of the same document into twenty different files test the
        // downloads running side by side. A failure message names the round, the download, and its
        // last critical and info texts.
        for (int round = 0; round < 10; ++round) {
            QTemporaryDir folder;
            QList<DownloadTask *> tasks;
            std::vector<std::unique_ptr<Run>> runs;
            for (int i = 0; i < 20; ++i) {
                tasks << new DownloadTask(documentUrl(QStringLiteral("portrait")),
                                          folder.filePath(QStringLiteral("%1.pdf").arg(i)), nullptr,
                                          m_client.manager());
                runs.push_back(std::make_unique<Run>(tasks.last()));
            }
            for (int i = 0; i < 20; ++i) {
                QTRY_COMPARE_WITH_TIMEOUT(runs[size_t(i)]->finished.count(), 1, 60000);
                QVERIFY2(runs[size_t(i)]->succeeded.count() == 1,
                         qPrintable(QStringLiteral("round %1, download %2: %3 / %4")
                                        .arg(round)
                                        .arg(i)
                                        .arg(runs[size_t(i)]->lastCritical(), runs[size_t(i)]->lastInfo())));
                QCOMPARE(readFile(folder.filePath(QStringLiteral("%1.pdf").arg(i))), expected);
            }
            // All tasks are deleted at the end of each round, before the round's folder is
            // removed.
            qDeleteAll(tasks);
        }
    }

    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // The unit goes up only above 1024: 1024 bytes stay "1024 b", 1048576 bytes give "1024
        // Kb", and 1234567 / 1048576 = 1.177 rounds to "1.18 Mb". Trailing zeros are dropped, as
        // in "1.5 Kb".
        QTest::newRow("1024 b") << qint64(1024) << QStringLiteral("1024 b");
        QTest::newRow("1.5 Kb") << qint64(1536) << QStringLiteral("1.5 Kb");
        QTest::newRow("1024 Kb") << qint64(1048576) << QStringLiteral("1024 Kb");
        QTest::newRow("1.18 Mb") << qint64(1234567) << QStringLiteral("1.18 Mb");
        QTest::newRow("0 b") << qint64(0) << QStringLiteral("0 b");
    }

    void sizeTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(sizeText(bytes), text);
    }
};

FOLVANE_CLIENT_TEST_MAIN(TestDownloadTask)
#include "tst_downloadtask.moc"
