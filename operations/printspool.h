#pragma once

#include "operations/cupssubmission.h"

#include <QString>

#include <memory>

class QPrinter;
class QTemporaryFile;

// Where the pages of one print job go until the job is complete: a PDF file that reaches the chosen
// printer only when the job succeeded. The printing system cannot take back pages it has already
// been sent, so an aborted or failed job must never have reached it.
//
// With "print to file" the spool file lies beside the chosen file and is renamed over it at the
// end, so an earlier file of that name survives a failed job. For a printer it lies in the user's
// runtime folder (memory-backed, user-only) and is removed once the printing system has taken it.
class PrintSpool
{
public:
    // A spool for a job on `target`: a PDF printer with the target's page layout, resolution,
    // colour mode and document name. Null, with `error`, when no spool file can be made or the
    // target names neither a printer nor a file.
    static std::unique_ptr<PrintSpool> open(const QPrinter &target, QString *error);
    ~PrintSpool();

    // The device the job's pages are painted on.
    QPrinter *printer() const { return m_printer.get(); }

    // Hands the finished file on. False, with errorString(), when the file is incomplete or could
    // not be put in place or submitted. The spool file is gone afterwards either way.
    bool deliver();
    QString errorString() const { return m_errorString; }

private:
    PrintSpool();
    bool isComplete();

    std::unique_ptr<QTemporaryFile> m_file;
    std::unique_ptr<QPrinter> m_printer;
    QString m_targetFile;  // "print to file": the chosen file
    QString m_printerName; // otherwise: the printer to submit to
    QString m_title;
    CupsJobOptions m_options;
    QString m_errorString;
};
