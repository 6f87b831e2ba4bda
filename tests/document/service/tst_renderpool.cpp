// The rendering workers as real processes: the product's worker on real pages (a stuck one among
// them), and the test build of the worker with jobs that hold a worker or try to break out of
// its sandbox.
#include "document/service/renderpool.h"
#include "testpdf.h"
#include "testrenderworker.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char *const ChildPoolVariable = "FOLVANE_TEST_CHILD_POOL";

RenderWorkerOptions testWorker(qint64 room = RenderWorkerOptions::DefaultAddressSpaceRoom)
{
    RenderWorkerOptions options;
    options.program = QStringLiteral(FOLVANE_BINARY_DIR "/tests/folvane-render-worker-test");
    options.addressSpaceRoom = room;
    return options;
}

RenderWorkerOptions productWorker(qint64 room = RenderWorkerOptions::DefaultAddressSpaceRoom)
{
    RenderWorkerOptions options;
    options.addressSpaceRoom = room;
    return options;
}

std::shared_ptr<RenderJob> job(quint32 kind, RenderPriority priority, QList<int> *finished = nullptr,
                               int id = 0)
{
    RenderRequest request;
    request.kind = kind;
    auto made = std::make_shared<RenderJob>(request, priority);
    if (finished)
        made->onFinished = [finished, id] { finished->append(id); };
    return made;
}

std::shared_ptr<RenderJob> pageJob(const QByteArray &pdf, double dpi,
                                   RenderPriority priority = RenderPriority::Normal)
{
    RenderRequest request;
    request.pdf = SealedPdf::copyOf(pdf);
    request.dpi = dpi;
    auto made = std::make_shared<RenderJob>(request, priority);
    made->onFinished = [] {};
    return made;
}

bool ended(const std::shared_ptr<RenderJob> &job)
{
    return job->outcome() != RenderOutcome::Pending;
}

// A process that has ended (a zombie counts): its process descriptor reads as ready.
bool processEnded(qint64 pid)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd ready{fd, POLLIN, 0};
    const bool done = ::poll(&ready, 1, 0) == 1;
    ::close(fd);
    return done;
}

QByteArray procStatus(qint64 pid, const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return QByteArray();
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed();
    }
    return QByteArray();
}

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

qint64 residentKb()
{
    return procStatus(::getpid(), "VmRSS").split(' ').value(0).toLongLong();
}

bool waitForReady(RenderPool &pool, int workers)
{
    return QTest::qWaitFor([&] { return pool.idleWorkers() + pool.busyWorkers() >= workers; }, 60000);
}

// A pool starts one worker, and the others once it has rendered a page.
bool allWorkersReady(RenderPool &pool)
{
    RenderRequest request;
    request.pdf = SealedPdf::copyOf(readFixture(QStringLiteral("portrait.pdf")));
    request.dpi = 28.8;
    auto page = std::make_shared<RenderJob>(request, RenderPriority::Normal);
    pool.start(page);
    return QTest::qWaitFor([&] { return page->outcome() != RenderOutcome::Pending; }, 60000) &&
           page->outcome() == RenderOutcome::Rendered && waitForReady(pool, pool.workerCount()) &&
           pool.idleWorkers() == pool.workerCount();
}

// A page whose path has millions of points: the engine's working memory, not the picture, outgrows
// a small address space. The content stream is compressed, so the PDF stays small.
QByteArray pathBombPdf(int points)
{
    QByteArray content = "0 0 m\n";
    content.reserve(points * 8 + 16);
    for (int i = 0; i < points; ++i)
        content += (i % 2) ? "1 1 l\n" : "0 1 l\n";
    content += "f\n";
    // FlateDecode is a zlib stream: qCompress's without its four bytes of length.
    return makeTestPdf({{100, 100, 0, qCompress(content, 9).mid(4)}}, "/FlateDecode");
}

} // namespace

class TestRenderPool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void workersAreLockedDown();
    void currentPageIsNotQueuedBehindThumbnails();
    void readAheadGivesWayToThumbnails();
    void cancelledJobs();
    void overrunningJobEndsItsWorker();
    void stuckPage();
    void crashInTheMiddleOfAPage();
    void sandboxRefuses_data();
    void sandboxRefuses();
    void lyingWorkerIsReplaced_data();
    void lyingWorkerIsReplaced();
    void pageOverTheAddressSpaceLimit();
    void workersDieWithTheClient();

private:
    QTemporaryDir m_home;
};

void TestRenderPool::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The workers inherit it: the probes' home folder.
    qputenv("HOME", QFile::encodeName(m_home.path()));
}

void TestRenderPool::workersAreLockedDown()
{
    RenderPool pool(2, nullptr, productWorker());
    // One worker while the client starts; the second once the first page is rendered.
    QVERIFY(waitForReady(pool, 1));
    QCOMPARE(pool.workerProcesses().size(), 1);
    QVERIFY(allWorkersReady(pool));
    const QList<qint64> workers = pool.workerProcesses();
    QCOMPARE(workers.size(), 2);
    for (qint64 pid : workers) {
        QCOMPARE(procStatus(pid, "PPid").toLongLong(), qint64(::getpid()));
        QCOMPARE(procStatus(pid, "NoNewPrivs"), QByteArray("1"));
        QCOMPARE(procStatus(pid, "Seccomp"), QByteArray("2"));
        // The worker has nothing of the client's open beyond its socket: no network connection,
        // no file of the client's.
        const QStringList fds =
            QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System);
        for (const QString &fd : fds) {
            const QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd));
            QVERIFY2(fd.toInt() <= 3 || target.startsWith(QLatin1String("/usr/")) ||
                         target.startsWith(QLatin1String("/proc/")),
                     qPrintable(fd + QLatin1String(" -> ") + target));
        }
    }
}

void TestRenderPool::currentPageIsNotQueuedBehindThumbnails()
{
    RenderPool pool(2, nullptr, testWorker());
    QList<int> finished;
    QList<std::shared_ptr<RenderJob>> thumbnails;
    for (int id = 1; id <= 3; ++id) {
        thumbnails << job(TestWorkerJobs::WaitForCancel, RenderPriority::Background, &finished, id);
        pool.start(thumbnails.last());
    }
    // Thumbnails take every worker while nothing else waits.
    QVERIFY(waitForReady(pool, 2));
    QTRY_COMPARE_WITH_TIMEOUT(pool.busyWorkers(), 2, 60000);

    // The page stops a thumbnail and renders at once; the thumbnail goes back in line, not failed.
    auto page = pageJob(readFixture(QStringLiteral("portrait.pdf")), 72, RenderPriority::CurrentPage);
    page->onFinished = [&finished] { finished.append(0); };
    pool.start(page);
    QTRY_COMPARE_WITH_TIMEOUT(finished, QList<int>{0}, 60000);
    QCOMPARE(page->outcome(), RenderOutcome::Rendered);
    QTRY_COMPARE(pool.busyWorkers(), 2);
    for (const std::shared_ptr<RenderJob> &thumbnail : qAsConst(thumbnails))
        QCOMPARE(thumbnail->outcome(), RenderOutcome::Pending);

    // A waiting thumbnail moved up to normal priority takes a worker from the others.
    pool.setPriority(thumbnails[2], RenderPriority::Normal);
    QTRY_VERIFY(thumbnails[2]->workerProcess() != 0);
    QCOMPARE(finished, QList<int>{0});
}

void TestRenderPool::readAheadGivesWayToThumbnails()
{
    RenderPool pool(2, nullptr, testWorker());
    QList<int> finished;
    auto first = job(TestWorkerJobs::WaitForCancel, RenderPriority::ReadAhead, &finished, 1);
    auto second = job(TestWorkerJobs::WaitForCancel, RenderPriority::ReadAhead, &finished, 2);
    pool.start(first);
    pool.start(second);
    QVERIFY(waitForReady(pool, 2));
    QTRY_COMPARE_WITH_TIMEOUT(pool.busyWorkers(), 2, 60000);

    // A thumbnail in view stops one page read ahead, which waits in line instead of failing.
    auto thumbnail = job(TestWorkerJobs::WaitForCancel, RenderPriority::Background, &finished, 3);
    pool.start(thumbnail);
    QTRY_VERIFY(thumbnail->workerProcess() != 0);
    QVERIFY((first->workerProcess() == 0) != (second->workerProcess() == 0));
    QVERIFY(finished.isEmpty());
    QCOMPARE(first->outcome(), RenderOutcome::Pending);
    QCOMPARE(second->outcome(), RenderOutcome::Pending);
}

void TestRenderPool::cancelledJobs()
{
    RenderPool pool(2, nullptr, testWorker());
    QList<int> finished;
    auto running = job(TestWorkerJobs::WaitForCancel, RenderPriority::Normal, &finished, 1);
    auto blocker = job(TestWorkerJobs::WaitForCancel, RenderPriority::Normal, &finished, 2);
    auto waiting = job(TestWorkerJobs::WaitForCancel, RenderPriority::Normal, &finished, 3);
    pool.start(running);
    pool.start(blocker);
    pool.start(waiting);
    QTRY_COMPARE_WITH_TIMEOUT(pool.busyWorkers(), 2, 60000);

    // A waiting job never runs; a running one stops in its worker, which takes the next job.
    pool.cancel(waiting);
    running->onFinished = nullptr;
    pool.cancel(running);
    QTRY_COMPARE(pool.busyWorkers(), 1);
    QVERIFY(ended(running));
    QCOMPARE(waiting->attempts(), 0);
    pool.cancel(blocker);
    QTRY_COMPARE(finished, QList<int>{2});
    QCOMPARE(pool.workerProcesses().size(), 2); // no worker was lost to the cancellations
}

void TestRenderPool::overrunningJobEndsItsWorker()
{
    RenderPool pool(2, nullptr, testWorker());
    pool.setTimeLimit(300);
    QSignalSpy started(&pool, &RenderPool::renderingStarted);
    QList<int> finished;
    // Ignores its cancel flag, as a rendering inside the engine does.
    auto stuck = job(TestWorkerJobs::Hang, RenderPriority::CurrentPage, &finished, 1);
    pool.start(stuck);
    QTRY_COMPARE_WITH_TIMEOUT(finished, QList<int>{1}, 60000);
    QVERIFY(stuck->timedOut());
    QCOMPARE(started.count(), 1);
    const qint64 stuckWorker = started.first().first().toLongLong();
    QTRY_VERIFY(processEnded(stuckWorker));

    // Two workers for the next jobs: a fresh one took the stuck one's place.
    pool.setTimeLimit(RenderPool::DefaultTimeLimitMs);
    auto first = job(TestWorkerJobs::WaitForCancel, RenderPriority::Normal, &finished, 2);
    auto second = job(TestWorkerJobs::WaitForCancel, RenderPriority::Normal, &finished, 3);
    pool.start(first);
    pool.start(second);
    QTRY_COMPARE_WITH_TIMEOUT(pool.busyWorkers(), 2, 60000);
    QVERIFY(!pool.workerProcesses().contains(stuckWorker));
    pool.cancel(first);
    pool.cancel(second);
    QTRY_COMPARE(finished.size(), 3);
    QVERIFY(!first->timedOut() && !second->timedOut());
}

void TestRenderPool::stuckPage()
{
    RenderPool pool(2, nullptr, productWorker());
    QVERIFY(allWorkersReady(pool));
    const QList<qint64> before = pool.workerProcesses();
    const int threadsBefore = threadCount();
    const qint64 residentBefore = residentKb();

    // The tiling pattern's cells are 0.001 pt: the engine does not come back from this page.
    pool.setTimeLimit(1500);
    QSignalSpy started(&pool, &RenderPool::renderingStarted);
    auto stuck = pageJob(readFixture(QStringLiteral("hostile/stuck.pdf")), 96, RenderPriority::CurrentPage);
    pool.start(stuck);
    QTRY_VERIFY_WITH_TIMEOUT(ended(stuck), 60000);
    QCOMPARE(stuck->outcome(), RenderOutcome::TimedOut);
    QCOMPARE(stuck->attempts(), 1); // not tried again: it would only take as long once more
    const qint64 stuckWorker = started.first().first().toLongLong();
    QTRY_VERIFY(processEnded(stuckWorker));
    QVERIFY(waitForReady(pool, 2));
    QVERIFY(!pool.workerProcesses().contains(stuckWorker));
    QVERIFY(before.contains(stuckWorker));

    // Nothing of it stays in the client: no thread, no memory.
    QCOMPARE(threadCount(), threadsBefore);
    const qint64 grownKb = residentKb() - residentBefore;
    qInfo() << "resident memory grew by" << grownKb << "kB";
    QVERIFY2(grownKb < 8 * 1024, qPrintable(QString::number(grownKb)));

    // The next page renders; quitting right after ends every worker at once.
    pool.setTimeLimit(RenderPool::DefaultTimeLimitMs);
    auto next = pageJob(readFixture(QStringLiteral("portrait.pdf")), 72);
    pool.start(next);
    QTRY_VERIFY_WITH_TIMEOUT(ended(next), 60000);
    QCOMPARE(next->outcome(), RenderOutcome::Rendered);
    auto another = pageJob(readFixture(QStringLiteral("hostile/stuck.pdf")), 96);
    pool.start(another);
    QTRY_VERIFY(another->workerProcess() != 0);
    const QList<qint64> workers = pool.workerProcesses();
    pool.shutdown();
    for (qint64 pid : workers)
        QTRY_VERIFY(processEnded(pid));
}

void TestRenderPool::crashInTheMiddleOfAPage()
{
    RenderPool pool(2, nullptr, productWorker());
    QVERIFY(allWorkersReady(pool));
    QSignalSpy started(&pool, &RenderPool::renderingStarted);
    // A page that keeps its worker busy, so that the crash comes while it renders.
    auto page = pageJob(readFixture(QStringLiteral("hostile/stuck.pdf")), 96, RenderPriority::CurrentPage);
    pool.start(page);
    QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty(), 30000);
    const qint64 first = started.takeFirst().first().toLongLong();
    // Another page renders beside it.
    auto other = pageJob(readFixture(QStringLiteral("vector.pdf")), 150);
    pool.start(other);
    ::kill(pid_t(first), SIGSEGV);

    // Tried once more on another worker; that one crashes too, and the page fails.
    QTRY_VERIFY_WITH_TIMEOUT(page->attempts() == 2 && page->workerProcess() != 0, 60000);
    const qint64 second = page->workerProcess();
    QVERIFY(second != first);
    ::kill(pid_t(second), SIGSEGV);
    QTRY_VERIFY_WITH_TIMEOUT(ended(page), 60000);
    QCOMPARE(page->outcome(), RenderOutcome::WorkerStopped);

    QTRY_VERIFY_WITH_TIMEOUT(ended(other), 60000);
    QCOMPARE(other->outcome(), RenderOutcome::Rendered);
    auto next = pageJob(readFixture(QStringLiteral("portrait.pdf")), 72);
    pool.start(next);
    QTRY_VERIFY_WITH_TIMEOUT(ended(next), 60000);
    QCOMPARE(next->outcome(), RenderOutcome::Rendered);
    QVERIFY(processEnded(first) && processEnded(second));
}

void TestRenderPool::sandboxRefuses_data()
{
    QTest::addColumn<quint32>("kind");
    QTest::addColumn<bool>("kills");
    // Opening for writing fails (the syscall filter, and Landlock outside the font folders).
    QTest::newRow("write a file in the home folder") << quint32(TestWorkerJobs::WriteInHome) << false;
    // A socket or a program started means the worker is no longer ours: it is killed, and the job,
    // tried on a second worker, fails.
    QTest::newRow("create a socket") << quint32(TestWorkerJobs::CreateSocket) << true;
    QTest::newRow("start a program") << quint32(TestWorkerJobs::StartProgram) << true;
}

void TestRenderPool::sandboxRefuses()
{
    QFETCH(quint32, kind);
    QFETCH(bool, kills);

    const QString probeFile = QDir(m_home.path()).filePath(QLatin1String(TestWorkerJobs::ProbeFileName));
    QFile::remove(probeFile);
    RenderPool pool(2, nullptr, testWorker());
    QVERIFY(allWorkersReady(pool));
    QSignalSpy gone(&pool, &RenderPool::workerGone);
    auto probe = job(kind, RenderPriority::Normal);
    probe->onFinished = [] {};
    pool.start(probe);
    QTRY_VERIFY_WITH_TIMEOUT(ended(probe), 60000);

    QVERIFY(!QFile::exists(probeFile));
    if (kills) {
        QCOMPARE(probe->outcome(), RenderOutcome::WorkerStopped);
        QCOMPARE(probe->attempts(), 2);
        QCOMPARE(gone.count(), 2);
    } else {
        QCOMPARE(probe->outcome(), RenderOutcome::NothingRendered);
        QCOMPARE(gone.count(), 0);
    }
    // The pool renders on.
    auto page = pageJob(readFixture(QStringLiteral("portrait.pdf")), 72);
    pool.start(page);
    QTRY_VERIFY_WITH_TIMEOUT(ended(page), 60000);
    QCOMPARE(page->outcome(), RenderOutcome::Rendered);
}

void TestRenderPool::lyingWorkerIsReplaced_data()
{
    QTest::addColumn<quint32>("kind");
    QTest::newRow("picture larger than its buffer") << quint32(TestWorkerJobs::LieBufferTooSmall);
    QTest::newRow("buffer never given") << quint32(TestWorkerJobs::LieUnknownBuffer);
    QTest::newRow("buffer not sealed") << quint32(TestWorkerJobs::LieUnsealedBuffer);
    QTest::newRow("unknown status") << quint32(TestWorkerJobs::LieStatus);
    QTest::newRow("scale not a number") << quint32(TestWorkerJobs::LieScale);
    QTest::newRow("drops a buffer it never gave") << quint32(TestWorkerJobs::LieDroppedBuffer);
}

void TestRenderPool::lyingWorkerIsReplaced()
{
    QFETCH(quint32, kind);

    // A worker whose result does not add up is killed before the client uses any of it; the job,
    // tried on a second worker, fails, and fresh workers render on.
    RenderPool pool(2, nullptr, testWorker());
    QSignalSpy gone(&pool, &RenderPool::workerGone);
    auto lie = job(kind, RenderPriority::Normal);
    lie->onFinished = [] {};
    pool.start(lie);
    QTRY_VERIFY_WITH_TIMEOUT(ended(lie), 60000);
    QCOMPARE(lie->outcome(), RenderOutcome::WorkerStopped);
    QVERIFY(lie->page().isNull());
    QCOMPARE(lie->attempts(), 2);
    QCOMPARE(gone.count(), 2);

    auto page = pageJob(readFixture(QStringLiteral("portrait.pdf")), 72);
    pool.start(page);
    QTRY_VERIFY_WITH_TIMEOUT(ended(page), 60000);
    QCOMPARE(page->outcome(), RenderOutcome::Rendered);
}

void TestRenderPool::pageOverTheAddressSpaceLimit()
{
#if defined(__SANITIZE_ADDRESS__)
    // The worker's hard address-space cap is left out under AddressSanitizer (see the sandbox).
    QSKIP("no address-space limit under AddressSanitizer");
#endif
    // 48 MB of room: an ordinary page fits, a path of six million points does not.
    RenderPool pool(2, nullptr, productWorker(qint64(48) << 20));
    auto page = pageJob(readFixture(QStringLiteral("portrait.pdf")), 96);
    pool.start(page);
    QTRY_VERIFY_WITH_TIMEOUT(ended(page), 60000);
    QCOMPARE(page->outcome(), RenderOutcome::Rendered);
    page.reset();

    const qint64 residentBefore = residentKb();
    auto bomb = pageJob(pathBombPdf(6000000), 9.6);
    pool.start(bomb);
    QTRY_VERIFY_WITH_TIMEOUT(ended(bomb), 120000);
    qInfo() << "outcome" << int(bomb->outcome()) << "after" << bomb->attempts() << "attempts";
    QVERIFY(bomb->outcome() == RenderOutcome::WorkerStopped ||
            bomb->outcome() == RenderOutcome::NothingRendered);
    const qint64 grownKb = residentKb() - residentBefore;
    qInfo() << "client's resident memory grew by" << grownKb << "kB";
    QVERIFY2(grownKb < 8 * 1024, qPrintable(QString::number(grownKb)));
}

void TestRenderPool::workersDieWithTheClient()
{
    // A client that is killed cannot end its workers itself: they end with it.
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(ChildPoolVariable), QStringLiteral("1"));
    client.setProcessEnvironment(environment);
    client.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(client.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(client.canReadLine(), 60000);
    const QList<QByteArray> words = client.readLine().trimmed().split(' ');
    QCOMPARE(words.value(0), QByteArray("workers"));
    QList<qint64> workers;
    for (const QByteArray &word : words.mid(1))
        workers << word.toLongLong();
    QCOMPARE(workers.size(), 2);
    for (qint64 pid : workers)
        QVERIFY(!processEnded(pid));
    client.kill();
    QVERIFY(client.waitForFinished());
    for (qint64 pid : workers)
        QTRY_VERIFY(processEnded(pid));
}

// Run as the killed client of workersDieWithTheClient(): starts a pool, names its workers once
// they are ready and waits to be killed.
static int runChildPool(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RenderPool pool(2);
    if (!allWorkersReady(pool))
        return 1;
    QTimer::singleShot(0, &app, [&pool] {
        QByteArray line = "workers";
        for (qint64 pid : pool.workerProcesses())
            line += ' ' + QByteArray::number(pid);
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    });
    return app.exec();
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(ChildPoolVariable))
        return runChildPool(argc, argv);
    QCoreApplication app(argc, argv);
    TestRenderPool test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_renderpool.moc"
