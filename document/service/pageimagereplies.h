#pragma once

// Installs the document service's replies into the network layer, which cannot reach them itself:
// the page-image reply (FolvPageReply) for requests carrying the page-image marker, and the
// WebApiProtocolProxy wrapper of HttpsNetworkRequestManager::createApiRequest(). The application
// calls it once at start-up, before the first document is shown; calling it again is harmless.
void registerPageImageReplies();
