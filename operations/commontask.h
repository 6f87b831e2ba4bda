#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class LongTimeOperationItem;
class QNetworkReply;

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
// A task ends exactly once: subclasses end through finishTask(), which emits successfulFinished()
// (on success) and finished() the first time and nothing afterwards, so an abort during a retry or a
// late reply cannot end a task twice.
class CommonTask : public QObject
{
    Q_OBJECT

public:
    explicit CommonTask(const QUrl &url, QObject *parent = nullptr);
    ~CommonTask() override;

    virtual OperationType operationType() const = 0;

    QUrl url() const { return m_url; }
    QString statusText() const { return m_statusText; }
    int retryCount() const { return m_retryCount; }
    bool isEnded() const { return m_ended; }

public slots:
    virtual void abort() = 0;
    virtual void start() = 0;

signals:
    void statusChanged(QString text);
    void criticalStatusChanged(QString text);
    void infoChanged(QString text);
    void progress(quint32 done);
    void finished();
    void successfulFinished();

protected:
    void setStatus(const QString &text);
    void setCriticalStatus(const QString &text);
    // Turns a failed reply into the critical status "Access denied" or "Network error" and an
    // information line with the HTTP status or the network error.
    void reportReplyError(QNetworkReply *reply);
    // Ends the task: successfulFinished() when successful, then finished(); only the first call counts.
    void finishTask(bool successful);

    QUrl m_url;
    // The reply the task waits for. Handlers compare their sender with it and ignore any other.
    QPointer<QObject> m_currentReply;
    int m_retryCount = 0;
    QString m_statusText;

private:
    bool m_ended = false;
};

// The standard binding of a task to its panel item: the task's texts and progress go to the item, its
// end reaches the item queued (after the last texts), and aborting the item aborts the task.
void connectTaskToItem(CommonTask *task, LongTimeOperationItem *item);
