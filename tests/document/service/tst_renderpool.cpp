// The rendering threads with stand-in work: jobs that wait at a gate, or that never end, as a PDF
// engine stuck in a page does.
#include "document/service/renderpool.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// Work that runs until the test opens the gate, or until its job is cancelled if it listens.
struct Gate
{
    std::atomic<bool> open{false};
};

std::shared_ptr<RenderJob> gatedJob(const std::shared_ptr<Gate> &gate, RenderPriority priority,
                                    bool honoursCancel, std::vector<int> *finished, int id)
{
    auto job = std::make_shared<RenderJob>(
        [gate, honoursCancel](const std::atomic<bool> &cancelled) {
            while (!gate->open && !(honoursCancel && cancelled))
                QThread::msleep(1);
        },
        priority);
    job->onFinished = [finished, id] { finished->push_back(id); };
    return job;
}

} // namespace

class TestRenderPool : public QObject
{
    Q_OBJECT

private slots:
    void currentPageIsNotQueuedBehindThumbnails();
    void cancelledJobs();
    void overrunningJobIsWrittenOff();
};

void TestRenderPool::currentPageIsNotQueuedBehindThumbnails()
{
    RenderPool pool(2);
    auto gate = std::make_shared<Gate>();
    std::vector<int> finished;
    std::vector<std::shared_ptr<RenderJob>> jobs;
    for (int id = 1; id <= 3; ++id) {
        jobs.push_back(gatedJob(gate, RenderPriority::Background, false, &finished, id));
        pool.start(jobs.back());
    }
    // Thumbnails take one thread and leave the other free.
    QTRY_COMPARE(pool.busyThreads(), 1);

    auto page = std::make_shared<RenderJob>([](const std::atomic<bool> &) {}, RenderPriority::CurrentPage);
    page->onFinished = [&finished] { finished.push_back(0); };
    pool.start(page);
    QTRY_COMPARE(finished, std::vector<int>{0});

    // A waiting thumbnail moved up to normal priority takes the free thread at once.
    pool.setPriority(jobs[2], RenderPriority::Normal);
    QTRY_COMPARE(pool.busyThreads(), 2);
    gate->open = true;
    QTRY_COMPARE(finished.size(), size_t(4));
    std::sort(finished.begin() + 1, finished.end());
    QCOMPARE(finished, (std::vector<int>{0, 1, 2, 3}));
}

void TestRenderPool::cancelledJobs()
{
    RenderPool pool(2);
    auto gate = std::make_shared<Gate>();
    std::vector<int> finished;
    auto running = gatedJob(gate, RenderPriority::Normal, true, &finished, 1);
    auto blocker = gatedJob(gate, RenderPriority::Normal, false, &finished, 2);
    auto waiting = gatedJob(gate, RenderPriority::Normal, false, &finished, 3);
    pool.start(running);
    pool.start(blocker);
    pool.start(waiting);
    QTRY_COMPARE(pool.busyThreads(), 2);

    // A waiting job never runs; a running one that looks at its flag stops.
    pool.cancel(waiting);
    running->onFinished = nullptr;
    pool.cancel(running);
    QTRY_COMPARE(pool.busyThreads(), 1);
    gate->open = true;
    QTRY_COMPARE(pool.busyThreads(), 0);
    QTRY_COMPARE(finished, std::vector<int>{2});
    QVERIFY(running->isCancelled());
}

void TestRenderPool::overrunningJobIsWrittenOff()
{
    RenderPool pool(2);
    pool.setTimeLimit(200);
    auto stuckGate = std::make_shared<Gate>();
    std::vector<int> finished;
    // Ignores its cancel flag, as a rendering inside the engine does.
    auto stuck = gatedJob(stuckGate, RenderPriority::CurrentPage, false, &finished, 1);
    pool.start(stuck);
    QTRY_COMPARE_WITH_TIMEOUT(finished, std::vector<int>{1}, 10000);
    QVERIFY(stuck->timedOut());
    QCOMPARE(pool.writtenOffThreads(), 1);
    QCOMPARE(pool.busyThreads(), 0);

    // Both threads are there for the next jobs: a fresh thread took the stuck one's place.
    auto gate = std::make_shared<Gate>();
    auto first = gatedJob(gate, RenderPriority::Normal, false, &finished, 2);
    auto second = gatedJob(gate, RenderPriority::Normal, false, &finished, 3);
    pool.start(first);
    pool.start(second);
    QTRY_COMPARE(pool.busyThreads(), 2);
    gate->open = true;
    QTRY_COMPARE(finished.size(), size_t(3));
    QVERIFY(!first->timedOut() && !second->timedOut());

    // Shutting down does not wait for the stuck thread, and says so; it ends once released.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!pool.shutdown(50));
    QVERIFY(clock.elapsed() < 5000);
    stuckGate->open = true;
    QTRY_VERIFY(pool.shutdown(0));
    QCOMPARE(finished.size(), size_t(3)); // the written-off job is not reported twice
}

QTEST_GUILESS_MAIN(TestRenderPool)
#include "tst_renderpool.moc"
