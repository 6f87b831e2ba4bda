#include "document/service/renderpool.h"

#include "document/service/renderworkerprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcRenderPool, "folvane.render", QtInfoMsg)

namespace {

// Workers in a row that may end before they are ready before the pool stops starting more.
constexpr int MaxFailedStarts = 3;

QElapsedTimer &poolClock()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer;
}

} // namespace

struct RenderPool::Worker
{
    RenderWorkerProcess *process = nullptr;
    std::shared_ptr<RenderJob> job;
    qint64 startedAt = 0;
    // Its background job was asked to stop for more urgent work; it goes back in line.
    bool preempted = false;
};

RenderPool::RenderPool(int workers, QObject *parent, const WorkerOptions &options)
    : QObject(parent), m_options(options),
      m_workerCount(workers > 0 ? workers : qMax(2, QThread::idealThreadCount())),
      m_watchdog(new QTimer(this))
{
    if (m_options.program.isEmpty())
        m_options.program = defaultWorkerProgram();
    connect(m_watchdog, &QTimer::timeout, this, &RenderPool::checkTimeLimits);
    setTimeLimit(DefaultTimeLimitMs);
    // The first worker sets itself up while the client builds its window: the first page needs it,
    // and on its own it would be ready only well after the page has arrived. Started from the
    // application's thread only (queued there otherwise): a worker dies with the thread that
    // started it.
    if (QCoreApplication::instance() && thread() == QCoreApplication::instance()->thread() &&
        thread() == QThread::currentThread())
        startWorkers();
    else
        QMetaObject::invokeMethod(this, &RenderPool::startWorkers, Qt::QueuedConnection);
}

void RenderPool::startWorkers()
{
    // One worker sets itself up at a time, and until the first page has been rendered (or work
    // waits) only one: the first page needs one, and the others would only take processor time
    // from the client while it starts.
    const int wanted = m_allWorkersWanted ? m_workerCount : 1;
    while (!m_stopping && liveWorkers() < wanted && startingWorkers() == 0 &&
           m_failedStarts < MaxFailedStarts)
        spawnWorker();
}

RenderPool::~RenderPool()
{
    shutdown();
}

QString RenderPool::defaultWorkerProgram()
{
    const QString folder = QCoreApplication::instance()
                               ? QCoreApplication::applicationDirPath()
                               : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QString name = QStringLiteral("folvane-render-worker");
    for (const QString &place : {QString(), QStringLiteral("/../bin"), QStringLiteral("/../lib/folvane")}) {
        const QFileInfo candidate(QDir::cleanPath(folder + place + QLatin1Char('/') + name));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

void RenderPool::setTimeLimit(int milliseconds)
{
    m_timeLimitMs = qMax(1, milliseconds);
    m_watchdog->setInterval(qBound(5, m_timeLimitMs / 8, 250));
}

int RenderPool::liveWorkers() const
{
    return int(std::count_if(m_workers.begin(), m_workers.end(), [](const std::unique_ptr<Worker> &worker) {
        return worker->process->state() != RenderWorkerProcess::State::Gone;
    }));
}

int RenderPool::startingWorkers() const
{
    return int(std::count_if(m_workers.begin(), m_workers.end(), [](const std::unique_ptr<Worker> &worker) {
        return worker->process->state() == RenderWorkerProcess::State::Starting;
    }));
}

int RenderPool::busyWorkers() const
{
    return int(std::count_if(m_workers.begin(), m_workers.end(),
                             [](const std::unique_ptr<Worker> &worker) { return worker->job != nullptr; }));
}

int RenderPool::idleWorkers() const
{
    return int(std::count_if(m_workers.begin(), m_workers.end(), [](const std::unique_ptr<Worker> &worker) {
        return worker->process->state() == RenderWorkerProcess::State::Idle;
    }));
}

QList<qint64> RenderPool::workerProcesses() const
{
    QList<qint64> pids;
    for (const std::unique_ptr<Worker> &worker : m_workers) {
        if (worker->process->state() != RenderWorkerProcess::State::Gone)
            pids << worker->process->pid();
    }
    return pids;
}

void RenderPool::spawnWorker()
{
    auto *process = new RenderWorkerProcess(this);
    connect(process, &RenderWorkerProcess::ready, this, [this, process] {
        m_failedStarts = 0;
        emit workerReady(process->pid(), process->startMilliseconds());
        dispatch();
        startWorkers();
    });
    connect(process, &RenderWorkerProcess::finished, this,
            [this, process](const RenderWire::ResultMessage &result, const RenderedPage &page) {
                const auto it = std::find_if(
                    m_workers.begin(), m_workers.end(),
                    [process](const std::unique_ptr<Worker> &worker) { return worker->process == process; });
                if (it != m_workers.end())
                    workerFinished(it->get(), result, page);
            });
    connect(process, &RenderWorkerProcess::gone, this, [this, process] { workerGoneAway(process); });
    const QStringList arguments{QStringLiteral("--address-space-room"),
                                QString::number(m_options.addressSpaceRoom)};
    if (!process->start(m_options.program, arguments)) {
        delete process;
        ++m_failedStarts;
        return;
    }
    auto worker = std::make_unique<Worker>();
    worker->process = process;
    m_workers.push_back(std::move(worker));
}

void RenderPool::start(const std::shared_ptr<RenderJob> &job)
{
    if (m_stopping) {
        // Shut down: the job ends at once without running.
        job->m_cancelled = true;
        QMetaObject::invokeMethod(
            this, [this, job] { deliver(job); }, Qt::QueuedConnection);
        return;
    }
    job->m_sequence = ++m_sequence;
    m_queue.push_back(job);
    // Workers are started again on demand, also after a few that would not start.
    if (liveWorkers() == 0)
        m_failedStarts = 0;
    startWorkers();
    if (liveWorkers() == 0) {
        qCWarning(lcRenderPool).noquote() << "no rendering worker could be started from" << m_options.program;
        m_queue.remove(job);
        job->m_outcome = RenderOutcome::NoWorker;
        QMetaObject::invokeMethod(
            this, [this, job] { deliver(job); }, Qt::QueuedConnection);
        return;
    }
    dispatch();
}

void RenderPool::setPriority(const std::shared_ptr<RenderJob> &job, RenderPriority priority)
{
    job->m_priority = priority;
    dispatch();
}

void RenderPool::cancel(const std::shared_ptr<RenderJob> &job)
{
    job->m_cancelled = true;
    m_queue.remove(job);
    for (const std::unique_ptr<Worker> &worker : m_workers) {
        if (worker->job == job)
            worker->process->cancel();
    }
}

bool RenderPool::pageInProgress() const
{
    auto isPage = [](const std::shared_ptr<RenderJob> &job) {
        return job && job->priority() == RenderPriority::CurrentPage;
    };
    return std::any_of(m_queue.begin(), m_queue.end(), isPage) ||
           std::any_of(m_workers.begin(), m_workers.end(),
                       [&isPage](const std::unique_ptr<Worker> &worker) { return isPage(worker->job); });
}

std::shared_ptr<RenderJob> RenderPool::take(bool backgroundAllowed)
{
    auto best = m_queue.end();
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        const RenderPriority priority = (*it)->priority();
        if (priority <= RenderPriority::Background && !backgroundAllowed)
            continue;
        if (best == m_queue.end() || int(priority) > int((*best)->priority()) ||
            (priority == (*best)->priority() && (*it)->m_sequence < (*best)->m_sequence))
            best = it;
    }
    if (best == m_queue.end())
        return nullptr;
    std::shared_ptr<RenderJob> job = *best;
    m_queue.erase(best);
    return job;
}

void RenderPool::dispatch()
{
    if (m_stopping)
        return;
    for (size_t i = 0; i < m_workers.size() && !m_queue.empty(); ++i) {
        Worker *worker = m_workers[i].get();
        if (worker->job || worker->process->state() != RenderWorkerProcess::State::Idle)
            continue;
        const std::shared_ptr<RenderJob> job = take(!pageInProgress());
        if (!job)
            break;

        const RenderRequest &request = job->request();
        RenderWire::JobMessage message;
        message.kind = request.kind;
        message.id = ++m_jobIds;
        message.dpi = request.dpi;
        message.fitWidth = request.fitWidth;
        message.fitHeight = request.fitHeight;
        message.maxPixels = request.maxPixels;
        message.flags = request.mono ? quint32(RenderWire::MonoFlag) : 0u;
        // The page's own sealed memfd goes to the worker; this end keeps it open.
        message.pdfSize = request.pdf ? quint64(request.pdf->size()) : 0;
        const int fd = request.pdf ? request.pdf->fd() : -1;
        if (request.kind == RenderWire::RenderPage && !request.pdf) {
            qCWarning(lcRenderPool) << "no page to hand to a rendering worker";
            job->m_outcome = RenderOutcome::NothingRendered;
            QMetaObject::invokeMethod(
                this, [this, job] { deliver(job); }, Qt::QueuedConnection);
            continue;
        }
        worker->job = job;
        worker->startedAt = poolClock().elapsed();
        ++job->m_attempts;
        job->m_workerPid = worker->process->pid();
        qCDebug(lcRenderPool, "rendering started (priority %d) in worker %lld", int(job->priority()),
                worker->process->pid());
        // A worker that does not take the job is killed; the job goes on with its end (gone()).
        if (worker->process->send(message, fd))
            emit renderingStarted(worker->process->pid());
        if (!m_watchdog->isActive())
            m_watchdog->start();
    }
    preemptBackground();
    if (!m_queue.empty() && !m_allWorkersWanted) {
        m_allWorkersWanted = true;
        startWorkers();
    }
}

void RenderPool::preemptBackground()
{
    // Background work (thumbnails, pages read ahead) takes every worker while nothing else waits;
    // more urgent work does not queue behind it: the least urgent background job, the one started
    // last among equals, stops and goes back in line. A page read ahead gives way to the thumbnails
    // in view, and both to the page the reader waits for.
    // Only work that could start now counts: background work waits while the current page renders.
    const bool backgroundAllowed = !pageInProgress();
    int urgency = -1;
    for (const std::shared_ptr<RenderJob> &job : m_queue) {
        if (job->priority() > RenderPriority::Background || backgroundAllowed)
            urgency = qMax(urgency, int(job->priority()));
    }
    if (urgency < 0)
        return;
    Worker *victim = nullptr;
    for (const std::unique_ptr<Worker> &worker : m_workers) {
        if (worker->preempted ||
            (!worker->job && worker->process->state() == RenderWorkerProcess::State::Idle))
            return;
        if (!worker->job)
            continue;
        const int priority = int(worker->job->priority());
        if (priority > int(RenderPriority::Background) || priority >= urgency)
            continue;
        const int victimPriority = victim ? int(victim->job->priority()) : 0;
        if (!victim || priority < victimPriority ||
            (priority == victimPriority && worker->startedAt > victim->startedAt))
            victim = worker.get();
    }
    if (!victim)
        return;
    qCDebug(lcRenderPool, "background rendering in worker %lld stopped for more urgent work",
            victim->process->pid());
    victim->preempted = true;
    victim->process->cancel();
}

void RenderPool::workerFinished(Worker *worker, const RenderWire::ResultMessage &result,
                                const RenderedPage &page)
{
    std::shared_ptr<RenderJob> job = std::move(worker->job);
    worker->job.reset();
    const bool preempted = std::exchange(worker->preempted, false);
    if (!job)
        return;
    job->m_workerPid = 0;
    if (preempted && result.status == RenderWire::Cancelled && !job->m_cancelled) {
        // Stopped for a page: it renders again later, as if it had never started.
        --job->m_attempts;
        m_queue.push_back(job);
        dispatch();
        return;
    }
    job->m_dpi = result.dpi;
    job->m_turned = result.turned != 0;
    switch (result.status) {
    case RenderWire::Rendered:
        job->m_outcome = RenderOutcome::Rendered;
        job->m_page = page;
        break;
    case RenderWire::Refused:
        job->m_outcome = RenderOutcome::Refused;
        break;
    default:
        job->m_outcome = RenderOutcome::NothingRendered;
        break;
    }
    deliver(job);
    dispatch();
    if (!m_allWorkersWanted) {
        m_allWorkersWanted = true;
        startWorkers();
    }
}

void RenderPool::workerGoneAway(RenderWorkerProcess *process)
{
    const qint64 pid = process->pid();
    const bool wasReady = process->startMilliseconds() >= 0;
    process->deleteLater();
    const auto it =
        std::find_if(m_workers.begin(), m_workers.end(),
                     [process](const std::unique_ptr<Worker> &worker) { return worker->process == process; });
    if (it == m_workers.end())
        return;
    std::shared_ptr<RenderJob> job = std::move((*it)->job);
    m_workers.erase(it);
    emit workerGone(pid);
    if (m_stopping)
        return;
    if (!wasReady)
        ++m_failedStarts;

    if (job) {
        job->m_workerPid = 0;
        if (!job->m_cancelled && job->m_attempts < 2) {
            // Perhaps the worker, not the page: once more on a fresh worker, first in line.
            qCWarning(lcRenderPool) << "rendering worker" << pid
                                    << "ended while rendering; trying the page again";
            m_queue.push_front(job);
        } else {
            qCWarning(lcRenderPool) << "rendering worker" << pid << "ended while rendering; the page failed";
            job->m_outcome = RenderOutcome::WorkerStopped;
            deliver(job);
        }
    }
    startWorkers();
    if (liveWorkers() == 0) {
        // No worker comes: what waits fails now; the next job tries to start workers again.
        const std::list<std::shared_ptr<RenderJob>> waiting = std::move(m_queue);
        m_queue.clear();
        for (const std::shared_ptr<RenderJob> &failed : waiting) {
            failed->m_outcome = RenderOutcome::NoWorker;
            deliver(failed);
        }
        return;
    }
    dispatch();
}

void RenderPool::shutdown()
{
    m_stopping = true;
    if (QCoreApplication::instance() && thread() == QThread::currentThread())
        m_watchdog->stop();
    for (const std::shared_ptr<RenderJob> &job : m_queue)
        job->m_cancelled = true;
    m_queue.clear();
    for (const std::unique_ptr<Worker> &worker : m_workers) {
        if (worker->job)
            worker->job->m_cancelled = true;
        worker->process->kill();
    }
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
    const qint64 now = poolClock().elapsed();
    for (const std::unique_ptr<Worker> &worker : m_workers) {
        if (!worker->job || now - worker->startedAt < m_timeLimitMs)
            continue;
        // The engine does not come back from this page: end the worker, and a fresh one takes its
        // place.
        std::shared_ptr<RenderJob> job = std::move(worker->job);
        worker->job.reset();
        job->m_workerPid = 0;
        job->m_cancelled = true;
        job->m_outcome = RenderOutcome::TimedOut;
        overdue.push_back(job);
        qCWarning(lcRenderPool) << "a rendering took longer than" << m_timeLimitMs << "ms; its worker"
                                << worker->process->pid() << "is killed";
        worker->process->kill();
    }
    if (busyWorkers() == 0 && m_queue.empty())
        m_watchdog->stop();
    if (!overdue.empty())
        startWorkers();
    for (const std::shared_ptr<RenderJob> &job : overdue)
        deliver(job);
    dispatch();
}
