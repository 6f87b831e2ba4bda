#include "document/service/pdfengine.h"

#include "network/savefile.h"

#include <QSaveFile>

// qpdf 11: use its standard smart pointers only.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <map>

namespace PdfEngine {

namespace {

// The writer's output goes straight into the save file, without a second copy in memory.
class SaveFilePipeline : public Pipeline
{
public:
    explicit SaveFilePipeline(QSaveFile *file) : Pipeline("save file", nullptr), m_file(file) {}

    void write(unsigned char const *data, size_t length) override
    {
        if (m_failed)
            return;
        if (m_file->write(reinterpret_cast<const char *>(data), qint64(length)) != qint64(length))
            m_failed = true;
    }
    void finish() override {}

    bool failed() const { return m_failed; }

private:
    QSaveFile *m_file;
    bool m_failed = false;
};

// Splices with qpdf. qpdf writes a whole file at once, so the pages are collected in an in-memory
// document and written when the output is closed, through a save file: a failed or abandoned
// output never leaves a partial file behind and never destroys a file that was there before.
class QpdfSplicer : public Splicer
{
public:
    int openSource(const QByteArray &pdf) override
    {
        auto source = std::make_unique<Source>();
        source->bytes = pdf;
        try {
            source->pdf.setSuppressWarnings(true);
            source->pdf.processMemoryFile("source", source->bytes.constData(), size_t(source->bytes.size()));
            // Copy stream data into the output when a page is appended, so a source can be closed
            // before the output is written.
            source->pdf.setImmediateCopyFrom(true);
            if (QPDFPageDocumentHelper(source->pdf).getAllPages().empty())
                return fail(QStringLiteral("The document has no pages"));
        } catch (const std::exception &e) {
            return fail(QString::fromLocal8Bit(e.what()));
        }
        const int handle = m_nextHandle++;
        m_sources[handle] = std::move(source);
        return handle;
    }

    QString sourceVersion(int source) const override
    {
        auto it = m_sources.find(source);
        if (it == m_sources.end())
            return QString();
        return QString::fromStdString(it->second->pdf.getPDFVersion());
    }

    int pageCount(int source) const override
    {
        auto it = m_sources.find(source);
        if (it == m_sources.end())
            return 0;
        try {
            return int(QPDFPageDocumentHelper(it->second->pdf).getAllPages().size());
        } catch (const std::exception &) {
            return 0;
        }
    }

    void closeSource(int source) override { m_sources.erase(source); }

    bool createOutput(const QString &path, const QString &version) override
    {
        m_output.reset();
        m_file.reset(new QSaveFile(path));
        if (!m_file->open(QIODevice::WriteOnly)) {
            m_errorString = m_file->errorString();
            m_file.reset();
            return false;
        }
        try {
            m_output = std::make_unique<QPDF>();
            m_output->emptyPDF();
        } catch (const std::exception &e) {
            m_errorString = QString::fromLocal8Bit(e.what());
            m_file->cancelWriting();
            m_file.reset();
            m_output.reset();
            return false;
        }
        m_version = version;
        return true;
    }

    bool appendPage(int source, int page) override
    {
        auto it = m_sources.find(source);
        if (it == m_sources.end() || !m_output) {
            m_errorString = QStringLiteral("No source or no output");
            return false;
        }
        try {
            std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(it->second->pdf).getAllPages();
            if (page < 1 || size_t(page) > pages.size()) {
                m_errorString = QStringLiteral("Page %1 is out of range").arg(page);
                return false;
            }
            QPDFPageDocumentHelper(*m_output).addPage(pages[size_t(page - 1)], false);
        } catch (const std::exception &e) {
            m_errorString = QString::fromLocal8Bit(e.what());
            return false;
        }
        return true;
    }

    bool closeOutput() override
    {
        if (!m_output || !m_file) {
            m_errorString = QStringLiteral("No output is open");
            return false;
        }
        std::unique_ptr<QPDF> output = std::move(m_output);
        std::unique_ptr<QSaveFile> file = std::move(m_file);
        try {
            SaveFilePipeline pipeline(file.get());
            QPDFWriter writer(*output);
            writer.setOutputPipeline(&pipeline);
            // Streams are copied as they are: decoding and compressing the pictures again would cost
            // most of the time and gain nothing.
            writer.setDecodeLevel(qpdf_dl_none);
            writer.setCompressStreams(false);
            if (!m_version.isEmpty())
                writer.setMinimumPDFVersion(m_version.toStdString());
            writer.write();
            if (pipeline.failed()) {
                m_errorString = file->errorString();
                file->cancelWriting();
                return false;
            }
        } catch (const std::exception &e) {
            m_errorString = QString::fromLocal8Bit(e.what());
            file->cancelWriting();
            return false;
        }
        return commitSaveFile(*file, &m_errorString);
    }

    QString errorString() const override { return m_errorString; }

private:
    struct Source
    {
        QByteArray bytes; // qpdf reads from this buffer while the source is open
        QPDF pdf;
    };

    int fail(const QString &text)
    {
        m_errorString = text;
        return -1;
    }

    std::map<int, std::unique_ptr<Source>> m_sources;
    int m_nextHandle = 0;
    std::unique_ptr<QPDF> m_output;
    std::unique_ptr<QSaveFile> m_file;
    QString m_version;
    QString m_errorString;
};

} // namespace

std::unique_ptr<Splicer> createSplicer()
{
    return std::make_unique<QpdfSplicer>();
}

} // namespace PdfEngine
