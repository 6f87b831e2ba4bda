#pragma once

#include "operations/abstractprintperformer.h"
#include "operations/printerwrapper.h"

#include <QSharedPointer>

class PrintSession;
class QPrinter;

// Prints page images through Qt's printing: each image fills one sheet, landscape images turned a
// quarter clockwise. The pages of a job are painted into a spool and reach the chosen printer (or
// file) only when end() succeeds, so an aborted or failed job prints nothing; a page whose spool
// write failed (a full disk) is an error at once.
class StandardPrintPerformer : public AbstractPrintPerformer
{
    Q_OBJECT

public:
    explicit StandardPrintPerformer(QSharedPointer<QPrinter> printer, QObject *parent = nullptr);
    // A performer for one job of a session that several jobs share (the print jobs of an order).
    explicit StandardPrintPerformer(QSharedPointer<PrintSession> session, QObject *parent = nullptr);

    // The largest size of the printer's page proportions that fits into these pixels.
    static constexpr double MaxImageWidth = 1300;
    static constexpr double MaxImageHeight = 2000;

    QString printerName() const override;
    AbstractPrintPerformer *clone() const override;
    QSizeF pageSize() override;
    bool isGrayscale() const override;
    void moveToPrinterThread(QThread *thread) override;

    PrinterWrapper &wrapper() { return m_wrapper; }

public slots:
    void begin(QString documentFileName, QString documentTitle) override;
    void printImage(QByteArray page, QImage image) override;
    void abort() override;
    void end() override;
    void returnToMainThread() override;

private:
    // Reports a failed spool write as the job's error; true when there was one.
    bool reportSpoolFailure();

    PrinterWrapper m_wrapper;
    bool m_firstPage = true;
};
