/*
 * Starts a task at once when none runs and queues it otherwise. The running task's destroyed
 * signal triggers tryStartNext(), which skips queued tasks already deleted.
 */
#include "operations/printlitemanager.h"

#include "operations/printtask.h"

PrintLiteManager::PrintLiteManager(QObject *parent) : QObject(parent) {}

void PrintLiteManager::enqueue(PrintTask *task)
{
    if (m_current)
        m_queue.append(task);
    else
        start(task);
}

void PrintLiteManager::start(PrintTask *task)
{
    m_current = task;
    connect(task, &QObject::destroyed, this, &PrintLiteManager::tryStartNext);
    task->start();
}

void PrintLiteManager::tryStartNext()
{
    // Nothing starts while m_current still points to a live task.
    if (m_queue.isEmpty() || m_current)
        return;
    while (!m_queue.isEmpty()) {
        QPointer<PrintTask> next = m_queue.takeFirst();
        if (next) {
            start(next);
            return;
        }
    }
}
