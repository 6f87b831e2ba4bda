#pragma once

class NetworkAccessManagerEx;
class QNetworkReply;
class QNetworkRequest;

// Builds the replies of page-image requests. Those replies render a page on this machine, which is
// the document service's job, a layer above the network; the start-up gives the manager one factory.
class PageImageReplyFactory
{
public:
    virtual ~PageImageReplyFactory() = default;

    // The reply of a request that carried the page-image marker (the marker already cleared). The
    // manager becomes the reply's parent and carries its download. Null fails the request.
    virtual QNetworkReply *createPageImageReply(NetworkAccessManagerEx *manager,
                                                const QNetworkRequest &request) = 0;
};
