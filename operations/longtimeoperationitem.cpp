/*
 * Keeps the values the panel shows for one task and passes each change on as a signal. Status and
 * progress setters do nothing once the item is aborted, while state and information always update.
 * abortOperation and finishOperation end the item only the first time either runs, then cut its
 * listeners.
 */
#include "operations/longtimeoperationitem.h"

LongTimeOperationItem::LongTimeOperationItem(OperationType type, const QString &documentInfo, QObject *parent)
    : QObject(parent), m_creationTime(QDateTime::currentDateTime()), m_operationType(type),
      m_documentInfo(documentInfo)
{
}

void LongTimeOperationItem::setTaskState(CommonTask::State state)
{
    m_taskState = state;
}

void LongTimeOperationItem::setProgressCurrentValue(quint32 curValue)
{
    if (m_aborted)
        return;
    m_progressCurrentValue = curValue;
    emit progressChanged(int(curValue));
}

void LongTimeOperationItem::setTaskStatus(QString status)
{
    if (m_aborted)
        return;
    // A plain status clears the red mark a critical one set, because the panel reads isCritical
    // when it repaints the status column.
    m_critical = false;
    m_taskStatus = status;
    emit statusChanged(status);
}

void LongTimeOperationItem::setCriticalTaskStatus(QString status)
{
    if (m_aborted)
        return;
    m_critical = true;
    m_taskStatus = status;
    emit statusChanged(status);
}

void LongTimeOperationItem::setTaskInfo(QString info)
{
    m_taskInfo = info;
    emit infoChanged(info);
}

void LongTimeOperationItem::abortOperation()
{
    if (m_ended)
        return;
    m_ended = true;
    m_aborted = true;
    emit aborted();
    // The status, progress and end stay as the abort left them; the information line still follows
    // the task, which says there what its abort kept (the pages a copy saved).
    disconnect(this, &LongTimeOperationItem::progressChanged, nullptr, nullptr);
    disconnect(this, &LongTimeOperationItem::statusChanged, nullptr, nullptr);
    disconnect(this, &LongTimeOperationItem::finished, nullptr, nullptr);
    disconnect(this, &LongTimeOperationItem::aborted, nullptr, nullptr);
}

void LongTimeOperationItem::finishOperation()
{
    if (m_ended)
        return;
    m_ended = true;
    emit finished();
    // Unlike an abort, this cuts every connection from the item, infoChanged included.
    disconnect(this, nullptr, nullptr, nullptr);
}

void LongTimeOperationItem::setTaskSuccessfulFinished()
{
    m_successful = true;
}
