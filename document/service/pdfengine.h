#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

// The PDF engine's splicer, which the copy task drives: it copies pages of several PDFs into a new
// PDF file, in the client's process (qpdf: it copies objects and streams as they are, decoding and
// rendering nothing). The renderer lives in the rendering workers (document/engine/pdfrenderer.h).
// A small interface, so that a worker thread can use it with its own instance and tests can put a
// fake behind it.
namespace PdfEngine {

// Copies pages of source PDFs into one new PDF file. The file is written when the output is
// closed; creating the output already checks that the file can be written.
class Splicer
{
public:
    virtual ~Splicer() = default;

    // A source handle (>= 0), or -1 when the bytes are not a readable PDF.
    virtual int openSource(const QByteArray &pdf) = 0;
    // The PDF version of the source, for example "1.4"; empty for a bad handle.
    virtual QString sourceVersion(int source) const = 0;
    // The number of pages of the source; 0 for a bad handle.
    virtual int pageCount(int source) const = 0;
    virtual void closeSource(int source) = 0;

    // Starts a new output file of at least the given PDF version; false when the file cannot be
    // created (errorString() says why).
    virtual bool createOutput(const QString &path, const QString &version) = 0;
    // Copies page `page` (from 1) of the source into the output; false when that failed.
    virtual bool appendPage(int source, int page) = 0;
    // Writes and closes the output file; true only when the file is complete.
    virtual bool closeOutput() = 0;

    virtual QString errorString() const = 0;
};

std::unique_ptr<Splicer> createSplicer();

} // namespace PdfEngine
