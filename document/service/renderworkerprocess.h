#pragma once

#include "document/renderipc/renderwire.h"
#include "document/service/renderedpage.h"

#include <QObject>
#include <QStringList>

#include <map>
#include <memory>
#include <set>

class QSocketNotifier;

// The client's end of one rendering worker process: starts it with its end of a socket pair,
// hands it one job at a time (the PDF in a sealed memfd), takes its results apart and notices when
// it ends. It keeps the worker's picture buffers mapped and hands each back once the last copy of
// the picture in it is gone. A worker that says anything it should not (a malformed message, a
// picture that does not match its description, a buffer it has not been given back) is killed.
// Main thread only; nothing here ever waits for the worker.
class RenderWorkerProcess : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        NotStarted,
        // Started, setting itself up.
        Starting,
        Idle,
        Busy,
        // Ended, or killed and about to end.
        Gone
    };

    explicit RenderWorkerProcess(QObject *parent = nullptr);
    // Kills a worker that still runs; never waits for it.
    ~RenderWorkerProcess() override;

    // False when the process could not be started.
    bool start(const QString &program, const QStringList &arguments);
    // Talks over `socket` (a connected SOCK_SEQPACKET end, taken over) to a peer that plays the
    // worker, instead of starting one: for harnesses. There is no process to end or reap.
    bool adopt(int socket);

    State state() const { return m_state; }
    qint64 pid() const { return m_pid; }
    // How the process ended (a waitpid() status), once reaped; -1 before.
    int exitStatus() const { return m_exitStatus; }
    // Milliseconds from start() to ready().
    qint64 startMilliseconds() const { return m_startMs; }

    // Hands a job to an idle worker, with `pdfFd` (a sealed memfd) beside it. False when the worker
    // did not take it; it is then killed.
    bool send(const RenderWire::JobMessage &job, int pdfFd);
    // Asks the worker (a Cancel message) to stop the job in hand at its next band; the result says
    // Cancelled, or Rendered when the picture was done first.
    void cancel();
    // Ends the worker at once (SIGKILL); gone() follows.
    void kill();

signals:
    // Locked down and ready for jobs.
    void ready();
    // The job in hand is done; `page` is null unless result.status is Rendered.
    void finished(const RenderWire::ResultMessage &result, const RenderedPage &page);
    // The process has ended (crashed, was killed, or broke the protocol). Emitted once.
    void gone();

private:
    struct ReleaseLine;

    void listen(int socket);
    void readMessages();
    bool takeResult(const RenderWire::ResultMessage &result, int fd);
    void releaseBuffer(quint32 buffer);
    void processEnded();
    void protocolError(const char *what);
    void reap(bool wait);
    void finish();

    State m_state = State::NotStarted;
    qint64 m_pid = 0;
    int m_socket = -1;
    int m_pidFd = -1;
    int m_exitStatus = -1;
    qint64 m_startMs = -1;
    qint64 m_startedAt = 0;
    RenderWire::JobMessage m_job;
    bool m_cancelSent = false;
    QSocketNotifier *m_socketNotifier = nullptr;
    QSocketNotifier *m_exitNotifier = nullptr;
    // The worker's picture buffers, and those a picture of which is still in use.
    std::map<quint32, std::shared_ptr<const MappedBuffer>> m_buffers;
    std::set<quint32> m_leased;
    std::shared_ptr<ReleaseLine> m_releaseLine;
};
