#pragma once

#include "operations/commontask.h"

#include <QDateTime>
#include <QObject>
#include <QString>

// What the operations panel shows of one task: type, document, creation time, status, information and
// progress. The task feeds it through connectTaskToItem(); the panel observes it. An item ends once
// (finished or aborted) and then falls silent, so a late signal of its task changes nothing visible;
// only the information line of an aborted item still follows its task, which says there what the
// abort kept.
class LongTimeOperationItem : public QObject
{
    Q_OBJECT

public:
    LongTimeOperationItem(OperationType type, const QString &documentInfo, QObject *parent = nullptr);

    QDateTime creationTime() const { return m_creationTime; }
    OperationType operationType() const { return m_operationType; }
    QString documentInfo() const { return m_documentInfo; }
    void setDocumentInfo(const QString &info) { m_documentInfo = info; }
    QString taskStatus() const { return m_taskStatus; }
    quint32 progressCurrentValue() const { return m_progressCurrentValue; }
    quint32 progressMaxValue() const { return m_progressMaxValue; }
    void setProgressMaxValue(quint32 value) { m_progressMaxValue = value; }
    QString taskInfo() const { return m_taskInfo; }
    // The task's state as the item last heard it. An item that the user aborted keeps the status
    // and progress it had then; the task's state and information line still reach it.
    CommonTask::State taskState() const { return m_taskState; }
    bool isEnded() const { return m_ended; }
    bool isSuccessful() const { return m_successful; }
    bool isCritical() const { return m_critical; }

public slots:
    void setTaskState(CommonTask::State state);
    void setProgressCurrentValue(quint32 curValue);
    void setTaskStatus(QString status);
    void setCriticalTaskStatus(QString status);
    void setTaskInfo(QString info);
    void abortOperation();
    void finishOperation();
    void setTaskSuccessfulFinished();

signals:
    void progressChanged(int i);
    void statusChanged(QString status);
    void infoChanged(QString info);
    void finished();
    void aborted();

private:
    QDateTime m_creationTime;
    OperationType m_operationType;
    QString m_documentInfo;
    QString m_taskStatus;
    CommonTask::State m_taskState = CommonTask::State::Waiting;
    quint32 m_progressCurrentValue = 0;
    quint32 m_progressMaxValue = 0;
    QString m_taskInfo;
    bool m_ended = false;
    bool m_aborted = false;
    bool m_successful = false;
    bool m_critical = false;
};
