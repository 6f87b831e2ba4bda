#include "operations/commontask.h"

#include "document/service/webapiprotocolreply.h"
#include "operations/longtimeoperationitem.h"

#include <QCoreApplication>
#include <QNetworkReply>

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
    return QCoreApplication::translate("LongTimeOperationItem", "Not implemented");
}

CommonTask::CommonTask(const QUrl &url, QObject *parent) : QObject(parent), m_url(url) {}

CommonTask::~CommonTask() = default;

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
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason =
        QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    if (status != 0 && status != 200)
        emit infoChanged(tr("Status code: %1, server replied: %2").arg(status).arg(reason));
    else
        emit infoChanged(tr("Internal error code: %1, details: %2").arg(int(code)).arg(reply->errorString()));
}

void CommonTask::finishTask(bool successful)
{
    if (m_ended)
        return;
    m_ended = true;
    if (successful)
        emit successfulFinished();
    emit finished();
}

void connectTaskToItem(CommonTask *task, LongTimeOperationItem *item)
{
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
