/*
 * Spools a print job as a PDF into a temporary file and delivers it when the job ends. open()
 * takes the target from the printer, either an output file or a named printer with its job
 * options, and sets up a QPdfWriter on the spool file. deliver() checks that the file is complete
 * and then renames it over the output file, splices its pages onto that file, or submits it to the
 * printing system. SpoolFile records failed writes that the writer does not report.
 */
#include "operations/printspool.h"

#include "document/service/pdfengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

// The spool file. It writes unbuffered and remembers the first write that failed: the PDF writer
// ignores the results of its writes, so the job asks here.
class SpoolFile : public QTemporaryFile
{
public:
    explicit SpoolFile(const QString &pattern) : QTemporaryFile(pattern) {}

    bool openForWriting() { return open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
    bool hasFailed() const { return !m_failure.isNull(); }
    QString failure() const { return m_failure; }

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        // Once a write has failed, every later write is refused, and the message of the first
        // failure is kept.
        if (hasFailed())
            return -1;
        const qint64 written = QTemporaryFile::writeData(data, length);
        // A short write counts as a failure; errno supplies the message when the file gives none.
        if (written != length)
            m_failure =
                errorString().isEmpty() ? QString::fromLocal8Bit(std::strerror(errno)) : errorString();
        return written;
    }

private:
    QString m_failure;
};

PrintSpool::PrintSpool() = default;

PrintSpool::~PrintSpool()
{
    // The writer lets go of the file before the file goes.
    m_writer.reset();
}

QString PrintSpool::privateSpoolFolder(QString *error)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QLatin1String("/.cache");
    const QString folder = base + QLatin1String("/print-spool");
    // The folder gets owner-only permissions, and failing to set them fails the job just as
    // failing to create the folder does.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *error =
            QStringLiteral("Cannot create the private spool folder %1").arg(QDir::toNativeSeparators(folder));
        return QString();
    }
    return folder;
}

std::unique_ptr<PrintSpool> PrintSpool::open(const QPrinter &target, QString *error)
{
    std::unique_ptr<PrintSpool> spool(new PrintSpool);
    QString pattern;
    // A PDF output format or an empty printer name makes this a file job.
    if (target.outputFormat() == QPrinter::PdfFormat || target.printerName().isEmpty()) {
        if (target.outputFileName().isEmpty()) {
            *error = QStringLiteral("No printer and no output file chosen");
            return nullptr;
        }
        const QFileInfo info(target.outputFileName());
        spool->m_targetFile = info.absoluteFilePath();
        // The spool file sits beside the target, so /data/out.pdf gives /data/.out.pdf.XXXXXX, and
        // the later rename stays within one file system, which rename(2) requires.
        pattern = info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1String(".XXXXXX");
    } else {
        spool->m_printerName = target.printerName();
        spool->m_options = cupsJobOptions(target);
        const QString folder = privateSpoolFolder(error);
        if (folder.isEmpty())
            return nullptr;
        pattern = folder + QLatin1String("/job-XXXXXX.pdf");
    }
    spool->m_title = target.docName();

    // A temporary file is created readable and writable by the user only.
    spool->m_file = std::make_unique<SpoolFile>(pattern);
    if (!spool->m_file->openForWriting()) {
        *error = spool->m_file->errorString();
        return nullptr;
    }

    auto writer = std::make_unique<QPdfWriter>(spool->m_file.get());
    // The writer takes the printer's resolution and page layout, so code that asked the printer
    // for its page rectangle paints to the same geometry.
    writer->setResolution(target.resolution());
    writer->setPageLayout(target.pageLayout());
    writer->setTitle(target.docName());
    writer->setCreator(target.creator());
    spool->m_writer = std::move(writer);
    return spool;
}

QPagedPaintDevice *PrintSpool::device() const
{
    return m_writer.get();
}

bool PrintSpool::hasFailed(QString *reason) const
{
    if (!m_file->hasFailed())
        return false;
    if (reason)
        *reason = m_file->failure();
    return true;
}

bool PrintSpool::isComplete()
{
    if (hasFailed(&m_errorString))
        return false;
    QFile file(m_file->fileName());
    // A file under 32 bytes cannot hold the tail checked next, so it counts as incomplete.
    if (!file.open(QIODevice::ReadOnly) || file.size() < 32) {
        m_errorString = QStringLiteral("The print job is incomplete");
        return false;
    }
    // A file the PDF writer finished ends with the end-of-file marker.
    file.seek(file.size() - 32);
    if (!file.read(32).contains("%%EOF")) {
        m_errorString = QStringLiteral("The print job is incomplete");
        return false;
    }
    return true;
}

bool PrintSpool::appendToTarget()
{
    QFile target(m_targetFile);
    QFile spoolFile(m_file->fileName());
    if (!target.open(QIODevice::ReadOnly)) {
        m_errorString = target.errorString();
        return false;
    }
    if (!spoolFile.open(QIODevice::ReadOnly)) {
        m_errorString = spoolFile.errorString();
        return false;
    }
    std::unique_ptr<PdfEngine::Splicer> splicer = PdfEngine::createSplicer();
    // Each source gets an index, negative on failure; the second source is opened only if the
    // first succeeded.
    const int earlier = splicer->openSource(target.readAll());
    const int added = earlier < 0 ? -1 : splicer->openSource(spoolFile.readAll());
    if (earlier < 0 || added < 0) {
        m_errorString = splicer->errorString();
        return false;
    }
    // The splicer writes beside the chosen file and replaces it only once the whole file is written.
    if (!splicer->createOutput(m_targetFile, splicer->sourceVersion(earlier))) {
        m_errorString = splicer->errorString();
        return false;
    }
    // The earlier pages come first, then the new ones: 3 earlier and 2 added pages give 5, with
    // the added ones as pages 4 and 5.
    for (int source : {earlier, added}) {
        const int pages = splicer->pageCount(source);
        for (int page = 1; page <= pages; ++page) {
            if (!splicer->appendPage(source, page)) {
                m_errorString = splicer->errorString();
                return false;
            }
        }
    }
    if (!splicer->closeOutput()) {
        m_errorString = splicer->errorString();
        return false;
    }
    return true;
}

bool PrintSpool::deliver(bool appendToFile)
{
    // The writer is dropped first, so it no longer holds the spool file while the file is checked
    // and moved.
    m_writer.reset();
    const QString spoolFile = m_file->fileName();
    bool result = false;
    if (!isComplete()) {
        // m_errorString says why.
    } else if (!m_targetFile.isEmpty() && appendToFile) {
        result = appendToTarget();
    } else if (!m_targetFile.isEmpty()) {
        // rename(2) replaces the target in one step; QFile::rename would refuse an existing file.
        if (std::rename(QFile::encodeName(spoolFile).constData(),
                        QFile::encodeName(m_targetFile).constData()) == 0) {
            // The renamed file is now the target, so the spool object must not delete it.
            m_file->setAutoRemove(false);
            result = true;
        } else {
            m_errorString = QString::fromLocal8Bit(std::strerror(errno));
        }
    } else {
        // A printer job goes to CUPS under the document title, with the options read in open().
        result = submitToCups(m_printerName, spoolFile, m_title, m_options, &m_errorString);
    }
    m_file.reset(); // removes the spool file unless it was renamed
    return result;
}
