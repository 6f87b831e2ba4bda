#pragma once

#include "document/service/memorymanager.h"
#include "document/service/sealedpdf.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <list>
#include <memory>

// The one-page PDFs of the documents being read, held in memory so that every page is downloaded
// once while its document is open: the page view, its zoom and rotation, going back, the thumbnail
// strip and every page-image reply of the document render from the PDF already here.
//
// Entries are keyed by the address the PDF was downloaded from (the page, not the resolution). Only
// pages of documents that a viewer has open are kept; the last viewer to close a document drops its
// pages. The store never writes anything to disk. It keeps within its budget by dropping the least
// recently used page, and it is the first thing the memory manager frees (priority 0).
//
// A page is sealed into a memfd once, when it arrives (SealedPdf), and kept in that form only: every
// rendering of it hands that same memfd to its worker. A page dropped from the store lives on while
// renderings still hold it, and goes with the last of them.
//
// Main thread only.
class PagePdfStore : public QObject, public MemoryUser
{
    Q_OBJECT

public:
    // About a hundred pages of text and pictures: a reader going back or zooming finds the pages of
    // the last hour, and the client stays within 80 MB of its size when it opened the document.
    static constexpr qint64 DefaultBudget = 32 * 1024 * 1024;
    // Each page kept holds a descriptor (its memfd): past this many pages the least recently used
    // goes even within the budget, so that a document of many small pages cannot use up the
    // process's descriptors (1024 by default).
    static constexpr int MaxPages = 256;

    explicit PagePdfStore(qint64 budget = DefaultBudget, QObject *parent = nullptr);
    ~PagePdfStore() override;

    // A viewer shows the document at docUrl (counted: two tabs may show the same document).
    void openDocument(const QUrl &docUrl);
    // That viewer is gone; when it was the last for the document, the document's pages are dropped.
    void closeDocument(const QUrl &docUrl);
    bool isDocumentOpen(const QUrl &docUrl) const;
    // Whether pdfUrl is a page of a document a viewer has open, so that its PDF would be kept.
    bool wants(const QUrl &pdfUrl) const;

    // The PDF downloaded from pdfUrl (the page address without the client's rendering parameters),
    // sealed, or null. A hit makes the page the most recently used.
    std::shared_ptr<const SealedPdf> find(const QUrl &pdfUrl);
    bool contains(const QUrl &pdfUrl) const;
    // Keeps the PDF, sealed, if pdfUrl is a page of an open document and the PDF fits into the
    // budget at all; older pages make room.
    void insert(const QUrl &pdfUrl, const QByteArray &pdf);
    void insert(const QUrl &pdfUrl, const std::shared_ptr<const SealedPdf> &pdf);
    void clear();

    // Downloads under way, so that a second request for a page waits for the first download instead
    // of fetching the page again. Only pages of open documents are tracked.
    bool isFetching(const QUrl &pdfUrl) const;
    int fetchingCount() const { return m_fetching.size(); }
    void fetchStarted(const QUrl &pdfUrl);
    // The download ended: with the PDF (kept as by insert()) or, after a failure, empty. Announced
    // by pageFetched().
    void fetchEnded(const QUrl &pdfUrl, const QByteArray &pdf);
    // Replies waiting for a download under way: a download that others wait for is never given up
    // with the reply that started it.
    void waitStarted(const QUrl &pdfUrl);
    void waitEnded(const QUrl &pdfUrl);
    bool hasWaiters(const QUrl &pdfUrl) const;
    // The key pageFetched() names a page by.
    static QString pageKey(const QUrl &pdfUrl);

    qint64 budget() const { return m_budget; }
    void setBudget(qint64 bytes);
    qint64 bytes() const { return m_bytes; }
    int count() const { return int(m_entries.size()); }

    // MemoryUser: dropped first, before any decoded picture.
    int priority() override { return 0; }
    unsigned freeMemory(unsigned requested) override;

signals:
    // stored: the page is now in the store; otherwise whoever waited fetches it itself.
    void pageFetched(const QString &pageKey, bool stored);

private:
    struct Entry
    {
        QString key;
        QString document;
        std::shared_ptr<const SealedPdf> pdf;
    };
    using Entries = std::list<Entry>;

    // The addresses compare without default ports, fragments and trailing slashes.
    static QString documentKey(const QUrl &docUrl);
    // The open document pdfUrl belongs to, or an empty string.
    QString documentOf(const QString &key) const;
    void drop(Entries::iterator it);
    qint64 evictTo(qint64 bytes, int pages = MaxPages);

    qint64 m_budget;
    qint64 m_bytes = 0;
    // Most recently used first.
    Entries m_entries;
    QHash<QString, Entries::iterator> m_index;
    QHash<QString, int> m_openDocuments;
    QSet<QString> m_fetching;
    QHash<QString, int> m_waiters;
};
