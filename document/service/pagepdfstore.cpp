/*
 * Keeps sealed page PDFs in a least-recently-used std::list, with a hash from key to list
 * iterator. Keys join origin, path and query with a newline, so a page belongs to an open document
 * when the document's path is a prefix of the page's path and the two queries are equal. Open
 * documents are reference counted, and closing the last one drops that document's pages. Downloads
 * under way and their waiters are counted apart from the entries. evictTo trims from the least
 * recently used end, both by bytes and by page count, for inserts, budget changes and the memory
 * manager.
 */
#include "document/service/pagepdfstore.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPageStore, "folvane.service.pagestore", QtWarningMsg)

namespace {

// Scheme, host and port as the network manager sends them (without the scheme's default port).
QString origin(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    int port = url.port();
    if ((scheme == QLatin1String("https") && port == 443) || (scheme == QLatin1String("http") && port == 80))
        port = -1;
    return scheme + QStringLiteral("://") + url.host().toLower() +
           (port >= 0 ? QLatin1Char(':') + QString::number(port) : QString());
}

QString trimmedPath(const QUrl &url)
{
    // Trailing slashes are dropped, so "/doc/" and "/doc" compare equal.
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Path and query travel in one key, apart, so that a page matches its document by path prefix
// and by equal query.
const QChar Separator = QLatin1Char('\n');

QString pathOf(const QString &key)
{
    return key.left(key.indexOf(Separator));
}

QString queryOf(const QString &key)
{
    return key.mid(key.indexOf(Separator) + 1);
}

} // namespace

PagePdfStore::PagePdfStore(qint64 budget, QObject *parent)
    : QObject(parent), m_budget(qMax<qint64>(0, budget))
{
}

PagePdfStore::~PagePdfStore() = default;

QString PagePdfStore::documentKey(const QUrl &docUrl)
{
    return origin(docUrl) + trimmedPath(docUrl) + QStringLiteral("/page/") + Separator +
           docUrl.query(QUrl::FullyEncoded);
}

QString PagePdfStore::pageKey(const QUrl &pdfUrl)
{
    return origin(pdfUrl) + trimmedPath(pdfUrl) + Separator + pdfUrl.query(QUrl::FullyEncoded);
}

void PagePdfStore::openDocument(const QUrl &docUrl)
{
    // Invalid or empty URLs are not counted; two opens need two closes.
    if (docUrl.isValid() && !docUrl.isEmpty())
        ++m_openDocuments[documentKey(docUrl)];
}

void PagePdfStore::closeDocument(const QUrl &docUrl)
{
    const QString document = documentKey(docUrl);
    const auto open = m_openDocuments.find(document);
    if (open == m_openDocuments.end())
        return;
    if (--open.value() > 0)
        return;
    m_openDocuments.erase(open);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // The next iterator is taken before drop, because erasing invalidates the current one.
        auto next = std::next(it);
        if (it->document == document)
            drop(it);
        it = next;
    }
    qCDebug(lcPageStore) << "closed" << docUrl << "-" << count() << "pages," << m_bytes << "bytes left";
}

bool PagePdfStore::isDocumentOpen(const QUrl &docUrl) const
{
    return m_openDocuments.contains(documentKey(docUrl));
}

bool PagePdfStore::wants(const QUrl &pdfUrl) const
{
    return !documentOf(pageKey(pdfUrl)).isEmpty();
}

QString PagePdfStore::documentOf(const QString &key) const
{
    const QString path = pathOf(key);
    const QString query = queryOf(key);
    for (auto it = m_openDocuments.cbegin(); it != m_openDocuments.cend(); ++it) {
        // This returns the first open document, in hash order, whose path prefix matches and whose
        // query is equal.
        if (path.startsWith(pathOf(it.key())) && query == queryOf(it.key()))
            return it.key();
    }
    return QString();
}

std::shared_ptr<const SealedPdf> PagePdfStore::find(const QUrl &pdfUrl)
{
    const auto found = m_index.constFind(pageKey(pdfUrl));
    if (found == m_index.cend())
        return nullptr;
    // Most recently used to the front; the iterator stays valid.
    m_entries.splice(m_entries.begin(), m_entries, found.value());
    return found.value()->pdf;
}

bool PagePdfStore::contains(const QUrl &pdfUrl) const
{
    return m_index.contains(pageKey(pdfUrl));
}

void PagePdfStore::insert(const QUrl &pdfUrl, const QByteArray &pdf)
{
    // Sealed only when it is kept.
    if (pdf.isEmpty() || pdf.size() > m_budget || !wants(pdfUrl))
        return;
    const std::shared_ptr<const SealedPdf> sealed = SealedPdf::copyOf(pdf);
    // When copyOf gives null, the other insert returns at its null check, so nothing is kept.
    if (!sealed)
        qCWarning(lcPageStore) << "no memory to keep a page";
    insert(pdfUrl, sealed);
}

void PagePdfStore::insert(const QUrl &pdfUrl, const std::shared_ptr<const SealedPdf> &pdf)
{
    if (!pdf || pdf->size() > m_budget)
        return;
    const QString key = pageKey(pdfUrl);
    const QString document = documentOf(key);
    if (document.isEmpty())
        return;
    const auto old = m_index.find(key);
    // A page stored again replaces the old entry, and the old bytes are subtracted before
    // eviction.
    if (old != m_index.end())
        drop(old.value());
    // This leaves room for the new page: with a 32 MiB budget, 31 MiB held and a 2 MiB page, pages
    // go until 30 MiB remain, and at most 255 pages stay, so the count reaches at most MaxPages
    // after the push.
    evictTo(m_budget - pdf->size(), MaxPages - 1);
    m_entries.push_front(Entry{key, document, pdf});
    m_index.insert(key, m_entries.begin());
    m_bytes += pdf->size();
}

bool PagePdfStore::isFetching(const QUrl &pdfUrl) const
{
    return m_fetching.contains(pageKey(pdfUrl));
}

void PagePdfStore::fetchStarted(const QUrl &pdfUrl)
{
    const QString key = pageKey(pdfUrl);
    // Only pages of open documents are tracked; for any other page isFetching stays false.
    if (!documentOf(key).isEmpty())
        m_fetching.insert(key);
}

void PagePdfStore::fetchEnded(const QUrl &pdfUrl, const QByteArray &pdf)
{
    const QString key = pageKey(pdfUrl);
    if (!pdf.isEmpty())
        insert(pdfUrl, pdf);
    // A PDF may be refused by insert, so stored reflects the index after the attempt. Nothing is
    // emitted for a page that was never tracked.
    if (m_fetching.remove(key))
        emit pageFetched(key, m_index.contains(key));
}

void PagePdfStore::waitStarted(const QUrl &pdfUrl)
{
    ++m_waiters[pageKey(pdfUrl)];
}

void PagePdfStore::waitEnded(const QUrl &pdfUrl)
{
    const auto it = m_waiters.find(pageKey(pdfUrl));
    // Unknown keys are ignored, and the entry goes at zero, so hasWaiters becomes false.
    if (it != m_waiters.end() && --it.value() <= 0)
        m_waiters.erase(it);
}

bool PagePdfStore::hasWaiters(const QUrl &pdfUrl) const
{
    return m_waiters.value(pageKey(pdfUrl)) > 0;
}

void PagePdfStore::drop(Entries::iterator it)
{
    m_bytes -= it->pdf->size();
    m_index.remove(it->key);
    m_entries.erase(it);
}

qint64 PagePdfStore::evictTo(qint64 bytes, int pages)
{
    qint64 freed = 0;
    // Pages are dropped from the back, the least recently used, until both limits hold; the result
    // is the bytes dropped.
    while (!m_entries.empty() && (m_bytes > bytes || count() > pages)) {
        freed += m_entries.back().pdf->size();
        drop(std::prev(m_entries.end()));
    }
    return freed;
}

void PagePdfStore::clear()
{
    // Open documents, downloads under way and waiters are left as they are.
    m_entries.clear();
    m_index.clear();
    m_bytes = 0;
}

void PagePdfStore::setBudget(qint64 bytes)
{
    m_budget = qMax<qint64>(0, bytes);
    // The page count is limited to MaxPages here as well.
    evictTo(m_budget);
}

unsigned PagePdfStore::freeMemory(unsigned requested)
{
    // FreeEverything empties the store. Otherwise the target is the held bytes minus the request,
    // never below 0: with 20 MB held and 5 MB asked, pages go until 15 MB remain. Whole pages go,
    // so more than asked may be freed.
    const qint64 freed = requested == MemoryManager::FreeEverything
                             ? evictTo(0)
                             : evictTo(qMax<qint64>(0, m_bytes - requested));
    qCDebug(lcPageStore) << "memory pass asked for" << requested << "bytes, freed" << freed;
    // The result is clamped to the unsigned range the interface returns.
    return unsigned(qMin<qint64>(freed, 0xFFFFFFFFll));
}
