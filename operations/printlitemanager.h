#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class PrintTask;

// The print queue of the order desk: print jobs run one at a time, in the order they came. A waiting
// job has been made but not started, so its row shows no status yet; a job deleted while it waits
// (aborted from the panel) is dropped without having sent a request.
class PrintLiteManager : public QObject
{
    Q_OBJECT

public:
    explicit PrintLiteManager(QObject *parent = nullptr);

    void enqueue(PrintTask *task);
    int waitingCount() const { return m_queue.size(); }
    PrintTask *current() const { return m_current.data(); }

public slots:
    void start(PrintTask *task);
    void tryStartNext();

private:
    QList<QPointer<PrintTask>> m_queue;
    QPointer<PrintTask> m_current;
};
