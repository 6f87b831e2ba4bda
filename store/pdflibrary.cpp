/*
 * Reads PDF files into memory once per path and answers page-size, whole-file, one-page and
 * text-search queries from that cached entry. Every public method locks the mutex and then calls
 * entry(), which returns the cached Entry or reads the file, opens it with poppler and records
 * each page's displayed size. A failed load is not cached, so a later call tries the file again.
 * onePagePdf uses qpdf on the same in-memory bytes to copy one page into a new document, caching
 * the result per page number. search rebuilds each page's text from poppler's text boxes and maps
 * every match back to character boxes.
 */
#include "pdflibrary.h"

#include <QFile>

#include <poppler-document.h>
#include <poppler-page.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

struct PdfLibrary::Entry
{
    // The file as read; the poppler document and the qpdf splits are both built from these bytes.
    QByteArray bytes;
    std::unique_ptr<poppler::document> document;
    // One entry per page; its length is the page count used by every method.
    QList<QSizeF> sizes;
    QHash<int, QByteArray> pages; // split pages by number
};

namespace {

QString fromUstring(const poppler::ustring &text)
{
    const poppler::byte_array utf8 = text.to_utf8();
    return QString::fromUtf8(utf8.data(), int(utf8.size()));
}

QRectF toRect(const poppler::rectf &r)
{
    return QRectF(r.x(), r.y(), r.width(), r.height());
}

// chars holds one rectangle per QChar of text, and start is where the word begins in the joined
// page text.
struct Word
{
    QString text;
    QList<QRectF> chars;
    int start = 0; // offset in the page text
};

// Hit rectangles of one match: the matched characters of each word, merged along a line.
QList<QRectF> matchRects(const QList<Word> &words, int from, int to)
{
    QList<QRectF> rects;
    // Words outside [from, to) are skipped. For a word that overlaps the range, only the
    // characters inside it are united, so a match of "ample" inside "example" boxes just those
    // five letters.
    for (const Word &word : words) {
        const int wordEnd = word.start + word.text.size();
        if (wordEnd <= from || word.start >= to)
            continue;
        QRectF box;
        for (int i = qMax(from, word.start); i < qMin(to, wordEnd); ++i) {
            const int index = i - word.start;
            if (index < word.chars.size())
                box = box.isNull() ? word.chars.at(index) : box.united(word.chars.at(index));
        }
        if (box.isNull())
            continue;
        // A box joins the previous rectangle when both their tops and bottoms lie within one point
        // of each other. A match across two words on one line thus gives one rectangle, and a line
        // break starts a new one.
        if (!rects.isEmpty() && qAbs(rects.last().top() - box.top()) < 1.0 &&
            qAbs(rects.last().bottom() - box.bottom()) < 1.0)
            rects.last() = rects.last().united(box);
        else
            rects.append(box);
    }
    return rects;
}

} // namespace

PdfLibrary::PdfLibrary() = default;
PdfLibrary::~PdfLibrary() = default;

// The caller must hold m_mutex. The returned pointer refers to the Entry owned by m_entries, where
// it stays once inserted.
PdfLibrary::Entry *PdfLibrary::entry(const QString &filePath, QString *error)
{
    auto found = m_entries.find(filePath);
    if (found != m_entries.end())
        return found.value().get();
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return nullptr;
    }
    auto created = std::make_shared<Entry>();
    created->bytes = file.readAll();
    created->document.reset(
        poppler::document::load_from_raw_data(created->bytes.constData(), created->bytes.size()));
    // A file poppler cannot open, or one that needs a password, is refused and not cached.
    if (!created->document || created->document->is_locked()) {
        *error = QStringLiteral("%1 is not a readable PDF").arg(filePath);
        return nullptr;
    }
    for (int i = 0; i < created->document->pages(); ++i) {
        std::unique_ptr<poppler::page> page(created->document->create_page(i));
        QSizeF size;
        // If poppler cannot create a page, its size stays an empty QSizeF, but it still counts as
        // a page.
        if (page) {
            const poppler::rectf box = page->page_rect(poppler::crop_box);
            size = QSizeF(box.width(), box.height());
            // Landscape and seascape are the 90 and 270 degree orientations, so width and height
            // are swapped: a 595×842 crop box with /Rotate 90 is reported as 842×595.
            if (page->orientation() == poppler::page::landscape ||
                page->orientation() == poppler::page::seascape)
                size.transpose();
        }
        created->sizes.append(size);
    }
    m_entries.insert(filePath, created);
    return created.get();
}

bool PdfLibrary::pageCount(const QString &filePath, int *count, QString *error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry *e = entry(filePath, error);
    *count = e ? e->sizes.size() : 0;
    return e;
}

QList<QSizeF> PdfLibrary::pageSizes(const QString &filePath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QString error;
    Entry *e = entry(filePath, &error);
    // The error text is dropped here; a failed load gives an empty list.
    return e ? e->sizes : QList<QSizeF>();
}

QByteArray PdfLibrary::file(const QString &filePath, QString *error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry *e = entry(filePath, error);
    return e ? e->bytes : QByteArray();
}

QByteArray PdfLibrary::onePagePdf(const QString &filePath, int page, QString *error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry *e = entry(filePath, error);
    if (!e)
        return QByteArray();
    // Pages are 1-based and checked against the recorded sizes before any cache lookup.
    if (page < 1 || page > e->sizes.size()) {
        *error = QStringLiteral("no page %1").arg(page);
        return QByteArray();
    }
    const auto cached = e->pages.constFind(page);
    if (cached != e->pages.constEnd())
        return cached.value();
    try {
        QPDF source;
        // The path is only the description qpdf uses in its messages; the data comes from the
        // cached bytes.
        source.processMemoryFile(filePath.toLocal8Bit().constData(), e->bytes.constData(),
                                 size_t(e->bytes.size()));
        QPDFPageDocumentHelper sourcePages(source);
        // Rotation and boxes may be inherited from the page tree; put them on the page before copying.
        sourcePages.pushInheritedAttributesToPage();
        const std::vector<QPDFPageObjectHelper> all = sourcePages.getAllPages();
        QPDF target;
        target.emptyPDF();
        // Page n is at index n - 1. false appends the page after any existing ones; the target is
        // empty, so the page becomes its only page.
        QPDFPageDocumentHelper(target).addPage(all.at(size_t(page - 1)), false);
        QPDFWriter writer(target);
        writer.setOutputMemory();
        writer.setDecodeLevel(qpdf_dl_none); // leave every stream, images above all, as it is
        // The same page therefore yields the same bytes each time it is built.
        writer.setDeterministicID(true);
        // A page keeps its document's PDF version (an empty document would be written as 1.3).
        writer.setMinimumPDFVersion(source.getPDFVersion());
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        const QByteArray bytes(reinterpret_cast<const char *>(buffer->getBuffer()), int(buffer->getSize()));
        // Only a successful split is cached; an exception leaves nothing behind for that page.
        e->pages.insert(page, bytes);
        return bytes;
    } catch (const std::exception &exception) {
        *error = QString::fromLocal8Bit(exception.what());
        return QByteArray();
    }
}

QList<PdfHit> PdfLibrary::search(const QString &filePath, const QString &query, int pageNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<PdfHit> hits;
    QString error;
    Entry *e = entry(filePath, &error);
    if (!e || query.isEmpty())
        return hits;
    // A page number of 0 or below searches every page. A number above the count finds nothing,
    // because the loop also stops at the page count.
    const int first = pageNumber > 0 ? pageNumber : 1;
    const int last = pageNumber > 0 ? pageNumber : e->sizes.size();
    for (int number = first; number <= last && number <= e->sizes.size(); ++number) {
        std::unique_ptr<poppler::page> page(e->document->create_page(number - 1));
        if (!page)
            continue;
        QList<Word> words;
        QString text;
        // The page text joins the boxes with single spaces, and start is taken after the
        // separator: "Hello" and "world" become "Hello world" with starts 0 and 6.
        for (const poppler::text_box &box : page->text_list()) {
            Word word;
            word.text = fromUstring(box.text());
            if (!text.isEmpty())
                text += QLatin1Char(' ');
            word.start = text.size();
            text += word.text;
            for (int i = 0; i < word.text.size(); ++i)
                word.chars.append(toRect(box.char_bbox(size_t(i))));
            words.append(word);
        }
        // Each search resumes after the previous match, so matches never overlap: "aa" in "aaaa"
        // is found at 0 and 2.
        for (int at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(query, at + query.size(), Qt::CaseInsensitive)) {
            // Up to 40 characters of context on each side, clipped to the page text. Each piece is
            // escaped on its own before the match is wrapped in <b>, so the only tags in the
            // excerpt are the bold ones.
            const int from = qMax(0, at - 40);
            const int to = qMin(text.size(), at + query.size() + 40);
            const QString excerpt = text.mid(from, at - from).toHtmlEscaped() + QLatin1String("<b>") +
                                    text.mid(at, query.size()).toHtmlEscaped() + QLatin1String("</b>") +
                                    text.mid(at + query.size(), to - at - query.size()).toHtmlEscaped();
            hits.append({number, matchRects(words, at, at + query.size()), excerpt});
        }
    }
    return hits;
}
