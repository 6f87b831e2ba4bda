/*
 * Turns a QPrinter's settings into CUPS job options and submits a PDF file with them as one job
 * through the default CUPS connection.
 */
#include "operations/cupssubmission.h"

#include <QFile>

#include <cups/cups.h>

CupsJobOptions cupsJobOptions(const QPrinter &printer)
{
    CupsJobOptions options;
    // A copy count below 1 is raised to 1.
    options.copies = qMax(1, printer.copyCount());
    options.collate = printer.collateCopies();
    options.duplex = printer.duplex();
    options.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    options.grayscale = printer.colorMode() == QPrinter::GrayScale;
    // A custom page size has no standard name to send, so media stays empty and the printer's
    // default applies.
    if (printer.pageLayout().pageSize().id() != QPageSize::Custom)
        options.media = printer.pageLayout().pageSize().key();
    return options;
}

bool submitToCups(const QString &printerName, const QString &pdfFile, const QString &title,
                  const CupsJobOptions &options, QString *error)
{
    cups_option_t *list = nullptr;
    int count = 0;
    count = cupsAddOption("copies", QByteArray::number(options.copies).constData(), count, &list);
    count = cupsAddOption("collate", options.collate ? "true" : "false", count, &list);
    // DuplexAuto picks the edge from the orientation: the long edge for portrait, the short edge
    // for landscape. DuplexNone stays one-sided.
    const char *sides = "one-sided";
    if (options.duplex == QPrinter::DuplexLongSide ||
        (options.duplex == QPrinter::DuplexAuto && !options.landscape))
        sides = "two-sided-long-edge";
    else if (options.duplex == QPrinter::DuplexShortSide ||
             (options.duplex == QPrinter::DuplexAuto && options.landscape))
        sides = "two-sided-short-edge";
    count = cupsAddOption("sides", sides, count, &list);
    count = cupsAddOption("print-color-mode", options.grayscale ? "monochrome" : "color", count, &list);
    if (!options.media.isEmpty())
        count = cupsAddOption("media", options.media.toUtf8().constData(), count, &list);

    // The file name is converted with QFile::encodeName to reach the file system in its local
    // encoding; a job id of 0 or less means the job was rejected.
    const int job =
        cupsPrintFile2(CUPS_HTTP_DEFAULT, printerName.toUtf8().constData(),
                       QFile::encodeName(pdfFile).constData(), title.toUtf8().constData(), count, list);
    cupsFreeOptions(count, list);
    if (job <= 0) {
        if (error)
            *error = QString::fromUtf8(cupsLastErrorString());
        return false;
    }
    return true;
}
