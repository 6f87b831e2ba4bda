#pragma once

#include "operations/pagestask.h"

#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QString>

class AbstractPrintPerformer;
class MemoryManager;
class PrinterThread;
class QNetworkAccessManager;

// Prints pages of one document on the printer a performer stands for. After the store allowed it
// (PagesTask), the performer begins its job on a printer thread (Preparing), each page is fetched as
// a print-ready picture and handed to the performer, one page at a time in the order given, and
// the performer's end step sends the job to the printer (Finishing). A queued job stays Waiting
// until start().
//
// The job counts as successful only when the performer's end step has succeeded. Once the printer
// thread runs, the task ends only after the performer is back on the main thread. The task deletes
// itself at its end; the performer belongs to its creator.
class PrintTask : public PagesTask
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

protected:
    QString text(Text which) const override;
    DocumentApi::Request permissionRequest() const override;
    DocumentApi::Request pageRequest(int page) const override;
    void permissionGranted() override;
    void handlePage(const QByteArray &body) override;
    void allPagesHandled() override;
    void stop(State end) override;

private:
    void movePerformerToThread();
    void performerBegan();
    void performerPrinted();
    void performerFailed(const QString &error);
    void returnPerformer();

    AbstractPrintPerformer *m_performer;
    const bool m_grayscale;
    QSizeF m_pageSize{-1, -1};
    QPointer<PrinterThread> m_printerThread;
    // While Finishing: the end the task reaches once the performer is back.
    State m_outcome = State::Succeeded;
    QPointer<MemoryManager> m_memory;
};
