/*
 * Builds FolvPageReply objects for the network manager and passes in the pool, page store and
 * memory manager it holds.
 */
#include "document/service/pageimagereplies.h"

#include "document/service/folvpagereply.h"
#include "document/service/pagepdfstore.h"
#include "network/networkaccessmanagerex.h"

PageImageReplies::PageImageReplies(RenderPool *pool, PagePdfStore *pages, MemoryManager *memory)
    : m_pool(pool), m_pages(pages), m_memory(memory)
{
}

QNetworkReply *PageImageReplies::createPageImageReply(NetworkAccessManagerEx *manager,
                                                      const QNetworkRequest &request)
{
    // Once the store is deleted, the QPointer gives null, and new replies are created without a
    // store.
    return new FolvPageReply(request, manager, m_pool, m_pages, m_memory);
}
