/*
 * Routes each printer and painter call either through a signal connected to its own slot or, with
 * cross-thread mode off, straight to that slot. It keeps the running job's spool from openJob()
 * until finishJob() or discardJob(). A job goes openJob(), beginPainting(), pages with newPage(),
 * endPainting(), then finishJob(). While a spool exists, the painting, page and state calls act on
 * the spool's device instead of the chosen printer.
 */
#include "operations/printerwrapper.h"

#include "operations/printsession.h"
#include "operations/printspool.h"

#include <QPagedPaintDevice>
#include <QPainter>

PrinterWrapper::PrinterWrapper() : m_painter(QSharedPointer<QPainter>::create())
{
    // A blocking queued connection waits until the slot has run in the wrapper's thread, which
    // lets the reference arguments bring back results; Qt deadlocks such a call made from that
    // same thread, so cross-thread mode suits only callers in another thread.
    connect(this, &PrinterWrapper::getPrinterStateSignal, this, &PrinterWrapper::getPrinterStateSlot,
            Qt::BlockingQueuedConnection);
    connect(this, &PrinterWrapper::newPageSignal, this, &PrinterWrapper::newPageSlot,
            Qt::BlockingQueuedConnection);
    connect(this, &PrinterWrapper::abortSignal, this, &PrinterWrapper::abortSlot,
            Qt::BlockingQueuedConnection);
    connect(this, &PrinterWrapper::setDocNameSignal, this, &PrinterWrapper::setDocNameSlot,
            Qt::BlockingQueuedConnection);
    connect(this, &PrinterWrapper::getPageRectSignal, this, &PrinterWrapper::getPageRectSlot,
            Qt::BlockingQueuedConnection);
    connect(this, &PrinterWrapper::beginSignal, this, &PrinterWrapper::beginSlot,
            Qt::BlockingQueuedConnection);
    connect(this, &PrinterWrapper::endSignal, this, &PrinterWrapper::endSlot, Qt::BlockingQueuedConnection);
    connect(this, &PrinterWrapper::getViewportSignal, this, &PrinterWrapper::getViewportSlot,
            Qt::BlockingQueuedConnection);
}

// m_spool is declared after m_painter and so is destroyed first, which is why the painter is ended
// here in the body.
PrinterWrapper::~PrinterWrapper()
{
    // The painter must let go of the spool's device before the device goes.
    if (m_painter->isActive())
        m_painter->end();
}

QSharedPointer<QPrinter> PrinterWrapper::printer() const
{
    return m_session ? m_session->printer() : QSharedPointer<QPrinter>();
}

void PrinterWrapper::setPrinter(QSharedPointer<QPrinter> printer)
{
    // A fresh session starts with no written file, so its first file job replaces the output file
    // instead of appending to it.
    m_session = QSharedPointer<PrintSession>::create(std::move(printer));
}

QPaintDevice *PrinterWrapper::jobDevice() const
{
    if (m_spool)
        return m_spool->device();
    return printer().data();
}

bool PrinterWrapper::openJob(QString *error)
{
    // Any spool left from an earlier job is dropped first, and painting on it is ended.
    discardJob();
    const QSharedPointer<QPrinter> chosen = printer();
    if (!chosen) {
        *error = QStringLiteral("No printer");
        return false;
    }
    m_spool = PrintSpool::open(*chosen, error);
    return m_spool != nullptr;
}

bool PrinterWrapper::finishJob(QString *error)
{
    if (!m_spool) {
        *error = QStringLiteral("No print job");
        return false;
    }
    // The spool is moved out, so after this call no job runs, whatever the result.
    std::unique_ptr<PrintSpool> spool = std::move(m_spool);
    // The later jobs of a session add their pages to the file the first one wrote.
    if (spool->deliver(m_session->hasWrittenFile(spool->targetFile()))) {
        // Only a file job records its file: the first job to a chosen file replaces it and records
        // it, and the second then passes true and appends its pages.
        if (spool->isFileJob())
            m_session->setFileWritten(spool->targetFile());
        return true;
    }
    *error = spool->errorString();
    return false;
}

void PrinterWrapper::discardJob()
{
    // The painter is ended only when it paints on this spool, not when it paints on the chosen
    // printer.
    if (m_painter->isActive() && m_spool && m_painter->device() == m_spool->device())
        m_painter->end();
    m_spool.reset();
}

bool PrinterWrapper::jobFailed(QString *reason) const
{
    return m_spool && m_spool->hasFailed(reason);
}

void PrinterWrapper::setDocName(const QString &name)
{
    if (m_crossThread)
        emit setDocNameSignal(name);
    else
        setDocNameSlot(name);
}

bool PrinterWrapper::abort()
{
    // Each wrapper call starts its result at a default that stands if the slot leaves it unset,
    // such as false here or Error for the printer state.
    bool result = false;
    if (m_crossThread)
        emit abortSignal(result);
    else
        abortSlot(result);
    return result;
}

QRectF PrinterWrapper::pageRect(QPrinter::Unit unit)
{
    QRectF result;
    if (m_crossThread)
        emit getPageRectSignal(unit, result);
    else
        getPageRectSlot(unit, result);
    return result;
}

QRect PrinterWrapper::viewport()
{
    QRect result;
    if (m_crossThread)
        emit getViewportSignal(result);
    else
        getViewportSlot(result);
    return result;
}

QPrinter::PrinterState PrinterWrapper::printerState()
{
    QPrinter::PrinterState state = QPrinter::Error;
    if (m_crossThread)
        emit getPrinterStateSignal(state);
    else
        getPrinterStateSlot(state);
    return state;
}

void PrinterWrapper::newPage()
{
    if (m_crossThread)
        emit newPageSignal();
    else
        newPageSlot();
}

bool PrinterWrapper::beginPainting()
{
    bool result = false;
    if (m_crossThread)
        emit beginSignal(jobDevice(), result);
    else
        beginSlot(jobDevice(), result);
    return result;
}

bool PrinterWrapper::endPainting()
{
    bool result = false;
    if (m_crossThread)
        emit endSignal(result);
    else
        endSlot(result);
    return result;
}

void PrinterWrapper::getPrinterStateSlot(QPrinter::PrinterState &state)
{
    // Without a job, the chosen printer reports its own state, and Error stands for no printer;
    // during a job, a failed spool write reads as Error, and otherwise the job is Active while the
    // painter paints on the spool.
    if (!m_spool) {
        const QSharedPointer<QPrinter> chosen = printer();
        state = chosen ? chosen->printerState() : QPrinter::Error;
    } else if (m_spool->hasFailed()) {
        state = QPrinter::Error;
    } else {
        state = m_painter->isActive() && m_painter->device() == m_spool->device() ? QPrinter::Active
                                                                                  : QPrinter::Idle;
    }
}

void PrinterWrapper::newPageSlot()
{
    // Pages go to the spool's device during a job and to the chosen printer otherwise.
    if (m_spool)
        m_spool->device()->newPage();
    else if (const QSharedPointer<QPrinter> chosen = printer())
        chosen->newPage();
}

void PrinterWrapper::abortSlot(bool &result)
{
    // Only a running job is aborted (its spool is dropped); the chosen printer never started one.
    result = m_spool != nullptr;
}

void PrinterWrapper::setDocNameSlot(QString name)
{
    // Each job's spool takes the name from the printer when it is opened.
    if (const QSharedPointer<QPrinter> chosen = printer())
        chosen->setDocName(name);
}

void PrinterWrapper::getPageRectSlot(QPrinter::Unit unit, QRectF &result)
{
    // The spool has the chosen printer's page layout and resolution.
    if (const QSharedPointer<QPrinter> chosen = printer())
        result = chosen->pageRect(unit);
}

void PrinterWrapper::beginSlot(QPaintDevice *device, bool &result)
{
    // A null device gives false without touching the painter.
    result = device && m_painter->begin(device);
}

void PrinterWrapper::endSlot(bool &result)
{
    result = m_painter->end();
}

void PrinterWrapper::getViewportSlot(QRect &result)
{
    result = m_painter->viewport();
}
