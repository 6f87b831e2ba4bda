#include "operations/printtask.h"

#include "document/service/memorymanager.h"
#include "operations/abstractprintperformer.h"
#include "operations/printerthread.h"

#include <QFileInfo>
#include <QImage>
#include <QTimer>

PrintTask::PrintTask(const QUrl &docUrl, const QList<int> &pages, AbstractPrintPerformer *performer,
                     const QString &customerHash, QNetworkAccessManager *manager, QObject *parent)
    : PagesTask(docUrl, pages, customerHash, manager, parent), m_performer(performer),
      m_grayscale(performer->isGrayscale())
{
    connect(performer, &AbstractPrintPerformer::began, this, &PrintTask::performerBegan);
    connect(performer, &AbstractPrintPerformer::printed, this, &PrintTask::performerPrinted);
    connect(performer, &AbstractPrintPerformer::error, this, &PrintTask::performerFailed);
}

void PrintTask::setMemoryManager(MemoryManager *memory)
{
    m_memory = memory;
}

PrintTask::~PrintTask()
{
    if (m_printerThread) {
        // Only when the task goes before the performer came back (the application quits).
        m_printerThread->quit();
        m_printerThread->wait();
        delete m_printerThread.data();
    }
}

QString PrintTask::text(Text which) const
{
    switch (which) {
    case Text::CheckingPermissions:
        return tr("Checking permissions...");
    case Text::CheckFailed:
        return tr("Checking print permissions failed");
    case Text::NoPermissions:
        return tr("You have no permissions for print");
    case Text::RestrictedPages:
        return tr("Restricted pages: %1");
    case Text::PageHandled:
        return tr("Printing page: %1");
    case Text::AllPagesHandled:
        return tr("All pages were processed");
    }
    return QString();
}

DocumentApi::Request PrintTask::permissionRequest() const
{
    return DocumentApi::printAccess(m_url, pages(), m_customerHash);
}

DocumentApi::Request PrintTask::pageRequest(int page) const
{
    return DocumentApi::pagePrint(m_url, page, m_pageSize.width(), m_pageSize.height(), m_grayscale,
                                  m_customerHash);
}

void PrintTask::permissionGranted()
{
    setState(State::Preparing);
    setStatus(tr("Preparing printer..."));
    if (state() != State::Preparing)
        return;
    movePerformerToThread();
    // Pages are fetched only once the printer has begun: a printer that cannot start ends the job
    // without a page request.
    m_performer->begin(QFileInfo(m_url.path()).fileName(), m_url.path());
}

void PrintTask::movePerformerToThread()
{
    m_printerThread = new PrinterThread;
    connect(m_printerThread.data(), &QThread::finished, m_printerThread.data(), &QObject::deleteLater);
    m_printerThread->start(QThread::InheritPriority);
    m_performer->setParent(nullptr);
    m_performer->moveToPrinterThread(m_printerThread);
    m_pageSize = m_performer->pageSize();
}

void PrintTask::performerBegan()
{
    if (state() == State::Preparing)
        fetchNextPage();
}

void PrintTask::handlePage(const QByteArray &body)
{
    const QImage image = QImage::fromData(body);
    if (m_memory)
        m_memory->requestResources(MemoryManager::PageRequestSize);
    m_performer->printImage(body, image);
}

void PrintTask::performerPrinted()
{
    // A page counts as printed only when the performer says so while it prints one.
    if (state() == State::Processing)
        pageHandled();
}

void PrintTask::allPagesHandled()
{
    // The last page printed is not yet success: that waits for the printer's end step.
    m_outcome = State::Succeeded;
    setState(State::Finishing);
    m_performer->end();
    returnPerformer();
}

void PrintTask::performerFailed(const QString &error)
{
    if (isEnded())
        return;
    setCriticalStatus(tr("Printer error"));
    emit infoChanged(tr("Error description: %1").arg(error));
    // The end step failed: the job did not reach the printer.
    if (state() == State::Finishing && m_outcome == State::Succeeded)
        m_outcome = State::Failed;
    else
        endWith(State::Failed);
}

void PrintTask::stop(State end)
{
    if (!m_printerThread) {
        deleteLater();
        setState(end);
        return;
    }
    if (end == State::Aborted)
        m_performer->abort();
    m_outcome = end;
    setState(State::Finishing);
    returnPerformer();
}

void PrintTask::returnPerformer()
{
    AbstractPrintPerformer *performer = m_performer;
    PrinterThread *thread = m_printerThread.data();
    // The task ends when the performer reports that it is back on the main thread.
    connect(performer, &AbstractPrintPerformer::moved, thread, &QThread::quit);
    connect(performer, &AbstractPrintPerformer::moved, this, [this, performer] {
        performer->disconnect(this);
        m_printerThread = nullptr;
        deleteLater();
        setState(m_outcome);
    });
    QTimer::singleShot(0, performer, &AbstractPrintPerformer::returnToMainThread);
}
