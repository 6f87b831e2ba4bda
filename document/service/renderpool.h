#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <list>
#include <memory>

class QTimer;

// Which renderings go first: the page the reader looks at, then everything else (printing),
// then thumbnails and other background work.
enum class RenderPriority
{
    Background = 0,
    Normal = 1,
    CurrentPage = 2
};

// One piece of rendering work handed to a RenderPool. The caller keeps a shared pointer; the pool
// runs `work` on one of its threads and then calls `onFinished` on the pool's (main) thread.
//
// `work` receives the job's cancel flag and should look at it between steps (bands of a page), so
// that a rendering nobody wants any more ends early. A rendering that does not end within the
// pool's time limit is reported with timedOut() set; its thread is written off.
class RenderJob
{
public:
    using Work = std::function<void(const std::atomic<bool> &cancelled)>;

    RenderJob(Work work, RenderPriority priority) : m_work(std::move(work)), m_priority(int(priority)) {}

    bool isCancelled() const { return m_cancelled.load(); }
    bool timedOut() const { return m_timedOut; }
    RenderPriority priority() const { return RenderPriority(m_priority.load()); }

    // Called on the pool's thread once the work has ended or was given up. Cleared by an owner
    // that goes away first.
    std::function<void()> onFinished;

private:
    friend class RenderPool;

    Work m_work;
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_priority;
    qint64 m_sequence = 0;
    // Milliseconds on the pool's clock when a thread took the job; -1 while it waits. Guarded by
    // the pool's mutex.
    qint64 m_startedAt = -1;
    // Main thread only.
    bool m_timedOut = false;
    bool m_reported = false;
};

// The client's own rendering threads. Unlike QThreadPool's, these threads are never joined: a
// rendering that has not ended after the time limit is reported as timed out, its thread is
// written off (it runs on at the lowest scheduling priority and ends by itself if the engine ever
// returns) and a fresh thread takes its place. Quitting does not wait for renderings either.
//
// Jobs run by priority, the oldest first within a priority. Background jobs never occupy the last
// free thread, so the current page is never queued behind thumbnails.
class RenderPool : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultTimeLimitMs = 20000;

    // `threads` below 1 means the machine's core count, at least 2.
    explicit RenderPool(int threads = 0, QObject *parent = nullptr);
    // Does not wait for running jobs; their threads end on their own.
    ~RenderPool() override;

    void setTimeLimit(int milliseconds);
    int timeLimit() const { return m_timeLimitMs; }
    int threadCount() const { return m_threadCount; }

    // Queues the job. Call on the pool's thread.
    void start(const std::shared_ptr<RenderJob> &job);
    // Changes the priority of a job that still waits (a running one goes on).
    void setPriority(const std::shared_ptr<RenderJob> &job, RenderPriority priority);
    // Sets the job's cancel flag; a waiting job is dropped without running and without a report.
    void cancel(const std::shared_ptr<RenderJob> &job);

    // Threads that are rendering now, and threads given up on because their rendering overran.
    int busyThreads() const;
    int writtenOffThreads() const;

    // Cancels everything and waits at most `graceMs` for the threads that are rendering to notice.
    // True when no thread is rendering any more, so the process can end normally; false when a
    // thread is still inside the engine and the process should end without running the static
    // destructors the engine may still use.
    bool shutdown(int graceMs);

private:
    struct Worker;
    struct Shared;

    void spawnWorker();
    static void runWorker(std::shared_ptr<Shared> shared, std::shared_ptr<Worker> worker);
    void deliver(const std::shared_ptr<RenderJob> &job);
    void checkTimeLimits();

    std::shared_ptr<Shared> m_shared;
    int m_threadCount;
    int m_timeLimitMs = DefaultTimeLimitMs;
    QTimer *m_watchdog;
};
