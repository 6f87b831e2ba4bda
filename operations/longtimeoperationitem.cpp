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
    m_progressCurrentValue = curValue;
    emit progressChanged(int(curValue));
}

void LongTimeOperationItem::setTaskStatus(QString status)
{
    m_critical = false;
    m_taskStatus = status;
    emit statusChanged(status);
}

void LongTimeOperationItem::setCriticalTaskStatus(QString status)
{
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
    emit aborted();
    disconnect(this, nullptr, nullptr, nullptr);
}

void LongTimeOperationItem::finishOperation()
{
    if (m_ended)
        return;
    m_ended = true;
    emit finished();
    disconnect(this, nullptr, nullptr, nullptr);
}

void LongTimeOperationItem::setTaskSuccessfulFinished()
{
    m_successful = true;
}
