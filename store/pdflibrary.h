#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <mutex>

namespace poppler {
class document;
}

// A text hit on a page: its rectangles (one per line it covers) in points, origin at the top left
// of the page as displayed (after its /Rotate), and an HTML excerpt with the hit in bold.
struct PdfHit
{
    int page = 0;
    QList<QRectF> rects;
    QString excerpt;
};

// Reads the catalogue's PDF files: page sizes, one-page PDFs (cached), text search. Open documents
// and split pages are kept for the life of the process. Safe to call from the server's threads.
class PdfLibrary
{
public:
    PdfLibrary();
    ~PdfLibrary();

    // False with an error text when the file cannot be read as a PDF.
    bool pageCount(const QString &filePath, int *count, QString *error);
    // Width and height of each page as displayed: the crop box, swapped for /Rotate 90 and 270.
    QList<QSizeF> pageSizes(const QString &filePath);
    // The page (1-based) as a PDF of its own; the page's streams are copied as they are, so images
    // are not recompressed. Empty on failure.
    QByteArray onePagePdf(const QString &filePath, int page, QString *error);
    QByteArray file(const QString &filePath, QString *error);
    // Case-insensitive hits of the query on one page, or on every page when page is 0.
    QList<PdfHit> search(const QString &filePath, const QString &query, int page);

private:
    struct Entry;
    Entry *entry(const QString &filePath, QString *error);

    std::mutex m_mutex;
    QHash<QString, std::shared_ptr<Entry>> m_entries;
};
