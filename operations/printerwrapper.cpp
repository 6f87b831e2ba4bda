#include "operations/printerwrapper.h"

#include "operations/printspool.h"

#include <QPainter>

PrinterWrapper::PrinterWrapper() : m_painter(QSharedPointer<QPainter>::create())
{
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

PrinterWrapper::~PrinterWrapper()
{
    // The painter must let go of the spool's device before the device goes.
    if (m_painter->isActive())
        m_painter->end();
}

QPrinter *PrinterWrapper::jobPrinter() const
{
    return m_spool ? m_spool->printer() : m_printer.data();
}

bool PrinterWrapper::openJob(QString *error)
{
    discardJob();
    if (!m_printer) {
        *error = QStringLiteral("No printer");
        return false;
    }
    m_spool = PrintSpool::open(*m_printer, error);
    return m_spool != nullptr;
}

bool PrinterWrapper::finishJob(QString *error)
{
    if (!m_spool) {
        *error = QStringLiteral("No print job");
        return false;
    }
    std::unique_ptr<PrintSpool> spool = std::move(m_spool);
    if (spool->deliver())
        return true;
    *error = spool->errorString();
    return false;
}

void PrinterWrapper::discardJob()
{
    if (m_painter->isActive() && m_spool && m_painter->device() == m_spool->printer())
        m_painter->end();
    m_spool.reset();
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
        emit beginSignal(jobPrinter(), result);
    else
        beginSlot(jobPrinter(), result);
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
    QPrinter *printer = jobPrinter();
    state = printer ? printer->printerState() : QPrinter::Error;
}

void PrinterWrapper::newPageSlot()
{
    if (QPrinter *printer = jobPrinter())
        printer->newPage();
}

void PrinterWrapper::abortSlot(bool &result)
{
    // Only a running job is aborted; the chosen printer itself never started one.
    result = m_spool && m_spool->printer()->abort();
}

void PrinterWrapper::setDocNameSlot(QString name)
{
    if (m_printer)
        m_printer->setDocName(name);
    if (m_spool)
        m_spool->printer()->setDocName(name);
}

void PrinterWrapper::getPageRectSlot(QPrinter::Unit unit, QRectF &result)
{
    if (QPrinter *printer = jobPrinter())
        result = printer->pageRect(unit);
}

void PrinterWrapper::beginSlot(QPaintDevice *device, bool &result)
{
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
