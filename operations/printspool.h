#pragma once

#include "operations/cupssubmission.h"

#include <QString>

#include <memory>

class QPagedPaintDevice;
class QPdfWriter;
class QPrinter;
class SpoolFile;

// Where the pages of one print job go until the job is complete: a PDF file that reaches the chosen
// printer only when the job succeeded. The printing system cannot take back pages it has already
// been sent, so an aborted or failed job must never have reached it.
//
// Every write into the spool file is checked, unbuffered: the first one that fails (a full disk)
// marks the job as failed at once, so the job stops at that page instead of after the last one.
//
// With "print to file" the spool file lies beside the chosen file and replaces it at the end (or is
// appended to it, for the later jobs of an order), so an earlier file of that name survives a
// failed job. For a printer it lies in a private folder (0700) of the user's cache on disk, is
// readable by the user only (0600) and is removed once the printing system has taken it.
class PrintSpool
{
public:
    // A spool for a job on `target`: a PDF device with the target's page layout, resolution and
    // document name. Null, with `error`, when no spool file can be made or the target names neither
    // a printer nor a file.
    static std::unique_ptr<PrintSpool> open(const QPrinter &target, QString *error);
    ~PrintSpool();

    // The device the job's pages are painted on.
    QPagedPaintDevice *device() const;

    // True once a write into the spool file failed; `reason` says why.
    bool hasFailed(QString *reason = nullptr) const;

    // Hands the finished file on: to the printer, or into the chosen file, which it replaces or,
    // with `appendToFile`, to whose pages it adds its own. False, with errorString(), when the
    // file is incomplete or could not be put in place or submitted. The spool file is gone
    // afterwards either way.
    bool deliver(bool appendToFile = false);
    QString errorString() const { return m_errorString; }

    // Whether the job goes into a file rather than to a printer.
    bool isFileJob() const { return !m_targetFile.isEmpty(); }
    // The chosen file of a file job; empty for a printer.
    QString targetFile() const { return m_targetFile; }

    // The folder of printer spool files: created on first use, readable by the user only.
    static QString privateSpoolFolder(QString *error);

private:
    PrintSpool();
    bool isComplete();
    bool appendToTarget();

    std::unique_ptr<SpoolFile> m_file;
    std::unique_ptr<QPdfWriter> m_writer;
    QString m_targetFile;  // "print to file": the chosen file
    QString m_printerName; // otherwise: the printer to submit to
    QString m_title;
    CupsJobOptions m_options;
    QString m_errorString;
};
