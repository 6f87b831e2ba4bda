#include "operations/printspool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

PrintSpool::PrintSpool() = default;

PrintSpool::~PrintSpool() = default;

std::unique_ptr<PrintSpool> PrintSpool::open(const QPrinter &target, QString *error)
{
    std::unique_ptr<PrintSpool> spool(new PrintSpool);
    QString pattern;
    if (target.outputFormat() == QPrinter::PdfFormat || target.printerName().isEmpty()) {
        if (target.outputFileName().isEmpty()) {
            *error = QStringLiteral("No printer and no output file chosen");
            return nullptr;
        }
        const QFileInfo info(target.outputFileName());
        spool->m_targetFile = info.absoluteFilePath();
        pattern = info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1String(".XXXXXX");
    } else {
        spool->m_printerName = target.printerName();
        spool->m_options = cupsJobOptions(target);
        QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (folder.isEmpty())
            folder = QDir::tempPath();
        pattern = folder + QLatin1String("/folvane-print-XXXXXX.pdf");
    }
    spool->m_title = target.docName();

    spool->m_file = std::make_unique<QTemporaryFile>(pattern);
    if (!spool->m_file->open()) {
        *error = spool->m_file->errorString();
        return nullptr;
    }
    spool->m_file->close();

    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(spool->m_file->fileName());
    printer->setResolution(target.resolution());
    printer->setPageLayout(target.pageLayout());
    printer->setFullPage(target.fullPage());
    printer->setColorMode(target.colorMode());
    printer->setDocName(target.docName());
    printer->setCreator(target.creator());
    spool->m_printer = std::move(printer);
    return spool;
}

bool PrintSpool::isComplete()
{
    QFile file(m_file->fileName());
    if (!file.open(QIODevice::ReadOnly) || file.size() < 32)
        return false;
    // The PDF writer reports no write errors; a file it finished ends with the end-of-file marker.
    file.seek(file.size() - 32);
    return file.read(32).contains("%%EOF");
}

bool PrintSpool::deliver()
{
    const QString spoolFile = m_file->fileName();
    bool result = false;
    if (!isComplete()) {
        m_errorString = QStringLiteral("The print job is incomplete");
    } else if (!m_targetFile.isEmpty()) {
        // rename(2) replaces the target in one step; QFile::rename would refuse an existing file.
        if (std::rename(QFile::encodeName(spoolFile).constData(),
                        QFile::encodeName(m_targetFile).constData()) == 0)
            result = true;
        else
            m_errorString = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        result = submitToCups(m_printerName, spoolFile, m_title, m_options, &m_errorString);
    }
    m_file.reset(); // removes the spool file unless it was renamed
    return result;
}
