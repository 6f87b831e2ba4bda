#pragma once

class PagePdfStore;
class QNetworkAccessManager;
class QUrl;

// Starts downloading the PDF of `page` of the document at docUrl into the page store before any
// viewer asks for the page, for a program that knows the page to show while it still builds the
// window. The download is announced to the store as under way, so the viewer's page-image reply
// for that page waits for it (or finds the PDF there) instead of fetching the page a second time.
//
// The store keeps and tracks pages of open documents only: the document is held open until the
// download ends, and the page stays only if a viewer has opened the document by then. Nothing
// happens when the page is already there or under way.
void fetchPageAhead(QNetworkAccessManager *manager, PagePdfStore *store, const QUrl &docUrl, int page);
