#pragma once

#include "network/pageimagereplyfactory.h"

#include <QPointer>

class MemoryManager;
class PagePdfStore;
class RenderPool;

// The document service's page-image replies (FolvPageReply) for the network manager, which cannot
// build them itself. It carries the services the replies render with: the page store (pages held
// render without a download, downloaded pages go there), the rendering threads and the memory
// manager. The start-up builds one and hands it to the manager.
class PageImageReplies : public PageImageReplyFactory
{
public:
    // pool is required; pages and memory may be null.
    PageImageReplies(RenderPool *pool, PagePdfStore *pages, MemoryManager *memory);

    QNetworkReply *createPageImageReply(NetworkAccessManagerEx *manager,
                                        const QNetworkRequest &request) override;

private:
    RenderPool *m_pool;
    QPointer<PagePdfStore> m_pages;
    MemoryManager *m_memory;
};
