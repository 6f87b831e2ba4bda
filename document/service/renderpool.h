#pragma once

#include "document/renderipc/renderwire.h"
#include "document/service/renderedpage.h"
#include "document/service/sealedpdf.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <vector>

class QTimer;
class RenderWorkerProcess;

// Which renderings go first: the page the reader looks at, then everything else (printing),
// then thumbnails and other background work, and last the pages read ahead.
enum class RenderPriority
{
    ReadAhead = 0,
    Background = 1,
    Normal = 2,
    CurrentPage = 3
};

// What to render: page 1 of `pdf` at `dpi`, or fitted into a box of fitWidth x fitHeight pixels
// when both are given (>= 0), in colour or one bit per pixel, with at most maxPixels pixels. The
// worker gets the sealed PDF's own memfd: no copy per rendering.
struct RenderRequest
{
    quint32 kind = RenderWire::RenderPage;
    std::shared_ptr<const SealedPdf> pdf;
    double dpi = 0;
    double fitWidth = -1;
    double fitHeight = -1;
    bool mono = false;
    qint64 maxPixels = 100000000;
};

enum class RenderOutcome
{
    // Not done yet.
    Pending,
    Rendered,
    // The PDF could not be read or rendered at any resolution.
    NothingRendered,
    // Given up after the pool's time limit; the worker was killed.
    TimedOut,
    // The worker ended while rendering it, also when tried once more on another worker.
    WorkerStopped,
    // No worker could be started.
    NoWorker,
    // The worker does not do jobs of that kind.
    Refused
};

// One piece of rendering work handed to a RenderPool. The caller keeps a shared pointer; the pool
// has it rendered by one of its worker processes and then calls `onFinished` on the pool's (main)
// thread, with the outcome and the page set.
class RenderJob
{
public:
    RenderJob(RenderRequest request, RenderPriority priority)
        : m_request(std::move(request)), m_priority(priority)
    {
    }

    const RenderRequest &request() const { return m_request; }
    bool isCancelled() const { return m_cancelled; }
    bool timedOut() const { return m_outcome == RenderOutcome::TimedOut; }
    RenderPriority priority() const { return m_priority; }
    RenderOutcome outcome() const { return m_outcome; }
    // The picture; null unless the outcome is Rendered.
    const RenderedPage &page() const { return m_page; }
    // The result's own numbers also when nothing was rendered: the resolution asked for (fitted,
    // when a box was given) and whether the box was turned.
    double dpi() const { return m_dpi; }
    bool turned() const { return m_turned; }
    // How many workers have taken the job so far, and the one rendering it now (0: none).
    int attempts() const { return m_attempts; }
    qint64 workerProcess() const { return m_workerPid; }

    // Called once the job has ended. Cleared by an owner that goes away first.
    std::function<void()> onFinished;

private:
    friend class RenderPool;

    RenderRequest m_request;
    RenderPriority m_priority;
    bool m_cancelled = false;
    RenderOutcome m_outcome = RenderOutcome::Pending;
    RenderedPage m_page;
    double m_dpi = 0;
    bool m_turned = false;
    int m_attempts = 0;
    qint64 m_workerPid = 0;
    qint64 m_sequence = 0;
    bool m_reported = false;
};

// How the pool starts its workers.
struct RenderWorkerOptions
{
    // Room above what a worker has mapped after setting itself up: the largest picture (100
    // megapixels at 8 bytes each while it is made) and the engine's working memory.
    static constexpr qint64 DefaultAddressSpaceRoom = qint64(100000000) * 8 + (qint64(512) << 20);

    // Empty: folvane-render-worker next to the running program (RenderPool::defaultWorkerProgram()).
    QString program;
    qint64 addressSpaceRoom = DefaultAddressSpaceRoom;
};

// The client's rendering workers: one process per core (at least two), each locked down in its
// own sandbox (folvane-render-worker), so that the PDF engine never runs on store data inside the
// client. The first is started with the pool, so that it sets itself up while the client builds
// its window; the others one after the other once the first page is rendered or work waits; one
// that ends is replaced. Jobs run by priority, the oldest first within a priority. Background jobs
// (thumbnails, pages read ahead) may take every worker, but more urgent work waiting for one stops
// the least urgent of them, which goes back in line, so the current page is never queued behind
// thumbnails, nor the thumbnails in view behind a page read ahead; and no background job starts
// while the current page renders.
//
// A job whose worker dies (a crash, the address-space limit) is tried once more on a fresh worker,
// then reported as WorkerStopped. A job that overruns the time limit is reported as TimedOut and its
// worker killed and replaced. Nothing ever waits for a worker: quitting kills them, and they die
// with the client in any case.
class RenderPool : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultTimeLimitMs = 20000;
    using WorkerOptions = RenderWorkerOptions;

    // `workers` below 1 means the machine's core count, at least 2.
    explicit RenderPool(int workers = 0, QObject *parent = nullptr,
                        const WorkerOptions &options = WorkerOptions());
    // Kills the workers; does not wait for them.
    ~RenderPool() override;

    // The worker program: folvane-render-worker in the running program's folder, in ../bin (the
    // test executables' folder beside bin/) or in ../lib/folvane (installed).
    static QString defaultWorkerProgram();

    void setTimeLimit(int milliseconds);
    int timeLimit() const { return m_timeLimitMs; }
    int workerCount() const { return m_workerCount; }

    // Queues the job. Call on the pool's thread.
    void start(const std::shared_ptr<RenderJob> &job);
    // Changes the priority of a job that still waits (a running one goes on).
    void setPriority(const std::shared_ptr<RenderJob> &job, RenderPriority priority);
    // Sets the job's cancel flag; a waiting job is dropped without running and without a report,
    // a running one is asked to stop at its next band (a Cancel message to its worker).
    void cancel(const std::shared_ptr<RenderJob> &job);

    // Workers rendering now, and workers ready for a job.
    int busyWorkers() const;
    int idleWorkers() const;
    // Process ids of the workers that run now (starting, idle or busy).
    QList<qint64> workerProcesses() const;

    // Cancels everything and kills the workers without waiting for them.
    void shutdown();

signals:
    // A job went to the worker `pid`.
    void renderingStarted(qint64 pid);
    // A worker has set itself up and takes jobs; `milliseconds` from its start.
    void workerReady(qint64 pid, qint64 milliseconds);
    // A worker has ended (crashed, was killed, or is being replaced).
    void workerGone(qint64 pid);

private:
    struct Worker;

    void startWorkers();
    void spawnWorker();
    void dispatch();
    // Background work waits while the page the reader waits for renders: it would take the
    // processor time the page needs.
    bool pageInProgress() const;
    std::shared_ptr<RenderJob> take(bool backgroundAllowed);
    void preemptBackground();
    void workerFinished(Worker *worker, const RenderWire::ResultMessage &result, const RenderedPage &page);
    void workerGoneAway(RenderWorkerProcess *process);
    void deliver(const std::shared_ptr<RenderJob> &job);
    void checkTimeLimits();
    int liveWorkers() const;
    int startingWorkers() const;

    std::vector<std::unique_ptr<Worker>> m_workers;
    std::list<std::shared_ptr<RenderJob>> m_queue;
    WorkerOptions m_options;
    int m_workerCount;
    int m_timeLimitMs = DefaultTimeLimitMs;
    QTimer *m_watchdog;
    qint64 m_sequence = 0;
    quint64 m_jobIds = 0;
    // Workers in a row that ended before they were ready; the pool stops starting new ones
    // after a few until a job asks for one.
    int m_failedStarts = 0;
    // False until the first page is rendered or work waits: until then one worker is enough.
    bool m_allWorkersWanted = false;
    bool m_stopping = false;
};
