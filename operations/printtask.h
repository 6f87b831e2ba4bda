#pragma once

#include "operations/commontask.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>

class AbstractPrintPerformer;
class MemoryManager;
class PrinterThread;
class PrintTaskPrivate;
class QNetworkAccessManager;
class QNetworkReply;

// Prints pages of one document on the printer a performer stands for. It asks the store whether the
// customer may print these pages, then fetches each page as a print-ready picture and hands it to
// the performer, one page at a time, in the order given. The course is a state machine: permission,
// preparing the printer, fetching and printing pages, and four ends (done, aborted, a page failed,
// the printer failed). A queued job waits in its idle state until start().
//
// The job counts as successful only when the performer's end step (sending the job to the printer)
// has succeeded. The task deletes itself at its end; the performer belongs to its creator.
class PrintTask : public CommonTask
{
    Q_OBJECT

public:
    // manager: the client's network manager, through which the task sends its requests.
    PrintTask(const QUrl &docUrl, const QList<int> &pages, AbstractPrintPerformer *performer,
              const QString &customerHash, QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~PrintTask() override;

    OperationType operationType() const override { return PrintOperation; }

    // Asked for room before a page picture goes to the printer; may stay null.
    void setMemoryManager(MemoryManager *memory);

    // Failed requests are tried again after this pause, up to MaxRetries times per task in all.
    static constexpr int RetryDelayMs = 1000;
    static constexpr int MaxRetries = 3;

public slots:
    void start() override;
    void abort() override;

protected slots:
    void finalize();
    void checkPermission();
    void processPermissionReply();
    void performerBegin();
    void movePerformerToThread();
    void getPage();
    void processPrintPageReply();
    void printPage();
    void advance();
    void forwardPerformerError(QString error);

signals:
    void started();
    void documentError();
    void operationGranted();
    void startPrinting();
    void pageReady();
    void pageError();
    void printImage(QByteArray page, QImage image);
    void abortPrinting();
    void noMorePages();

private:
    void performerEnd();

    PrintTaskPrivate *d;
    QPointer<PrinterThread> printerThread;
    QPointer<QNetworkReply> permissionReply;
    QString customerHash;
    QPointer<QNetworkAccessManager> m_manager;
    QPointer<MemoryManager> m_memory;
};
