/*
 * Runs one print job on a PrinterWrapper from the printer thread. begin() opens the job and starts
 * painting, each printImage() paints one picture on its own sheet, end() finishes painting and
 * hands the job on, and abort() discards it. Spool failures are checked after begin and after
 * every page, so error() stops the job at the failing page. returnToMainThread() moves the wrapper
 * back and then emits moved(), which the task waits for.
 */
#include "operations/standardprintperformer.h"

#include "operations/printsession.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPainter>
#include <QPrinter>
#include <QThread>
#include <QTransform>

StandardPrintPerformer::StandardPrintPerformer(QSharedPointer<QPrinter> printer, QObject *parent)
    : AbstractPrintPerformer(parent)
{
    m_wrapper.setPrinter(printer);
}

StandardPrintPerformer::StandardPrintPerformer(QSharedPointer<PrintSession> session, QObject *parent)
    : AbstractPrintPerformer(parent)
{
    m_wrapper.setSession(std::move(session));
}

QString StandardPrintPerformer::printerName() const
{
    return m_wrapper.printer() ? m_wrapper.printer()->printerName() : QString();
}

AbstractPrintPerformer *StandardPrintPerformer::clone() const
{
    // The clone is built on the wrapper's session, so its job shares that session with this one.
    return new StandardPrintPerformer(m_wrapper.session());
}

QSizeF StandardPrintPerformer::pageSize()
{
    const QSizeF page = m_wrapper.pageRect(QPrinter::DevicePixel).size();
    // Example: a device page of 4960×7016 pixels fits 1300×2000 at about 1300×1839, because the
    // width bound is reached first.
    return page.scaled(QSizeF(MaxImageWidth, MaxImageHeight), Qt::KeepAspectRatio);
}

bool StandardPrintPerformer::isGrayscale() const
{
    return m_wrapper.printer() && m_wrapper.printer()->colorMode() == QPrinter::GrayScale;
}

void StandardPrintPerformer::moveToPrinterThread(QThread *thread)
{
    // The wrapper is moved only when it reports crossThread(); otherwise it stays on its current
    // thread.
    if (m_wrapper.crossThread())
        m_wrapper.moveToThread(thread);
}

void StandardPrintPerformer::begin(QString documentFileName, QString documentTitle)
{
    Q_UNUSED(documentFileName)
    m_firstPage = true;
    m_wrapper.setDocName(documentTitle);
    QString reason;
    // On either failure the job is discarded and error() is emitted instead of began(), so the
    // task never asks for a page.
    if (!m_wrapper.openJob(&reason) || !m_wrapper.beginPainting()) {
        qWarning() << "Print job could not start:" << reason;
        m_wrapper.discardJob();
        emit error(tr("Cannot start printing."));
        return;
    }
    // A freshly opened job can already have a failed spool write; it is caught here, before any
    // page is fetched.
    if (reportSpoolFailure())
        return;
    emit began();
}

void StandardPrintPerformer::printImage(QByteArray page, QImage image)
{
    Q_UNUSED(page)
    if (m_wrapper.printerState() != QPrinter::Active) {
        emit error(tr("Printer is not active."));
        return;
    }
    // Each job starts on the sheet the printer begins with; later pages ask for a new one.
    if (m_firstPage)
        m_firstPage = false;
    else
        m_wrapper.newPage();

    QPainter *painter = m_wrapper.painter().data();
    // The spool is a plain PDF: a grey job gets grey pictures from here.
    QImage sheet =
        isGrayscale() && !image.isGrayscale() ? image.convertToFormat(QImage::Format_Grayscale8) : image;
    // A landscape picture of 2000×1300 is turned into 1300×2000, and the window is set to the
    // swapped size so that it fills the portrait sheet.
    if (image.width() > image.height()) {
        painter->setWindow(0, 0, image.height(), image.width());
        QTransform turn;
        turn.translate(image.height(), 0);
        turn.rotate(90);
        sheet = sheet.transformed(turn, Qt::FastTransformation);
    } else {
        painter->setWindow(0, 0, image.width(), image.height());
    }
    painter->drawImage(0, 0, sheet, 0, 0, -1, -1, Qt::MonoOnly | Qt::ThresholdDither);
    if (reportSpoolFailure())
        return;
    // printed() comes only after the spool check, so a page counts only once it was written.
    emit printed();
}

bool StandardPrintPerformer::reportSpoolFailure()
{
    QString reason;
    if (!m_wrapper.jobFailed(&reason))
        return false;
    qWarning() << "Print job could not be written:" << reason;
    emit error(tr("Cannot write the print job: %1").arg(reason));
    return true;
}

void StandardPrintPerformer::abort()
{
    const bool result = m_wrapper.abort();
    // If abort() reports failure while the painter is still active, painting is ended before the
    // job is discarded.
    if (!result && m_wrapper.painter()->isActive())
        m_wrapper.endPainting();
    m_wrapper.discardJob();
}

void StandardPrintPerformer::end()
{
    QString reason;
    if (!m_wrapper.endPainting()) {
        m_wrapper.discardJob();
        emit error(tr("Cannot send document to the printer."));
        return;
    }
    // Both failures give the user the same message; only the log carries the delivery reason.
    if (!m_wrapper.finishJob(&reason)) {
        qWarning() << "Print job could not be delivered:" << reason;
        emit error(tr("Cannot send document to the printer."));
    }
}

void StandardPrintPerformer::returnToMainThread()
{
    QThread *mainThread = QCoreApplication::instance()->thread();
    // Blocking, so the move is complete before moved() is emitted and the task's handler finds the
    // wrapper on the main thread.
    if (m_wrapper.thread() != mainThread) {
        // moveToThread() must run in the thread the wrapper lives in.
        QMetaObject::invokeMethod(
            &m_wrapper, [this, mainThread] { m_wrapper.moveToThread(mainThread); },
            Qt::BlockingQueuedConnection);
    }
    emit moved();
}
