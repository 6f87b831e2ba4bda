#include "operations/downloadtask.h"

#include "document/service/documentapi.h"
#include "document/service/webapiprotocolreply.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QTimer>

#include <cmath>

#include <unistd.h>

QString sizeText(qint64 bytes)
{
    static const char *const units[] = {
        QT_TRANSLATE_NOOP("DownloadTask", "b"), QT_TRANSLATE_NOOP("DownloadTask", "Kb"),
        QT_TRANSLATE_NOOP("DownloadTask", "Mb"), QT_TRANSLATE_NOOP("DownloadTask", "Gb"),
        QT_TRANSLATE_NOOP("DownloadTask", "Tb")};
    double value = double(bytes);
    int divisions = 0;
    while (value > 1024 && divisions < 4) {
        value /= 1024;
        ++divisions;
    }
    value = std::floor(value * 100 + 0.5) / 100;
    return QStringLiteral("%1 %2").arg(value).arg(
        QCoreApplication::translate("DownloadTask", units[divisions]));
}

DownloadTask::DownloadTask(const QUrl &docUrl, const QString &fileName, WebApiProtocolReply *reply,
                           QNetworkAccessManager *manager, QObject *parent)
    : CommonTask(docUrl, parent), m_fileName(fileName), m_manager(manager), m_file(fileName)
{
    m_currentReply = reply;
    if (reply)
        reply->setParent(this);
    // An earlier file of that name stays until the new one is complete.
    m_fileOpened = m_file.open(QIODevice::WriteOnly);
    QTimer::singleShot(0, this, &DownloadTask::start);
}

DownloadTask::~DownloadTask()
{
    dropReply();
    if (m_file.isOpen())
        m_file.cancelWriting();
}

WebApiProtocolReply *DownloadTask::reply() const
{
    return qobject_cast<WebApiProtocolReply *>(m_currentReply.data());
}

void DownloadTask::dropReply()
{
    WebApiProtocolReply *current = reply();
    m_currentReply = nullptr;
    if (!current)
        return;
    current->disconnect(this);
    if (current->object() != current)
        current->object()->disconnect(this);
    if (!current->isFinished()) {
        if (QNetworkReply *inner = current->reply())
            emit replyAbortedByApplication(inner);
        current->abort();
    }
    current->deleteLater();
}

void DownloadTask::start()
{
    if (isEnded())
        return;
    if (!m_fileOpened) {
        // Reported before any data are fetched: nothing could be kept anyway.
        setCriticalStatus(tr("Unable to write data to file: %1").arg(m_fileName));
        dropReply();
        setState(State::Failed);
        return;
    }
    setState(State::Fetching);
    if (!reply()) {
        // A whole document never goes into the disk cache, and a retry must reach the store.
        DocumentApi::Request request = DocumentApi::documentFile(m_url);
        request.request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                     QNetworkRequest::AlwaysNetwork);
        request.request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        WebApiProtocolProxy *reply = DocumentApi::send(m_manager, request);
        reply->setParent(this);
        m_currentReply = reply;
    }
    WebApiProtocolReply *current = reply();
    connect(current, &WebApiProtocolReply::downloadProgress, this, &DownloadTask::processDownloadProgress);
    connect(current, &WebApiProtocolReply::finished, this, &DownloadTask::processDocumentReply);
    if (current->isFinished())
        processDocumentReply();
}

void DownloadTask::processDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (sender() && sender() != m_currentReply)
        return;
    if (isEnded() || bytesTotal <= 0)
        return;
    const int percent = int(bytesReceived * 100 / bytesTotal);
    WebApiProtocolReply *current = reply();
    QNetworkReply *inner = current ? current->reply() : nullptr;
    if (bytesReceived - m_written > FlushThreshold && inner && inner->bytesAvailable() > 0) {
        if (!writeAvailable(inner)) {
            failWriting();
            return;
        }
    }
    if (percent <= m_lastPercent)
        return;
    m_lastPercent = percent;
    emit progress(quint32(percent));
    emit infoChanged(tr("Downloaded: %1 from %2").arg(sizeText(bytesReceived), sizeText(bytesTotal)));
}

bool DownloadTask::writeAvailable(QNetworkReply *inner)
{
    const QByteArray data = inner->readAll();
    if (data.isEmpty())
        return true;
    // The file buffers what it is given: only a flush shows whether the data reached the disk.
    if (m_file.write(data) != data.size() || !m_file.flush())
        return false;
    m_written += data.size();
    return true;
}

void DownloadTask::failWriting()
{
    setCriticalStatus(tr("Unable to write data to file: %1").arg(m_fileName));
    m_file.cancelWriting();
    dropReply();
    setState(State::Failed);
}

void DownloadTask::processDocumentReply()
{
    WebApiProtocolReply *current = reply();
    if (!current || (sender() && sender() != current) || isEnded())
        return;
    QNetworkReply *inner = current->reply();
    // A reply handed over after it had ended carries its error only on the inner reply.
    const QNetworkReply::NetworkError code =
        current->error() != QNetworkReply::NoError || !inner ? current->error() : inner->error();
    if (code != QNetworkReply::NoError) {
        // Once data are in the file a new request would start them over: only a reply that
        // brought nothing is repeated.
        if (m_written == 0 && retryAfter(code, [this] { start(); })) {
            dropReply();
            return;
        }
        if (inner)
            reportReplyError(inner);
        else
            setCriticalStatus(tr("Network error"));
        m_file.cancelWriting();
        dropReply();
        setState(State::Failed);
        return;
    }
    if (!inner || !writeAvailable(inner)) {
        failWriting();
        return;
    }
    // A body shorter than announced is not a document.
    const QVariant announced = inner->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && !inner->hasRawHeader("Content-Encoding") &&
        announced.toLongLong() != m_written) {
        setCriticalStatus(tr("Network error"));
        emit infoChanged(
            tr("Downloaded: %1 from %2").arg(sizeText(m_written), sizeText(announced.toLongLong())));
        m_file.cancelWriting();
        dropReply();
        setState(State::Failed);
        return;
    }
    if (m_written == 0) {
        // An empty answer is no document: no file is made and an earlier one stays.
        setCriticalStatus(tr("The downloaded document is empty"));
        m_file.cancelWriting();
        dropReply();
        setState(State::Failed);
        return;
    }
    setState(State::Finishing);
    // The file is put in place only once the disk holds all of it: commit() alone does not report
    // every failed write of the buffer or of the sync.
    if (!m_file.flush() || ::fsync(m_file.handle()) != 0 || !m_file.commit()) {
        m_file.cancelWriting();
        setCriticalStatus(tr("Unable to write data to file: %1").arg(m_fileName));
        dropReply();
        setState(State::Failed);
        return;
    }
    emit progress(100);
    emit infoChanged(tr("Downloaded: %1 from %1").arg(sizeText(m_written)));
    setStatus(tr("Download completed"));
    dropReply();
    setState(State::Succeeded);
}

void DownloadTask::abort()
{
    if (isEnded())
        return;
    if (m_file.isOpen())
        m_file.cancelWriting();
    dropReply();
    setState(State::Aborted);
}
