#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class LongTimeOperationItem;
class QTimer;

// Kinds of long-running operations; the numbers are shared by tasks and panel items.
enum OperationType
{
    PrintOperation = 0,
    CopyOperation = 1,
    DownloadOperation = 2,
    OrderOperation = 3,
};

// The name the operations panel shows for a type ("Print", ..., "Not implemented" for others).
QString operationTypeName(OperationType type);

// Base of every long-running task (print, copy, download, order). A task reports what it does by
// signals only; its creator binds them to a panel item with connectTaskToItem().
//
// Where a task stands is its state(): it moves through the working states and ends in exactly one
// of Succeeded, Failed and Aborted, after which it does not move again. stateChanged() announces
// every move; reaching the end also emits successfulFinished() (on success) and then finished(), so
// an abort during a retry or a late reply cannot end a task twice.
class CommonTask : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Waiting,            // made, not started yet (a print job in the queue)
        CheckingPermission, // the store is asked whether the customer may print or copy the pages
        Preparing,          // the printer begins its job
        Fetching,           // a request is on its way: a page, the document, the order description
        Processing,         // a page is printed or appended; the sub-tasks of an order run
        Retrying,           // a failed request waits to be sent again
        Finishing,          // the end step: the job goes to the printer, the file into place
        Succeeded,
        Failed,
        Aborted,
    };
    Q_ENUM(State)

    explicit CommonTask(const QUrl &url, QObject *parent = nullptr);
    ~CommonTask() override;

    virtual OperationType operationType() const = 0;

    QUrl url() const { return m_url; }
    State state() const { return m_state; }
    bool isEnded() const;
    QString statusText() const { return m_statusText; }
    // The last information text the task gave (infoChanged()).
    QString infoText() const { return m_infoText; }
    int retryCount() const { return m_retryCount; }

public slots:
    virtual void abort() = 0;
    virtual void start() = 0;

signals:
    void stateChanged(CommonTask::State state);
    void statusChanged(QString text);
    void criticalStatusChanged(QString text);
    void infoChanged(QString text);
    void progress(quint32 done);
    void finished();
    void successfulFinished();

protected:
    // Moves the task on. An end state emits successfulFinished() (Succeeded) and finished(); once
    // ended, the task stays where it is.
    void setState(State state);

    void setStatus(const QString &text);
    void setCriticalStatus(const QString &text);
    // Turns a failed reply into the critical status "Access denied" or "Network error" and an
    // information line with the HTTP status or the network error.
    void reportReplyError(QNetworkReply *reply);

    // After a failed request: when the error is not final and the retry rule of this kind of task
    // leaves a retry, counts it, waits in Retrying and then returns to the state it was in and runs
    // `again`. False when the failure stands; the caller reports it.
    bool retryAfter(QNetworkReply::NetworkError error, std::function<void()> again);
    void resetRetries() { m_retryCount = 0; }

    QUrl m_url;
    // The reply the task waits for. Handlers compare their sender with it and ignore any other.
    QPointer<QObject> m_currentReply;
    int m_retryCount = 0;
    QString m_statusText;

private:
    QString m_infoText;
    State m_state = State::Waiting;
    QTimer *m_retryTimer;
    State m_stateAfterRetry = State::Waiting;
    std::function<void()> m_retryStep;
};

// The standard binding of a task to its panel item: the task's state, texts and progress go to the
// item, its end reaches the item queued (after the last texts), and aborting the item aborts the task.
void connectTaskToItem(CommonTask *task, LongTimeOperationItem *item);
