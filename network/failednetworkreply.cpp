/*
 * Builds a reply that has already failed when it is created and reports the failure on the next
 * event-loop turn.
 */
#include "network/failednetworkreply.h"

#include <QTimer>

FailedNetworkReply::FailedNetworkReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request,
                                       NetworkError code, const QString &text, QObject *parent)
    : QNetworkReply(parent)
{
    setOperation(op);
    setRequest(request);
    setUrl(request.url());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered); // opening clears the error text
    setError(code, text);
    // The zero timer lets the creator connect first; errorOccurred, the deprecated error and
    // finished then fire in that order.
    QTimer::singleShot(0, this, [this, code] {
        setFinished(true);
        emit errorOccurred(code);
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        emit error(code);
        QT_WARNING_POP
        emit finished();
    });
}
