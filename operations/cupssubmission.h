#pragma once

#include <QPrinter>
#include <QString>

// What the printing system needs to know about a finished job besides the file.
struct CupsJobOptions
{
    int copies = 1;
    bool collate = true;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    bool landscape = false;
    bool grayscale = false;
    QString media; // page size name such as "A4"; empty: the printer's default
};

CupsJobOptions cupsJobOptions(const QPrinter &printer);

// Hands a finished PDF file to a printer of the printing system (CUPS) as one job. Returns false
// with `error` when the job was not accepted.
bool submitToCups(const QString &printerName, const QString &pdfFile, const QString &title,
                  const CupsJobOptions &options, QString *error);
