/*
 * Implements the shared state machine of long-running tasks. setState() is the one way to move,
 * and it refuses every move once an end state is reached. retryAfter() parks the task in Retrying
 * behind a single-shot timer; the timeout restores the earlier state and runs the stored step. The
 * status helpers and reportReplyError() turn results into texts that connectTaskToItem() forwards
 * to the panel item.
 */
#include "operations/commontask.h"

#include "operations/longtimeoperationitem.h"
#include "operations/retryrules.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QTimer>

QString operationTypeName(OperationType type)
{
    switch (type) {
    case PrintOperation:
        return QCoreApplication::translate("LongTimeOperationItem", "Print");
    case CopyOperation:
        return QCoreApplication::translate("LongTimeOperationItem", "Copy");
    case DownloadOperation:
        return QCoreApplication::translate("LongTimeOperationItem", "Download");
    case OrderOperation:
        return QCoreApplication::translate("LongTimeOperationItem", "Order");
    }
    // Reached only for a value outside the enum, such as an integer cast to OperationType.
    return QCoreApplication::translate("LongTimeOperationItem", "Not implemented");
}

CommonTask::CommonTask(const QUrl &url, QObject *parent)
    : QObject(parent), m_url(url), m_retryTimer(new QTimer(this))
{
    // stateChanged() may reach observers through queued connections.
    qRegisterMetaType<CommonTask::State>();
    // The task keeps the last info text so that subclasses can extend it through infoText().
    connect(this, &CommonTask::infoChanged, this, [this](const QString &text) { m_infoText = text; });
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, [this] {
        // An abort or an end that came first has already left Retrying, so a late timeout runs
        // nothing.
        if (m_state != State::Retrying)
            return;
        // Leaving Retrying in setState() clears m_retryStep, so the step is taken out first; the
        // step may then store a new retry of its own.
        const std::function<void()> step = std::move(m_retryStep);
        setState(m_stateAfterRetry);
        step();
    });
}

CommonTask::~CommonTask() = default;

bool CommonTask::isEnded() const
{
    return m_state == State::Succeeded || m_state == State::Failed || m_state == State::Aborted;
}

void CommonTask::setState(State state)
{
    // A move to the current state emits nothing, and after Succeeded, Failed or Aborted every call
    // is ignored, so finished() is emitted once.
    if (isEnded() || state == m_state)
        return;
    if (m_state == State::Retrying) {
        // Whatever ends the wait (an abort, the end) also drops the repeat.
        m_retryTimer->stop();
        m_retryStep = nullptr;
    }
    m_state = state;
    emit stateChanged(m_state);
    if (!isEnded())
        return;
    // successfulFinished() comes before finished(), so observers of success act while the task is
    // still reported as ending.
    if (m_state == State::Succeeded)
        emit successfulFinished();
    emit finished();
}

bool CommonTask::retryAfter(QNetworkReply::NetworkError error, std::function<void()> again)
{
    const RetryRule rule = retryRule(operationType());
    // Example: with maxRetries 3, the fourth failure returns false because m_retryCount is already
    // 3.
    if (isEnded() || isFinalError(error) || m_retryCount >= rule.maxRetries)
        return false;
    ++m_retryCount;
    // Saved before entering Retrying; the timeout returns the task to it.
    m_stateAfterRetry = m_state;
    setState(State::Retrying);
    m_retryStep = std::move(again);
    m_retryTimer->start(rule.delayMs);
    return true;
}

void CommonTask::setStatus(const QString &text)
{
    m_statusText = text;
    emit statusChanged(m_statusText);
}

void CommonTask::setCriticalStatus(const QString &text)
{
    m_statusText = text;
    emit criticalStatusChanged(m_statusText);
}

void CommonTask::reportReplyError(QNetworkReply *reply)
{
    if (!reply) {
        setCriticalStatus(tr("Network error"));
        return;
    }
    const QNetworkReply::NetworkError code = reply->error();
    if (code == QNetworkReply::ContentAccessDenied ||
        code == QNetworkReply::ContentOperationNotPermittedError) {
        setCriticalStatus(tr("Access denied"));
        return;
    }
    setCriticalStatus(tr("Network error"));
    // The status is 0 when no HTTP answer arrived; the network error code and its text are shown
    // instead.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason =
        QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    if (status != 0 && status != 200)
        emit infoChanged(tr("Status code: %1, server replied: %2").arg(status).arg(reason));
    else
        emit infoChanged(tr("Internal error code: %1, details: %2").arg(int(code)).arg(reply->errorString()));
}

void connectTaskToItem(CommonTask *task, LongTimeOperationItem *item)
{
    QObject::connect(task, &CommonTask::stateChanged, item, &LongTimeOperationItem::setTaskState);
    QObject::connect(task, &CommonTask::progress, item, &LongTimeOperationItem::setProgressCurrentValue);
    QObject::connect(task, &CommonTask::statusChanged, item, &LongTimeOperationItem::setTaskStatus);
    QObject::connect(task, &CommonTask::criticalStatusChanged, item,
                     &LongTimeOperationItem::setCriticalTaskStatus);
    QObject::connect(task, &CommonTask::infoChanged, item, &LongTimeOperationItem::setTaskInfo);
    QObject::connect(task, &CommonTask::finished, item, &LongTimeOperationItem::finishOperation,
                     Qt::QueuedConnection);
    QObject::connect(task, &CommonTask::successfulFinished, item,
                     &LongTimeOperationItem::setTaskSuccessfulFinished);
    QObject::connect(item, &LongTimeOperationItem::aborted, task, &CommonTask::abort);
}
