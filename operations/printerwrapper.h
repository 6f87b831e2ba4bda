#pragma once

#include <QObject>
#include <QPrinter>
#include <QRect>
#include <QRectF>
#include <QSharedPointer>
#include <QString>

#include <memory>

class QPainter;
class QPaintDevice;
class PrintSession;
class PrintSpool;

// Holds the print session (the printer the user chose, shared by the jobs of an order), the painter
// and, while a job runs, the job's spool (the PDF device the pages are painted on; see PrintSpool). Each
// printer and painter operation runs either directly or, in cross-thread mode, in the thread the wrapper
// lives in, through a signal connected to its own slot with a blocking queued connection; the reference
// arguments carry the results back. The client keeps cross-thread mode off, so no call waits on another
// thread.
class PrinterWrapper : public QObject
{
    Q_OBJECT

public:
    PrinterWrapper();
    ~PrinterWrapper() override;

    QSharedPointer<QPrinter> printer() const;
    // A session of its own for `printer`.
    void setPrinter(QSharedPointer<QPrinter> printer);
    QSharedPointer<PrintSession> session() const { return m_session; }
    void setSession(QSharedPointer<PrintSession> session) { m_session = std::move(session); }
    QSharedPointer<QPainter> painter() const { return m_painter; }

    bool crossThread() const { return m_crossThread; }
    void setCrossThread(bool on) { m_crossThread = on; }

    // The device pages are painted on: the job's spool while a job runs, else the chosen printer.
    QPaintDevice *jobDevice() const;

    // A new spool for a job on the chosen printer; false with `error` when it cannot be made.
    bool openJob(QString *error);
    // Hands the spool of a finished job to the chosen printer; false with `error` when that failed.
    bool finishJob(QString *error);
    // Forgets the spool of an aborted or failed job: nothing of it reaches the printer.
    void discardJob();
    // True once writing the running job's spool failed (a full disk); `reason` says why.
    bool jobFailed(QString *reason) const;

    void setDocName(const QString &name);
    bool abort();
    QRectF pageRect(QPrinter::Unit unit);
    QRect viewport();
    QPrinter::PrinterState printerState();
    void newPage();
    bool beginPainting();
    bool endPainting();

signals:
    void getPrinterStateSignal(QPrinter::PrinterState &state);
    void newPageSignal();
    void abortSignal(bool &result);
    void setDocNameSignal(QString name);
    void getPageRectSignal(QPrinter::Unit unit, QRectF &result);
    void beginSignal(QPaintDevice *device, bool &result);
    void endSignal(bool &result);
    void getViewportSignal(QRect &result);

private slots:
    void getPrinterStateSlot(QPrinter::PrinterState &state);
    void newPageSlot();
    void abortSlot(bool &result);
    void setDocNameSlot(QString name);
    void getPageRectSlot(QPrinter::Unit unit, QRectF &result);
    void beginSlot(QPaintDevice *device, bool &result);
    void endSlot(bool &result);
    void getViewportSlot(QRect &result);

private:
    QSharedPointer<PrintSession> m_session;
    QSharedPointer<QPainter> m_painter;
    bool m_crossThread = false;
    std::unique_ptr<PrintSpool> m_spool;
};
