#include "document/service/renderpool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRenderPool, "folvane.render", QtInfoMsg)

struct RenderPool::Worker
{
    std::shared_ptr<RenderJob> job;
    bool background = false;
    bool abandoned = false;
    long threadId = 0;
};

// Everything the threads share with the pool. It outlives a pool that is deleted while threads
// still render.
struct RenderPool::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::list<std::shared_ptr<RenderJob>> queue;
    std::list<std::shared_ptr<Worker>> workers;
    QPointer<RenderPool> pool;
    QElapsedTimer clock;
    int threadCount = 2;
    int busy = 0;
    int runningBackground = 0;
    int writtenOff = 0;
    int writtenOffBusy = 0;
    qint64 sequence = 0;
    bool stopping = false;

    // The next job to run: highest priority first, then the oldest. Background jobs leave one
    // thread free for the page the reader is waiting for.
    std::shared_ptr<RenderJob> take()
    {
        auto best = queue.end();
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if ((*it)->priority() == RenderPriority::Background && threadCount > 1 &&
                runningBackground >= threadCount - 1)
                continue;
            if (best == queue.end() || int((*it)->priority()) > int((*best)->priority()) ||
                ((*it)->priority() == (*best)->priority() && (*it)->m_sequence < (*best)->m_sequence))
                best = it;
        }
        if (best == queue.end())
            return nullptr;
        std::shared_ptr<RenderJob> job = *best;
        queue.erase(best);
        return job;
    }
};

namespace {

// Lets a thread that is stuck in the engine run only when nothing else wants the processor.
void lowerPriority(long threadId)
{
    if (threadId <= 0)
        return;
    sched_param parameters{};
    if (sched_setscheduler(pid_t(threadId), SCHED_IDLE, &parameters) != 0)
        setpriority(PRIO_PROCESS, id_t(threadId), 19);
}

} // namespace

RenderPool::RenderPool(int threads, QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()),
      m_threadCount(threads > 0 ? threads : qMax(2, QThread::idealThreadCount())),
      m_watchdog(new QTimer(this))
{
    m_shared->pool = this;
    m_shared->threadCount = m_threadCount;
    m_shared->clock.start();
    connect(m_watchdog, &QTimer::timeout, this, &RenderPool::checkTimeLimits);
    setTimeLimit(DefaultTimeLimitMs);
    for (int i = 0; i < m_threadCount; ++i)
        spawnWorker();
}

RenderPool::~RenderPool()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->pool = nullptr;
    m_shared->stopping = true;
    for (const std::shared_ptr<RenderJob> &job : m_shared->queue)
        job->m_cancelled = true;
    m_shared->queue.clear();
    for (const std::shared_ptr<Worker> &worker : m_shared->workers) {
        if (worker->job)
            worker->job->m_cancelled = true;
    }
    m_shared->wake.notify_all();
}

void RenderPool::setTimeLimit(int milliseconds)
{
    m_timeLimitMs = qMax(1, milliseconds);
    m_watchdog->setInterval(qBound(5, m_timeLimitMs / 8, 250));
}

void RenderPool::spawnWorker()
{
    auto worker = std::make_shared<Worker>();
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->workers.push_back(worker);
    }
    try {
        std::thread(&RenderPool::runWorker, m_shared, worker).detach();
    } catch (const std::system_error &error) {
        qCWarning(lcRenderPool) << "cannot start a rendering thread:" << error.what();
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->workers.remove(worker);
    }
}

void RenderPool::runWorker(std::shared_ptr<Shared> shared, std::shared_ptr<Worker> worker)
{
    std::unique_lock<std::mutex> lock(shared->mutex);
    worker->threadId = long(syscall(SYS_gettid));
    for (;;) {
        std::shared_ptr<RenderJob> job;
        shared->wake.wait(lock, [&] { return shared->stopping || (job = shared->take()) != nullptr; });
        if (!job) {
            shared->workers.remove(worker);
            return;
        }
        worker->job = job;
        worker->background = job->priority() == RenderPriority::Background;
        job->m_startedAt = shared->clock.elapsed();
        qCDebug(lcRenderPool, "rendering started (priority %d)", int(job->priority()));
        ++shared->busy;
        if (worker->background)
            ++shared->runningBackground;
        lock.unlock();

        if (!job->m_cancelled)
            job->m_work(job->m_cancelled);

        lock.lock();
        worker->job.reset();
        if (worker->abandoned) {
            // Reported as timed out long ago; the result goes nowhere and the thread ends.
            --shared->writtenOffBusy;
            shared->idle.notify_all();
            return;
        }
        --shared->busy;
        if (worker->background)
            --shared->runningBackground;
        if (RenderPool *pool = shared->pool) {
            // Posted while the mutex is held: a pool being destroyed waits for it in its
            // destructor, and the posted call goes with the object.
            QMetaObject::invokeMethod(
                pool, [pool, job] { pool->deliver(job); }, Qt::QueuedConnection);
        }
        shared->idle.notify_all();
        shared->wake.notify_all();
    }
}

void RenderPool::start(const std::shared_ptr<RenderJob> &job)
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (!m_shared->stopping) {
            job->m_sequence = ++m_shared->sequence;
            m_shared->queue.push_back(job);
            m_shared->wake.notify_all();
            if (!m_watchdog->isActive())
                m_watchdog->start();
            return;
        }
    }
    // Shut down: the job ends at once without running.
    job->m_cancelled = true;
    QMetaObject::invokeMethod(
        this, [this, job] { deliver(job); }, Qt::QueuedConnection);
}

void RenderPool::setPriority(const std::shared_ptr<RenderJob> &job, RenderPriority priority)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    job->m_priority = int(priority);
    m_shared->wake.notify_all();
}

void RenderPool::cancel(const std::shared_ptr<RenderJob> &job)
{
    job->m_cancelled = true;
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->queue.remove(job);
}

int RenderPool::busyThreads() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->busy;
}

int RenderPool::writtenOffThreads() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->writtenOff;
}

bool RenderPool::shutdown(int graceMs)
{
    // Called at the very end of main() too, when the event loop may be gone.
    if (QCoreApplication::instance() && thread() == QThread::currentThread())
        m_watchdog->stop();
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    // A second call (the application's end after main() shut the pool down) only reports.
    if (m_shared->stopping)
        graceMs = 0;
    m_shared->stopping = true;
    for (const std::shared_ptr<RenderJob> &job : m_shared->queue)
        job->m_cancelled = true;
    m_shared->queue.clear();
    for (const std::shared_ptr<Worker> &worker : m_shared->workers) {
        if (worker->job)
            worker->job->m_cancelled = true;
    }
    m_shared->wake.notify_all();
    // Renderings that look at their cancel flag end at their next band; written-off threads are
    // not waited for, they have shown that they do not come back.
    m_shared->idle.wait_for(lock, std::chrono::milliseconds(qMax(0, graceMs)),
                            [this] { return m_shared->busy == 0; });
    return m_shared->busy == 0 && m_shared->writtenOffBusy == 0;
}

void RenderPool::deliver(const std::shared_ptr<RenderJob> &job)
{
    if (job->m_reported)
        return;
    job->m_reported = true;
    if (job->onFinished) {
        // The callback may drop the job's owner, and with it this function object.
        const std::function<void()> callback = job->onFinished;
        callback();
    }
}

void RenderPool::checkTimeLimits()
{
    std::list<std::shared_ptr<RenderJob>> overdue;
    int replacements = 0;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        const qint64 now = m_shared->clock.elapsed();
        for (auto it = m_shared->workers.begin(); it != m_shared->workers.end();) {
            const std::shared_ptr<Worker> worker = *it;
            const std::shared_ptr<RenderJob> &job = worker->job;
            if (!job || job->m_startedAt < 0 || now - job->m_startedAt < m_timeLimitMs) {
                ++it;
                continue;
            }
            // The engine does not come back: give the thread up and put a fresh one in its place.
            worker->abandoned = true;
            job->m_cancelled = true;
            overdue.push_back(job);
            --m_shared->busy;
            if (worker->background)
                --m_shared->runningBackground;
            ++m_shared->writtenOff;
            ++m_shared->writtenOffBusy;
            lowerPriority(worker->threadId);
            it = m_shared->workers.erase(it);
            ++replacements;
        }
        if (m_shared->busy == 0 && m_shared->queue.empty())
            m_watchdog->stop();
    }
    for (int i = 0; i < replacements; ++i)
        spawnWorker();
    for (const std::shared_ptr<RenderJob> &job : overdue) {
        qCWarning(lcRenderPool) << "a rendering took longer than" << m_timeLimitMs
                                << "ms; its thread is given up";
        job->m_timedOut = true;
        deliver(job);
    }
}
