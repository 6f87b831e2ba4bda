// In-process driver of the reading benchmark (bench/reading_bench.py): a document viewer reads a
// document from a store emulator of its own, and next to each step the bare cost of the same page is
// measured in the same run: the page's PDF fetched over a kept-alive connection and rendered in
// process. Prints one "name value" line per figure.
#include "app/folvanesettings.h"
#include "app/startup/clientservices.h"
#include "document/service/pagepdfstore.h"
#include "document/service/pagerasterizer.h"
#include "document/viewer/documentparameters.h"
#include "document/viewer/documentwidget.h"
#include "document/viewer/graphicsviewprivate.h"
#include "document/viewer/navigator.h"
#include "document/viewer/pagedisplay.h"
#include "document/viewer/pageloader.h"
#include "document/viewer/scaler.h"
#include "document/viewer/thumbnailmodel.h"
#include "document/viewer/thumbnailstrip.h"
#include "support/storeemulator.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void print(const char *name, double value)
{
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

class Bench
{
public:
    Bench(StoreEmulator &store, qint64 budget) : m_store(store)
    {
        // The client's services, as its start-up builds them.
        ClientOptions options;
        options.storeUrl = store.baseUrl();
        options.caFile = store.caFile();
        options.memoryBudget = budget;
        m_client = std::make_unique<ClientServices>(std::move(options));
        // One kept-alive connection for the bare fetches, opened before measuring.
        fetch(QStringLiteral("long"), 40);
    }

    // The bare cost of a page: fetch (kept-alive connection) + render in process, in ms.
    double bare(const QString &id, int page, double dpi)
    {
        QElapsedTimer timer;
        timer.start();
        const QByteArray pdf = fetch(id, page);
        PageRasterizer::render(pdf, dpi, false);
        return timer.nsecsElapsed() / 1e6;
    }

    // Twelve thumbnails fetched and rendered six at a time, in ms.
    double bareThumbnails(const QString &id, int count)
    {
        QNetworkAccessManager plain;
        QElapsedTimer timer;
        timer.start();
        int done = 0;
        std::vector<std::unique_ptr<PageRasterizer>> rasterizers;
        QList<QNetworkReply *> replies;
        int next = 1;
        std::function<void()> startNext = [&] {
            if (next > count)
                return;
            QNetworkRequest request(pageUrl(id, next++));
            request.setSslConfiguration(m_store.sslConfiguration());
            QNetworkReply *reply = plain.get(request);
            replies << reply;
            QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
                PageRasterizer::Options options;
                options.pool = m_client->renderPool();
                options.memory = m_client->memory();
                auto rasterizer = std::make_unique<PageRasterizer>(
                    reply->readAll(), ThumbnailModel::ThumbnailDpi, false, options);
                QObject::connect(rasterizer.get(), &PageRasterizer::pageReady, [&] {
                    ++done;
                    startNext();
                });
                rasterizers.push_back(std::move(rasterizer));
            });
        };
        for (int i = 0; i < 6; ++i)
            startNext();
        QTest::qWaitFor([&] { return done == count; }, 60000);
        const double ms = timer.nsecsElapsed() / 1e6;
        qDeleteAll(replies);
        return ms;
    }

    DocumentWidget *open(const QString &id, int pages)
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(1000, 800);
        DocumentParameters parameters;
        parameters.url = m_store.documentUrl(id);
        parameters.pagesCount = pages;
        m_widget = new DocumentWidget(parameters, m_client->viewerServices(), m_host.get());
        m_widget->resize(1000, 800);
        m_shown = std::make_unique<QSignalSpy>(m_widget, &DocumentWidget::pageDisplayed);
        m_host->show();
        return m_widget;
    }

    void close()
    {
        m_shown.reset();
        m_host.reset();
        m_widget = nullptr;
    }

    bool waitForPage(int page)
    {
        return QTest::qWaitFor(
            [&] { return !m_shown->isEmpty() && m_shown->last().value(0).toInt() == page; }, 60000);
    }

    bool waitUntilIdle()
    {
        PageLoader *loader = m_widget->pageDisplay()->loader();
        ThumbnailModel *thumbnails = m_widget->thumbnailStrip()->model();
        return QTest::qWaitFor(
            [&] {
                return !loader->reply() && !loader->isPrefetchRunning() && thumbnails->runningRequests() == 0;
            },
            60000);
    }

    int downloads(const QString &id, int page = -1)
    {
        const QString number = page > 0 ? QString::number(page) : QStringLiteral("[0-9]+");
        return m_store.requests(QStringLiteral("/documents/%1/page/%2/display").arg(id, number), "GET")
            .size();
    }

    double viewDpi() const { return m_widget->logicalDpiX() * m_widget->scaler()->value(); }

    StoreEmulator &m_store;
    std::unique_ptr<ClientServices> m_client;
    std::unique_ptr<QWidget> m_host;
    DocumentWidget *m_widget = nullptr;
    std::unique_ptr<QSignalSpy> m_shown;

private:
    QUrl pageUrl(const QString &id, int page) const
    {
        return QUrl(m_store.documentUrl(id).toString() + QStringLiteral("/page/%1/display").arg(page));
    }

    QByteArray fetch(const QString &id, int page)
    {
        QNetworkRequest request(pageUrl(id, page));
        request.setSslConfiguration(m_store.sslConfiguration());
        std::unique_ptr<QNetworkReply> reply(m_plain.get(request));
        QTest::qWaitFor([&] { return reply->isFinished(); }, 30000);
        return reply->readAll();
    }

    QNetworkAccessManager m_plain;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(FolvaneSettings::organizationName());
    QCoreApplication::setApplicationName(FolvaneSettings::applicationName());

    QCommandLineParser parser;
    parser.addOption({QStringLiteral("budget"), QStringLiteral("page store budget in bytes"),
                      QStringLiteral("bytes"), QString::number(PagePdfStore::DefaultBudget)});
    parser.addOption({QStringLiteral("turns"), QStringLiteral("page turns measured"), QStringLiteral("n"),
                      QStringLiteral("10")});
    parser.addOption({QStringLiteral("read-through-only"), QStringLiteral("only the 200-page read-through")});
    parser.process(app);
    const int turns = parser.value(QStringLiteral("turns")).toInt();

    StoreEmulator store;
    if (!store.start()) {
        std::fprintf(stderr, "store emulator: %s\n", qPrintable(store.errorString()));
        return 1;
    }
    int result = 0;
    {
        Bench bench(store, parser.value(QStringLiteral("budget")).toLongLong());
        const QString id = QStringLiteral("long");

        if (!parser.isSet(QStringLiteral("read-through-only"))) {
            // Fresh page: from the viewer's construction to its page 1 on screen.
            QList<double> fresh, freshBare, construct, fromRequest;
            for (int i = 0; i < 5; ++i) {
                store.clearRequestLog();
                QElapsedTimer timer;
                timer.start();
                DocumentWidget *widget = bench.open(id, 40);
                construct << timer.nsecsElapsed() / 1e6;
                qint64 requested = -1;
                QObject::connect(widget->pageDisplay()->events(), &PageViewEvents::queryNewPage, widget, [&] {
                    if (requested < 0)
                        requested = timer.nsecsElapsed();
                });
                bench.waitForPage(1);
                fresh << timer.nsecsElapsed() / 1e6;
                fromRequest << (timer.nsecsElapsed() - requested) / 1e6;
                const double dpi = bench.viewDpi();
                bench.waitUntilIdle();
                bench.close();
                freshBare << bench.bare(id, 1, dpi);
            }
            print("fresh_ms", median(fresh));
            print("fresh_bare_ms", median(freshBare));
            print("construct_ms", median(construct));
            print("fresh_from_request_ms", median(fromRequest));

            // Turning pages while reading: the reader looks at each page for a while.
            bench.open(id, 40);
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
                nextBare << bench.bare(id, page, bench.viewDpi());
            }
            print("next_ms", median(next));
            print("next_bare_ms", median(nextBare));
            int backDownloads = 0;
            for (int page = turns; page >= turns - 2; --page) {
                const int downloadsBefore = bench.downloads(id, page);
                QElapsedTimer timer;
                timer.start();
                bench.m_widget->navigator()->movePrev();
                bench.waitForPage(page);
                back << timer.nsecsElapsed() / 1e6;
                bench.waitUntilIdle();
                backDownloads += bench.downloads(id, page) - downloadsBefore;
            }
            print("back_ms", median(back));
            print("back_downloads", backDownloads);

            // Zoom in on the page in view.
            const int page = bench.m_widget->navigator()->current();
            const int zoomDownloadsBefore = bench.downloads(id, page);
            const int shownBefore = bench.m_shown->count();
            QElapsedTimer timer;
            timer.start();
            bench.m_widget->scaler()->increase();
            QTest::qWaitFor([&] { return bench.m_shown->count() > shownBefore; }, 60000);
            print("zoom_ms", timer.nsecsElapsed() / 1e6);
            bench.waitUntilIdle();
            print("zoom_downloads", bench.downloads(id, page) - zoomDownloadsBefore);
            print("zoom_bare_ms", bench.bare(id, page, bench.viewDpi()));
            bench.close();

            // Twelve thumbnails of a fresh viewer on screen.
            QList<double> strip, stripBare, stripAfterPage;
            for (int i = 0; i < 3; ++i) {
                timer.start();
                DocumentWidget *widget = bench.open(QStringLiteral("many"), 200);
                ThumbnailModel *thumbnails = widget->thumbnailStrip()->model();
                bench.waitForPage(1);
                const qint64 pageShown = timer.nsecsElapsed();
                QTest::qWaitFor(
                    [&] {
                        for (int p = 1; p <= 12; ++p) {
                            if (!thumbnails->hasThumbnail(p))
                                return false;
                        }
                        return true;
                    },
                    60000);
                strip << timer.nsecsElapsed() / 1e6;
                stripAfterPage << (timer.nsecsElapsed() - pageShown) / 1e6;
                bench.waitUntilIdle();
                bench.close();
                stripBare << bench.bareThumbnails(QStringLiteral("many"), 12);
            }
            print("thumbnails_ms", median(strip));
            print("thumbnails_bare_ms", median(stripBare));
            print("thumbnails_after_page_ms", median(stripAfterPage));
        }

        // Reading a 200-page document from cover to cover.
        store.clearRequestLog();
        bench.open(QStringLiteral("many"), 200);
        bench.waitForPage(1);
        for (int page = 2; page <= 200; ++page) {
            bench.m_widget->navigator()->moveNext();
            if (!bench.waitForPage(page)) {
                result = 2;
                break;
            }
        }
        bench.waitUntilIdle();
        print("read_through_downloads_per_page", bench.downloads(QStringLiteral("many")) / 200.0);
        print("store_bytes", bench.m_client->pages()->bytes());
        bench.close();
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    print("peak_rss_mb", usage.ru_maxrss / 1024.0);
    return result;
}
