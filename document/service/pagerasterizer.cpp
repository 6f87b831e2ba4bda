#include "document/service/pagerasterizer.h"

#include "document/service/memorymanager.h"

namespace {

void askForMemory(MemoryManager *memory)
{
    if (memory)
        memory->requestResources(MemoryManager::PageRequestSize);
}

} // namespace

PageRasterizer::PageRasterizer(const QByteArray &pdf, double dpi, bool mono, const Options &options,
                               QObject *parent)
    : PageRasterizer(SealedPdf::copyOf(pdf), dpi, mono, options, parent)
{
}

PageRasterizer::PageRasterizer(std::shared_ptr<const SealedPdf> pdf, double dpi, bool mono,
                               const Options &options, QObject *parent)
    : QObject(parent), m_pool(options.pool), m_memory(options.memory)
{
    Q_ASSERT(m_pool);
    RenderRequest request;
    request.pdf = std::move(pdf);
    request.dpi = dpi;
    request.fitWidth = options.fitWidth;
    request.fitHeight = options.fitHeight;
    request.mono = mono;
    request.maxPixels = options.maxPixels;
    m_job = std::make_shared<RenderJob>(std::move(request), options.priority);
    m_job->onFinished = [this] {
        m_job->onFinished = nullptr;
        m_ready = true;
        // The picture now takes memory here: let the caches make room for it.
        askForMemory(m_memory.data());
        emit pageReady();
    };
    // Room for the picture that is coming, before the worker renders it.
    askForMemory(m_memory.data());
    m_pool->start(m_job);
}

PageRasterizer::~PageRasterizer()
{
    // A rendering still running stops at its next band; its result goes nowhere.
    m_job->onFinished = nullptr;
    if (!m_ready)
        m_pool->cancel(m_job);
}

double PageRasterizer::dpi() const
{
    const RenderRequest &request = m_job->request();
    if (m_ready && request.fitWidth >= 0 && request.fitHeight >= 0)
        return m_job->dpi();
    return request.dpi;
}

void PageRasterizer::setPriority(RenderPriority priority)
{
    m_pool->setPriority(m_job, priority);
}
