#pragma once

#include "operations/commontask.h"

#include <QPointer>
#include <QSaveFile>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class WebApiProtocolReply;

// "1024 b", "1.5 Kb", "1.18 Mb": an amount of bytes in the largest unit that keeps it above 1024.
QString sizeText(qint64 bytes);

// Writes a document from the network into a file the user chose: either a reply the web engine
// already started (handed over by the order desk) or its own request of the document.
//
// The data go to a temporary file beside the target, which replaces the target only when the whole
// body arrived and every write and the close succeeded; a failure or an abort removes the temporary
// file and leaves an earlier file of that name as it was; so does an empty answer, which is no
// document. Up to 10 MiB stay in the reply's buffer
// before they are written. Failed requests are retried by the download's retry rule while nothing
// has been written. The task starts itself (Waiting, then Fetching) and ends exactly once.
class DownloadTask : public CommonTask
{
    Q_OBJECT

public:
    // reply may be null: the task then requests the document itself. The task owns the reply.
    DownloadTask(const QUrl &docUrl, const QString &fileName, WebApiProtocolReply *reply,
                 QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~DownloadTask() override;

    OperationType operationType() const override { return DownloadOperation; }
    static int progressMaxValue() { return 100; }
    QString fileName() const { return m_fileName; }
    // Bytes written to the temporary file so far.
    qint64 writtenBytes() const { return m_written; }

    // Pending bytes beyond which received data are written out.
    static const qint64 FlushThreshold = 10485760;

public slots:
    void start() override;
    void abort() override;

signals:
    // The web engine's reply that this task ended on purpose (no error page is due for it).
    void replyAbortedByApplication(QNetworkReply *reply);

protected slots:
    void processDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void processDocumentReply();

private:
    WebApiProtocolReply *reply() const;
    void dropReply();
    bool writeAvailable(QNetworkReply *inner);
    void failWriting();

    QString m_fileName;
    QNetworkAccessManager *m_manager;
    int m_lastPercent = 0;
    QSaveFile m_file;
    bool m_fileOpened = false;
    qint64 m_written = 0;
};
