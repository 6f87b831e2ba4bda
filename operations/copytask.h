#pragma once

#include "operations/commontask.h"

#include <QList>
#include <QPointer>
#include <QString>

class CopyTaskPrivate;
class QNetworkAccessManager;
class QNetworkReply;
template <typename T> class QFutureWatcher;

// Copies pages of a document into a new PDF file. After the store allowed it, each page arrives as
// a one-page PDF and is appended to the output by the PDF engine's splicer on the global thread
// pool, one append at a time. The file is written to a temporary name and put in place when the
// copy ends: a complete copy, or an aborted one with the pages appended so far. A copy that fails
// leaves an earlier file of that name as it was, and reports "Error saving page: %1" when the
// output could not be made, appended to or written.
//
// The task ends (finished(), then it deletes itself) only once the file is complete and in place.
class CopyTask : public CommonTask
{
    Q_OBJECT

public:
    // manager: the client's network manager, through which the task sends its requests.
    CopyTask(const QUrl &docUrl, const QList<int> &pages, const QString &fileName,
             const QString &customerHash, QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~CopyTask() override;

    OperationType operationType() const override { return CopyOperation; }
    QString fileName() const;

    static constexpr int RetryDelayMs = 1000;
    static constexpr int MaxRetries = 3;

    // What one step on the pool thread achieved.
    struct SaveResult
    {
        bool ok = false;
        QString error;
    };

public slots:
    void start() override;
    void abort() override;

protected slots:
    void checkPermission();
    void processPermissionReply();
    void advance();
    void queryPage();
    void processCopyPageReply();
    void savePage();

signals:
    void started();
    void documentError();
    void operationGranted();
    void queryPageReady();
    void queryPageError();
    void noMorePages();
    void savePageReady();
    void savePageError();
    void outputClosed();
    void outputCloseError();
    void aborted();

private:
    void closeOutput();
    void saveFinished();
    void finalize();
    void finishOutput();
    void endTask(bool successful);
    void reportSaveError(const QString &reason);

    CopyTaskPrivate *d;
    QFutureWatcher<SaveResult> *saveWatcher;
    QPointer<QNetworkReply> permissionReply;
    QString customerHash;
    QPointer<QNetworkAccessManager> m_manager;
};
