// In-process driver of the reading benchmark (bench/reading_bench.py): a document viewer reads a
// document of text, vector and photo pages from a store emulator of its own, and next to each step
// the bare cost of the same pages is measured in the same run: the page PDFs fetched over a
// kept-alive connection and rendered in process. Prints one "name value" line per figure.
#include "app/applicationidentity.h"
#include "client/clientservices.h"
#include "document/engine/pagerenderer.h"
#include "document/renderipc/bmpfile.h"
#include "document/service/memorymanager.h"
#include "document/service/pagepdfstore.h"
#include "document/service/pagerasterizer.h"
#include "document/service/renderpool.h"
#include "readingbenchsupport.h"
#include "support/storeemulator.h"
#include "viewer/continuousview.h"
#include "viewer/documentparameters.h"
#include "viewer/documentwidget.h"
#include "viewer/navigator.h"
#include "viewer/pagedisplay.h"
#include "viewer/pageloader.h"
#include "viewer/scaler.h"
#include "viewer/thumbnailfetcher.h"
#include "viewer/thumbnailmodel.h"
#include "viewer/thumbnailstrip.h"
#include "viewer/viewmode.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsView>
#include <QListView>
#include <QNetworkReply>
#include <QPixmap>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {

using namespace BenchSupport;

const QString DocumentId = QStringLiteral("bench");
constexpr int DocumentPages = 200;

class Bench
{
public:
    Bench(StoreEmulator &store, qint64 budget) : m_store(store)
    {
        m_clock.start();
        // The client's services, as its start-up builds them.
        ClientOptions options;
        options.storeUrl = store.baseUrl();
        options.caFile = store.caFile();
        options.memoryBudget = budget;
        m_client = std::make_unique<ClientServices>(std::move(options));
        // Kept-alive connections for the bare fetches, opened before measuring, and the emulator's
        // clock set beside ours.
        fetch(DocumentPages);
        calibrate();
    }

    double nowMs() const { return m_clock.nsecsElapsed() / 1e6; }

    // The emulator's journal counts from its own start; a bare fetch (under a millisecond on a
    // kept-alive connection) gives the offset.
    void calibrate()
    {
        m_store.clearRequestLog();
        const double before = nowMs();
        fetch(DocumentPages - 1);
        const double after = nowMs();
        const QList<StoreRequest> log = m_store.requests(QStringLiteral("/documents/.*/display"), "GET");
        if (!log.isEmpty())
            m_storeOffsetMs = (before + after) / 2 - (log.last().startedMs + log.last().finishedMs) / 2.0;
    }
    double storeTimeMs(qint64 storeMs) const { return storeMs + m_storeOffsetMs; }

    // The bare cost of a page: fetch (kept-alive connection) + render in process, in ms.
    double bare(int page, double dpi, double *fetchMs = nullptr)
    {
        QElapsedTimer timer;
        timer.start();
        const QByteArray pdf = fetch(page);
        if (fetchMs)
            *fetchMs = timer.nsecsElapsed() / 1e6;
        PageRenderer::render(pdf, dpi, false, PageRenderer::Limits());
        return timer.nsecsElapsed() / 1e6;
    }

    // A page's first rendering in a rendering worker, up to the pixmap the view shows (the PDF handed
    // over, the picture mapped back), in ms.
    double inWorker(const QByteArray &pdf, double dpi)
    {
        QElapsedTimer timer;
        timer.start();
        PageRasterizer::Options options;
        options.pool = m_client->renderPool();
        options.memory = m_client->memory();
        PageRasterizer rasterizer(pdf, dpi, false, options);
        QSignalSpy ready(&rasterizer, &PageRasterizer::pageReady);
        ready.wait(30000);
        const QPixmap pixmap = QPixmap::fromImage(rasterizer.picture());
        return pixmap.isNull() ? -1 : timer.nsecsElapsed() / 1e6;
    }

    // The same rendering with the engine in this process: the engine's rows made into the picture,
    // and the pixmap, in ms.
    static double inProcess(const QByteArray &pdf, double dpi)
    {
        QElapsedTimer timer;
        timer.start();
        const PageRenderer::Result result = PageRenderer::render(pdf, dpi, false, PageRenderer::Limits());
        const BmpFile::Layout layout = result.layout();
        QImage picture(layout.width, layout.height, QImage::Format_RGB32);
        BmpFile::rowsToPicture(layout, result.rows.constData(), picture.bits());
        const QPixmap pixmap = QPixmap::fromImage(picture);
        return pixmap.isNull() ? -1 : timer.nsecsElapsed() / 1e6;
    }

    QByteArray pagePdf(int page) { return fetch(page); }

    // The pages fetched all at once over the kept-alive connections and rendered at thumbnail
    // resolution in process, on as many threads as the machine has cores, in ms.
    double bareThumbnails(const QList<int> &pages)
    {
        QElapsedTimer timer;
        timer.start();
        QList<QNetworkReply *> replies;
        for (int page : pages) {
            QNetworkRequest request(pageUrl(page));
            request.setSslConfiguration(m_store.sslConfiguration());
            replies << m_plain.get(request);
        }
        // Each page renders as soon as it has arrived, on as many threads as there are cores.
        QThreadPool threads;
        threads.setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
        for (QNetworkReply *reply : qAsConst(replies)) {
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &threads] {
                const QByteArray pdf = reply->readAll();
                threads.start([pdf] {
                    PageRenderer::render(pdf, ThumbnailFetcher::ThumbnailDpi, false, PageRenderer::Limits());
                });
            });
        }
        QTest::qWaitFor(
            [&] {
                return std::all_of(replies.begin(), replies.end(),
                                   [](QNetworkReply *r) { return r->isFinished(); });
            },
            30000);
        threads.waitForDone();
        const double ms = timer.nsecsElapsed() / 1e6;
        qDeleteAll(replies);
        return ms;
    }

    DocumentWidget *open(int firstPage = 1)
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(1000, 800);
        DocumentParameters parameters;
        parameters.url = m_store.documentUrl(DocumentId);
        parameters.pagesCount = DocumentPages;
        parameters.firstPage = firstPage;
        parameters.firstPageGiven = true;
        m_widget = new DocumentWidget(parameters, m_client->viewerServices(), m_host.get());
        m_widget->resize(1000, 800);
        m_shown = std::make_unique<QSignalSpy>(m_widget, &DocumentWidget::pageDisplayed);
        m_paints = new PaintClock(m_widget->findChild<QGraphicsView *>()->viewport(), m_clock);
        m_host->show();
        return m_widget;
    }

    void close()
    {
        m_shown.reset();
        m_host.reset();
        m_widget = nullptr;
        m_paints = nullptr;
    }

    bool waitForPage(int page)
    {
        return QTest::qWaitFor(
            [&] { return !m_shown->isEmpty() && m_shown->last().value(0).toInt() == page; }, 60000);
    }

    // Until the page shown has been painted after the moment `sinceNs`; the time of that paint.
    qint64 waitForPaintAfter(qint64 sinceNs)
    {
        QTest::qWaitFor([&] { return m_paints->lastPaintNs() > sinceNs; }, 10000);
        return m_paints->lastPaintNs();
    }

    bool waitUntilIdle()
    {
        PageLoader *loader = m_widget->pageDisplay()->loader();
        ThumbnailModel *thumbnails = m_widget->thumbnailStrip()->model();
        return QTest::qWaitFor(
            [&] {
                return !loader->reply() && !loader->isPrefetchRunning() &&
                       thumbnails->fetcher()->runningRequests() == 0;
            },
            60000);
    }

    // The pages whose thumbnails are in the strip's view (at least a third of each), at most `count`.
    QList<int> visibleThumbnails(int count) const
    {
        QList<int> pages;
        auto *list = m_widget->findChild<QListView *>(QStringLiteral("listViewThumbnails"));
        const QRect viewport = list->viewport()->rect();
        for (int row = 0; row < DocumentPages && pages.size() < count; ++row) {
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            const QRect inside = rect.intersected(viewport);
            if (!rect.isEmpty() && 3 * inside.width() * inside.height() > rect.width() * rect.height())
                pages << row + 1;
        }
        return pages;
    }

    int downloads(int page = -1)
    {
        const QString number = page > 0 ? QString::number(page) : QStringLiteral("[0-9]+");
        return m_store
            .requests(QStringLiteral("/documents/%1/page/%2/display").arg(DocumentId, number), "GET")
            .size();
    }

    double viewDpi() const { return m_widget->logicalDpiX() * m_widget->scaler()->value(); }

    StoreEmulator &m_store;
    QElapsedTimer m_clock;
    std::unique_ptr<ClientServices> m_client;
    std::unique_ptr<QWidget> m_host;
    DocumentWidget *m_widget = nullptr;
    std::unique_ptr<QSignalSpy> m_shown;
    PaintClock *m_paints = nullptr;

private:
    QUrl pageUrl(int page) const
    {
        return QUrl(m_store.documentUrl(DocumentId).toString() +
                    QStringLiteral("/page/%1/display").arg(page));
    }

    QByteArray fetch(int page)
    {
        QNetworkRequest request(pageUrl(page));
        request.setSslConfiguration(m_store.sslConfiguration());
        std::unique_ptr<QNetworkReply> reply(m_plain.get(request));
        QTest::qWaitFor([&] { return reply->isFinished(); }, 30000);
        return reply->readAll();
    }

    QNetworkAccessManager m_plain;
    double m_storeOffsetMs = 0;
};

// Jumps to pages never fetched in an open, idle viewer: navigation to the page on screen, each step
// of the way, and the first twelve thumbnails of the strip from the page change; each beside its
// bare cost.
void measureJumps(Bench &bench, StoreEmulator &store)
{
    bench.open();
    bench.waitForPage(1);
    bench.waitUntilIdle();
    QList<double> jump, jumpBare, toWire, onWire, afterAnswer, toScreen, fetchBare, strip, stripBare,
        stripAfterPage;
    // Far apart (the strip's thumbnails around one jump stay clear of the next), and a text, a
    // vector and a photo page in turn.
    for (int page : {40, 71, 102, 133, 164}) {
        store.clearRequestLog();
        PageLoader *loader = bench.m_widget->pageDisplay()->loader();
        qint64 loaded = -1;
        const auto connection = QObject::connect(loader, &PageLoader::pageLoaded, loader,
                                                 [&] { loaded = bench.m_clock.nsecsElapsed(); });
        const qint64 start = bench.m_clock.nsecsElapsed();
        bench.m_widget->navigator()->setCurrent(page);
        bench.waitForPage(page);
        const qint64 shown = bench.m_clock.nsecsElapsed();
        const qint64 painted = bench.waitForPaintAfter(shown);
        QObject::disconnect(connection);
        jump << (painted - start) / 1e6;
        toScreen << (painted - loaded) / 1e6;

        const QList<int> thumbnails = bench.visibleThumbnails(12);
        ThumbnailModel *model = bench.m_widget->thumbnailStrip()->model();
        QTest::qWaitFor(
            [&] {
                return std::all_of(thumbnails.begin(), thumbnails.end(),
                                   [&](int p) { return model->fetcher()->hasThumbnail(p); });
            },
            60000);
        strip << (bench.m_clock.nsecsElapsed() - start) / 1e6;
        stripAfterPage << (bench.m_clock.nsecsElapsed() - shown) / 1e6;

        const QList<StoreRequest> requests =
            store.requests(QStringLiteral("/documents/%1/page/%2/display").arg(DocumentId).arg(page), "GET");
        if (!requests.isEmpty()) {
            const double startMs = start / 1e6;
            toWire << bench.storeTimeMs(requests.first().startedMs) - startMs;
            onWire << requests.first().finishedMs - requests.first().startedMs;
            afterAnswer << loaded / 1e6 - bench.storeTimeMs(requests.first().finishedMs);
        }
        const double dpi = bench.viewDpi();
        bench.waitUntilIdle();
        double fetchMs = 0;
        jumpBare << bench.bare(page, dpi, &fetchMs);
        fetchBare << fetchMs;
        stripBare << bench.bareThumbnails(thumbnails);
        QStringList listed;
        for (int p : thumbnails)
            listed << QString::number(p);
        std::fprintf(stderr,
                     "jump to %d: %.1f ms (bare %.1f, fetch %.1f), thumbnails %s: %.1f ms (bare %.1f)\n",
                     page, jump.last(), jumpBare.last(), fetchMs, qPrintable(listed.join(',')), strip.last(),
                     stripBare.last());
    }
    bench.close();
    print("jump_ms", median(jump));
    print("jump_bare_ms", median(jumpBare));
    print("jump_to_wire_ms", median(toWire));
    print("jump_on_wire_ms", median(onWire));
    print("jump_fetch_bare_ms", median(fetchBare));
    print("jump_answer_to_loaded_ms", median(afterAnswer));
    print("jump_loaded_to_screen_ms", median(toScreen));
    print("thumbnails_ms", median(strip));
    print("thumbnails_bare_ms", median(stripBare));
    print("thumbnails_after_page_ms", median(stripAfterPage));
}

// Turning pages while reading: the reader looks at each page until the viewer is idle.
void measureTurns(Bench &bench, StoreEmulator &store, int turns)
{
    bench.open();
    bench.waitForPage(1);
    bench.waitUntilIdle();
    QList<double> next, nextBare, back;
    store.clearRequestLog();
    for (int page = 2; page <= turns + 1; ++page) {
        QElapsedTimer timer;
        timer.start();
        bench.m_widget->navigator()->moveNext();
        bench.waitForPage(page);
        next << timer.nsecsElapsed() / 1e6;
        bench.waitUntilIdle();
        nextBare << bench.bare(page, bench.viewDpi());
    }
    print("next_ms", median(next));
    print("next_bare_ms", median(nextBare));
    int backDownloads = 0;
    for (int page = turns; page >= turns - 2; --page) {
        const int downloadsBefore = bench.downloads(page);
        QElapsedTimer timer;
        timer.start();
        bench.m_widget->navigator()->movePrev();
        bench.waitForPage(page);
        back << timer.nsecsElapsed() / 1e6;
        bench.waitUntilIdle();
        backDownloads += bench.downloads(page) - downloadsBefore;
    }
    print("back_ms", median(back));
    print("back_downloads", backDownloads);

    // Zoom in on the page in view.
    const int page = bench.m_widget->navigator()->current();
    const int zoomDownloadsBefore = bench.downloads(page);
    const int shownBefore = bench.m_shown->count();
    QElapsedTimer timer;
    timer.start();
    bench.m_widget->scaler()->increase();
    QTest::qWaitFor([&] { return bench.m_shown->count() > shownBefore; }, 60000);
    print("zoom_ms", timer.nsecsElapsed() / 1e6);
    bench.waitUntilIdle();
    print("zoom_downloads", bench.downloads(page) - zoomDownloadsBefore);
    print("zoom_bare_ms", bench.bare(page, bench.viewDpi()));
    bench.close();
}

// A fresh viewer: from building it to page 1 on screen.
void measureFresh(Bench &bench, StoreEmulator &store)
{
    QList<double> fresh, freshBare, construct;
    for (int i = 0; i < 5; ++i) {
        store.clearRequestLog();
        const qint64 start = bench.m_clock.nsecsElapsed();
        bench.open(1 + 3 * i);
        construct << (bench.m_clock.nsecsElapsed() - start) / 1e6;
        bench.waitForPage(1 + 3 * i);
        fresh << (bench.waitForPaintAfter(start) - start) / 1e6;
        const double dpi = bench.viewDpi();
        bench.waitUntilIdle();
        bench.close();
        freshBare << bench.bare(1 + 3 * i, dpi);
    }
    print("fresh_ms", median(fresh));
    print("fresh_bare_ms", median(freshBare));
    print("construct_ms", median(construct));

    // Fresh pages' rendering alone, in a worker and in process, alternating.
    QList<double> worker, local;
    for (int page = 180; page <= 194; ++page) {
        const QByteArray pdf = bench.pagePdf(page);
        worker << bench.inWorker(pdf, 96);
        local << Bench::inProcess(pdf, 96);
    }
    print("render_worker_ms", median(worker));
    print("render_inprocess_ms", median(local));
}

// The continuous layout: jumps to pages never fetched (until the page's picture is in its slot, to
// set beside the single page's jumps), then the reader wheels from the first page to the last, a
// notch every 8 ms. A heartbeat on the main thread measures its longest stall.
void measureWheeling(Bench &bench, StoreEmulator &store)
{
    store.clearRequestLog();
    DocumentWidget *widget = bench.open();
    // The reader switches to the continuous layout once the document is open.
    bench.waitForPage(1);
    bench.waitUntilIdle();
    widget->setViewMode(ViewMode::Continuous);
    ContinuousView *view = widget->continuousView();
    if (!QTest::qWaitFor([&] { return view->hasPicture(1); }, 60000))
        fail(QStringLiteral("the continuous layout showed no first page"));
    bench.waitUntilIdle();

    QList<double> jumps;
    // The same kinds of page as the single page's jumps (text, vector and photo pages in turn), never
    // fetched.
    for (int page : {43, 74, 105, 136, 167}) {
        const qint64 start = bench.m_clock.nsecsElapsed();
        widget->navigator()->setCurrent(page);
        if (!QTest::qWaitFor([&] { return view->hasPicture(page); }, 60000))
            fail(QStringLiteral("the continuous layout did not show page %1").arg(page));
        jumps << (bench.m_clock.nsecsElapsed() - start) / 1e6;
        std::fprintf(stderr, "continuous jump to %d: %.1f ms (page in the middle %d, bar %d of %d)\n", page,
                     jumps.last(), view->pageInMiddle(), view->view()->verticalScrollBar()->value(),
                     view->view()->verticalScrollBar()->maximum());
        QTest::qWaitFor([&] { return view->pagesLoading().isEmpty(); }, 60000);
        bench.waitUntilIdle();
    }
    print("continuous_jump_ms", median(jumps));

    widget->navigator()->setCurrent(1);
    QTest::qWaitFor([&] { return view->hasPicture(1) && view->pagesLoading().isEmpty(); }, 60000);
    bench.waitUntilIdle();
    const double open = residentMb();
    double peak = open;
    // Pages the jumps fetched may still be in the page store: only the wheeling's downloads count.
    store.clearRequestLog();
    QScrollBar *bar = view->view()->verticalScrollBar();
    QWidget *viewport = view->view()->viewport();
    const QPointF middle = QRectF(viewport->rect()).center();
    qint64 lastBeat = -1;
    qint64 longestStall = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = bench.m_clock.nsecsElapsed();
        if (lastBeat >= 0)
            longestStall = qMax(longestStall, now - lastBeat);
        lastBeat = now;
    });
    QTimer wheel;
    wheel.setInterval(8);
    QObject::connect(&wheel, &QTimer::timeout, [&] {
        QWheelEvent notch(middle, viewport->mapToGlobal(middle.toPoint()), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &notch);
        peak = qMax(peak, residentMb());
    });
    const qint64 start = bench.m_clock.nsecsElapsed();
    heartbeat.start();
    wheel.start();
    if (!QTest::qWaitFor([&] { return bar->value() >= bar->maximum(); }, 600000))
        fail(QStringLiteral("the wheel did not reach the last page"));
    wheel.stop();
    QTest::qWaitFor([&] { return view->pagesLoading().isEmpty(); }, 60000);
    heartbeat.stop();
    print("wheel_s", (bench.m_clock.nsecsElapsed() - start) / 1e9);
    print("wheel_longest_stall_ms", longestStall / 1e6);
    int most = 0;
    int fetched = 0;
    for (int page = 1; page <= DocumentPages; ++page) {
        const int count = bench.downloads(page);
        most = qMax(most, count);

        fetched += count > 0 ? 1 : 0;
    }
    print("wheel_most_downloads_of_a_page", most);
    print("wheel_pages_downloaded", fetched);
    print("wheel_open_rss_mb", open);
    print("wheel_peak_rss_mb", qMax(peak, residentMb()));
    bench.close();
}

// Reading the document from cover to cover: downloads per page, the resident size when open, its
// peak, and what is left after the memory manager has asked every cache to let go.
int measureReadThrough(Bench &bench, StoreEmulator &store)
{
    store.clearRequestLog();
    bench.open();
    bench.waitForPage(1);
    bench.waitUntilIdle();
    const double open = residentMb();
    double peak = open;
    for (int page = 2; page <= DocumentPages; ++page) {
        bench.m_widget->navigator()->moveNext();
        if (!bench.waitForPage(page))
            return 2;
        peak = qMax(peak, residentMb());
    }
    bench.waitUntilIdle();
    peak = qMax(peak, residentMb());
    print("read_through_downloads_per_page", bench.downloads() / double(DocumentPages));
    print("store_bytes", bench.m_client->pages()->bytes());
    print("open_rss_mb", open);
    print("read_through_peak_rss_mb", peak);
    bench.m_client->memory()->requestResources(MemoryManager::FreeEverything);
    QCoreApplication::processEvents();
    print("released_rss_mb", residentMb());
    bench.close();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    QApplication app(argc, argv);
    ApplicationIdentity::apply();

    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("make-pdfs"), QStringLiteral("folvane-bench-pdfs"), QStringLiteral("path")});
    parser.addOption({QStringLiteral("budget"), QStringLiteral("page store budget in bytes"),
                      QStringLiteral("bytes"), QString::number(PagePdfStore::DefaultBudget)});
    parser.addOption({QStringLiteral("turns"), QStringLiteral("page turns measured"), QStringLiteral("n"),
                      QStringLiteral("10")});
    parser.addOption({QStringLiteral("read-through-only"), QStringLiteral("only the 200-page read-through")});
    parser.addOption(
        {QStringLiteral("no-read-through"), QStringLiteral("all but the 200-page read-through")});
    parser.addOption({QStringLiteral("continuous-only"), QStringLiteral("only the continuous layout")});
    parser.process(app);
    if (parser.value(QStringLiteral("make-pdfs")).isEmpty())
        fail(QStringLiteral("give --make-pdfs PATH"));

    const QDir work(home.filePath(QStringLiteral("work")));
    work.mkpath(QStringLiteral("."));
    buildDocument(parser.value(QStringLiteral("make-pdfs")), work, DocumentPages);
    StoreEmulator store({}, work.filePath(QStringLiteral("root")));
    if (!store.start())
        fail(QStringLiteral("store emulator: %1").arg(store.errorString()));

    int result = 0;
    {
        Bench bench(store, parser.value(QStringLiteral("budget")).toLongLong());
        if (parser.isSet(QStringLiteral("continuous-only"))) {
            measureWheeling(bench, store);
            return 0;
        }
        if (!parser.isSet(QStringLiteral("read-through-only"))) {
            measureJumps(bench, store);
            measureFresh(bench, store);
            measureTurns(bench, store, parser.value(QStringLiteral("turns")).toInt());
            measureWheeling(bench, store);
        }
        if (!parser.isSet(QStringLiteral("no-read-through")))
            result = measureReadThrough(bench, store);
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    print("peak_rss_mb", usage.ru_maxrss / 1024.0);
    return result;
}
