#pragma once

class PagePdfStore;

// Installs the document service's replies into the network layer, which cannot reach them itself:
// the page-image reply (FolvPageReply) for requests carrying the page-image marker, and the
// WebApiProtocolProxy wrapper of HttpsNetworkRequestManager::createApiRequest(). The application
// calls it once at start-up, before the first document is shown; calling it again is harmless and
// replaces the store. With a store, page-image replies render the pages it holds without a download
// and put the pages they download there (see PagePdfStore).
void registerPageImageReplies(PagePdfStore *store = nullptr);
