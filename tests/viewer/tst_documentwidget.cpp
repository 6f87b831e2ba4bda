// The document widget against the store emulator, in an offscreen window: page requests and display,
// fit modes, navigation by keys and wheel, error displays, thumbnails, statistics and the session.
#include "documentwidgetfixture.h"

#include "document/service/pagepdfstore.h"
#include "support/storeemulator.h"
#include "viewer/documentwidget.h"
#include "viewer/graphicsviewprivate.h"
#include "viewer/navigator.h"
#include "viewer/pagedisplay.h"
#include "viewer/pageloader.h"
#include "viewer/scaler.h"
#include "viewer/thumbnailfetcher.h"
#include "viewer/thumbnailmodel.h"
#include "viewer/thumbnailstrip.h"
#include "viewer/viewerlayout.h"

#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSplitter>
#include <QtTest>

#include <memory>

class TestDocumentWidget : public DocumentWidgetFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUp(); }
    void cleanup() { tearDown(); }
    void firstPageAtViewResolution();
    void pageShownFromItsTop_data();
    void pageShownFromItsTop();
    void rotatedPageMatchesRasterizer();
    void fitWidthFollowsResize();
    void fitWidthLeavesNoHorizontalBar();
    void fitPageAfterTurn();
    void keysAndWheelAtPageEdges();
    void failedPages_data();
    void failedPages();
    void statisticsOncePerPageShown();
    void documentWithoutPageCount();
    void thumbnailsInFlight();
    void quickScrollRequestsWhereItStops();
    void thumbnailsLeavingTheViewAreCancelled();
    void abandonedDownloadsLeaveTheWireFree();
    void pageSizesUnavailable_data();
    void pageSizesUnavailable();
    void sessionEndReloadsOnce();
    void forbiddenAnswerChecksSession_data();
    void forbiddenAnswerChecksSession();
    void moveOnWhileDownloading();
    void zoomWhileDownloading();
    void inversionFollowsTheAction();
    void refusedAndFailedThumbnails_data();
    void refusedAndFailedThumbnails();
};

void TestDocumentWidget::firstPageAtViewResolution()
{
    // With a cacheable answer the thumbnail of the page shown comes from the cache, so the page
    // crosses the wire once.
    QVERIFY(m_store.addFault(StoreFault::cacheable("/documents/portrait/page/\\d+/display")));
    QVERIFY(open("portrait", 3));
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QVERIFY(displayed.wait(20000));
    QCOMPARE(displayed.first().first().toInt(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->thumbnailStrip()->fetcher()->hasThumbnail(1), 20000);
    QCOMPARE(m_widget->pageDisplay()->view()->currentStateName(), QStringLiteral("ViewPage"));

    // One download of the page, without the client-side items.
    const QList<StoreRequest> pages = m_store.requests("/documents/portrait/page/1/display", "GET");
    QCOMPARE(pages.size(), 1);
    QVERIFY2(pages.first().rawQuery.isEmpty(), qPrintable(pages.first().rawQuery));

    // Rendered at the view's resolution and shown one to one: the same pixels the rasterizer makes.
    const double dpi = pageView()->logicalDpiX();
    const QImage expected = rasterize("portrait", 1, dpi);
    QVERIFY(!expected.isNull());
    QCOMPARE(shownImage().size(), expected.size());
    QCOMPARE(shownImage(), expected);
    QCOMPARE(m_widget->pageDisplay()->view()->pageItem()->scale(), 1.0);

    // What the reader sees: the top-left part of the page in the viewport.
    QGraphicsView *view = pageView();
    QTRY_COMPARE(view->sceneRect(), QRectF(0, 0, expected.width(), expected.height()));
    const QImage screen = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QSize visible = screen.size().boundedTo(expected.size());
    QCOMPARE(screen.copy(QRect(QPoint(0, 0), visible)), expected.copy(QRect(QPoint(0, 0), visible)));

    const QString shot = qEnvironmentVariable("FOLVANE_VIEWER_SCREENSHOT");
    if (!shot.isEmpty())
        QVERIFY(m_host->grab().save(shot));
}

void TestDocumentWidget::pageShownFromItsTop_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QSize>("later"); // shown and resized to this after the page has arrived

    QTest::newRow("page 1") << 1 << QSize(900, 700) << true << QSize();
    QTest::newRow("page 1, view wider than the page") << 1 << QSize(2200, 800) << true << QSize();
    // The thumbnail stands in first, so the page arrives while the view already shows a picture.
    QTest::newRow("page 2 after its thumbnail") << 2 << QSize(900, 700) << true << QSize();
    QTest::newRow("hidden until the page is there") << 1 << QSize(900, 700) << false << QSize(900, 700);
    QTest::newRow("tiny until the page is there") << 1 << QSize(120, 90) << true << QSize(900, 700);
}

void TestDocumentWidget::pageShownFromItsTop()
{
    // Whenever the widget says a page is shown, the view scrolls over exactly that page and shows
    // its top edge, from the left edge or centred when the page is narrower than the view. Whoever
    // looks at the view at that moment (a repaint, a grab, the fit scale) sees the page, not the
    // geometry of the placeholder before it.
    QFETCH(int, page);
    QFETCH(QSize, size);
    QFETCH(bool, shown);
    QFETCH(QSize, later);

    QVERIFY(open("portrait", 3, 0, size, shown));
    auto pageOutOfPlace = [this]() -> QString {
        QGraphicsView *view = pageView();
        const QRectF rect = m_widget->pageDisplay()->view()->pageItem()->sceneBoundingRect();
        const QPoint topLeft = view->mapFromScene(rect.topLeft());
        const int x = qMax(0, (view->viewport()->width() - qRound(rect.width())) / 2);
        // A vertical scroll bar that has just become necessary narrows the viewport only from the
        // event loop, while the view already centres the page for the narrower width.
        const int slack = 1 + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view) / 2;
        if (view->sceneRect() == rect && topLeft.y() == 0 && qAbs(topLeft.x() - x) <= slack)
            return QString();
        QString text;
        QDebug(&text) << "scene rectangle" << view->sceneRect() << "page" << rect
                      << "top left in the viewport" << topLeft << "viewport" << view->viewport()->size();
        return text;
    };
    QString atDisplay = QStringLiteral("not displayed");
    connect(m_widget, &DocumentWidget::pageDisplayed, this, [&](int shownPage) {
        if (shownPage == page)
            atDisplay = pageOutOfPlace();
    });
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QTRY_VERIFY_WITH_TIMEOUT(!displayed.isEmpty(), 20000);
    if (page != 1) {
        QTRY_VERIFY_WITH_TIMEOUT(m_widget->thumbnailStrip()->fetcher()->hasThumbnail(page), 20000);
        m_widget->navigator()->setCurrent(page);
        QTRY_VERIFY_WITH_TIMEOUT(displayed.last().first().toInt() == page, 20000);
    }
    QVERIFY2(atDisplay.isEmpty(), qPrintable(atDisplay));

    if (later.isValid()) {
        m_host->resize(later);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        QVERIFY2(pageOutOfPlace().isEmpty(), qPrintable(pageOutOfPlace()));
    }
    // The page's own thumbnail follows: it is asked for once the page is shown.
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->thumbnailStrip()->fetcher()->hasThumbnail(page), 20000);
}

void TestDocumentWidget::rotatedPageMatchesRasterizer()
{
    // Page 2 of "rotated" carries /Rotate 90: it is shown landscape, as the rasterizer makes it.
    QVERIFY(open("rotated", 2));
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QVERIFY(displayed.wait(20000));
    m_widget->navigator()->setCurrent(2);
    QTRY_VERIFY_WITH_TIMEOUT(displayed.count() >= 2 && displayed.last().first().toInt() == 2, 20000);
    const QImage expected = rasterize("rotated", 2, pageView()->logicalDpiX());
    QVERIFY(expected.width() > expected.height());
    QCOMPARE(shownImage(), expected);

    // Turning the view leaves the picture alone and turns its group.
    m_widget->action("actionRotateRight")->trigger();
    QTRY_COMPARE(m_widget->pageDisplay()->view()->pageGroup()->rotation(), 90.0);
    QCOMPARE(shownImage(), expected);
}

void TestDocumentWidget::fitWidthFollowsResize()
{
    QVERIFY(open("portrait", 3));
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QVERIFY(displayed.wait(20000));
    QGraphicsView *view = pageView();
    const double pageWidth = 595.0 * view->logicalDpiX() / 72;
    auto shownWidth = [&] {
        QGraphicsPixmapItem *item = m_widget->pageDisplay()->view()->pageItem();
        return item->pixmap().width() * item->scale();
    };

    m_widget->action("actionZoomWidth")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(shownWidth() - (view->viewport()->width() - 5)) <= 1, 20000);
    const qreal before = m_widget->scaler()->value();
    QVERIFY(qAbs(before - (view->viewport()->width() - 5) / std::floor(pageWidth)) < 0.001);

    // Narrower, and still taller than the viewport, so the vertical scroll bar stays.
    m_host->resize(800, 500);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(shownWidth() - (view->viewport()->width() - 5)) <= 1, 20000);
    QVERIFY(m_widget->scaler()->value() < before);
    QVERIFY(m_widget->action("actionZoomWidth")->isChecked());
}

void TestDocumentWidget::fitWidthLeavesNoHorizontalBar()
{
    // At half size the page fits into the view: no scroll bar yet. Fitted to the width it comes
    // out taller than the view, and the vertical bar it brings must not cost a horizontal one.
    QVERIFY(open("portrait", 3, 0, QSize(900, 700)));
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QVERIFY(displayed.wait(20000));
    QGraphicsView *view = pageView();
    PageLoader *loader = m_widget->pageDisplay()->loader();
    m_widget->scaler()->setValue(0.5, false);
    QTRY_VERIFY_WITH_TIMEOUT(!loader->reply() && !view->verticalScrollBar()->isVisible(), 20000);

    m_widget->action("actionZoomWidth")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!loader->reply() && view->verticalScrollBar()->isVisible(), 20000);
    QTRY_COMPARE(view->horizontalScrollBar()->maximum(), 0);
    QVERIFY(!view->horizontalScrollBar()->isVisible());
    QGraphicsPixmapItem *item = m_widget->pageDisplay()->view()->pageItem();
    QVERIFY(item->pixmap().width() * item->scale() <= view->viewport()->width());
}

void TestDocumentWidget::fitPageAfterTurn()
{
    QVERIFY(open("portrait", 3, 0, QSize(1000, 600)));
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QVERIFY(displayed.wait(20000));
    QGraphicsView *view = pageView();
    m_widget->action("actionZoomPage")->trigger();
    const double dpi = view->logicalDpiX();
    const int w = int(595 * dpi / 72);
    const int h = int(842 * dpi / 72);
    auto fit = [&](int width, int height) {
        return std::floor(qMin((view->width() - 10.0) / width, (view->height() - 10.0) / height) * 10000) /
               10000;
    };
    QTRY_COMPARE(m_widget->scaler()->value(), fit(w, h));
    // Turning needs the page in view, which the re-rendering at the new zoom brings back.
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->pageDisplay()->view()->currentStateName() ==
                                     QLatin1String("ViewPage") &&
                                 !m_widget->pageDisplay()->loader()->reply(),
                             20000);

    // A quarter turn fits the landscape extent.
    m_widget->action("actionRotateLeft")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->scaler()->value(), fit(h, w), 10000);
    QCOMPARE(m_widget->pageDisplay()->view()->pageGroup()->rotation(), -90.0);
}

void TestDocumentWidget::keysAndWheelAtPageEdges()
{
    QVERIFY(open("portrait", 3));
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QVERIFY(displayed.wait(20000));
    QGraphicsView *view = pageView();
    QScrollBar *bar = view->verticalScrollBar();
    Navigator *navigator = m_widget->navigator();
    QTRY_VERIFY(bar->maximum() > 0);

    // Down in the middle of the page scrolls, at the bottom it turns the page and scrolls home.
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(navigator->current(), 1);
    bar->setValue(bar->maximum());
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(navigator->current(), 2);
    QTRY_COMPARE(bar->value(), bar->minimum());

    // Up at the top goes back and scrolls to the end of the previous page.
    QTest::keyClick(view, Qt::Key_Up);
    QCOMPARE(navigator->current(), 1);
    QTRY_VERIFY(bar->maximum() > 0);
    QTRY_COMPARE(bar->value(), bar->maximum());

    // The wheel likewise, at the page edges only.
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPoint at = view->viewport()->rect().center();
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &event);
    };
    bar->setValue(bar->maximum());
    wheel(-120);
    QCOMPARE(navigator->current(), 2);
    QTRY_COMPARE(bar->value(), bar->minimum());
    wheel(120);
    QCOMPARE(navigator->current(), 1);

    // Ctrl+wheel zooms by exactly one step, as the zoom-in action does, and does not scroll.
    const qreal before = m_widget->scaler()->value();
    Scaler oneStep;
    oneStep.setValue(before);
    oneStep.increase();
    QVERIFY(oneStep.value() > before);
    QSignalSpy zoomed(m_widget->scaler(), QOverload<qreal>::of(&Scaler::scaleChanged));
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    wheel(120, Qt::ControlModifier);
    QCOMPARE(bar->value(), scrolled);
    QTRY_COMPARE(zoomed.count(), 1);
    QCOMPARE(m_widget->scaler()->value(), oneStep.value());
    QCOMPARE(navigator->current(), 1);

    // At the bottom of the last page nothing happens, and the key is not taken: it reaches the view
    // (which tries to scroll) as any key the viewer does not use.
    navigator->moveLast();
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QSignalSpy scrollTried(bar, &QAbstractSlider::actionTriggered);
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(navigator->current(), 3);
    QCOMPARE(scrollTried.count(), 1);
    QCOMPARE(bar->value(), bar->maximum());
}

void TestDocumentWidget::failedPages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");

    QTest::newRow("403 is access denied") << 403 << "RestrictedPage"
                                          << "Access is denied";
    QTest::newRow("500 shows the reason phrase")
        << 500 << "ErrorPage"
        << "Error loading page\nServer replied: Internal Server Error";
    QTest::newRow("404 shows the reason phrase") << 404 << "ErrorPage"
                                                 << "Error loading page\nServer replied: Not Found";
    // The store answered well, the client's renderer failed: nothing is said to come from the server.
    QTest::newRow("renderer failure is the client's own")
        << 200 << "ErrorPage"
        << "Error loading page\nError: unable to save image to buffer";
}

void TestDocumentWidget::failedPages()
{
    QFETCH(int, status);
    QFETCH(QString, state);
    QFETCH(QString, message);

    StoreFault fault = StoreFault::status("/documents/mixed/page/\\d+/display", status);
    if (status == 200) {
        fault.contentType = "application/pdf";
        fault.body = "%PDF-1.4\nnot a page\n%%EOF\n";
    }
    QVERIFY(m_store.addFault(fault));
    QVERIFY(open("mixed", 4));
    QSignalSpy failed(m_widget, &DocumentWidget::pageDisplayFailed);
    QVERIFY(failed.wait(20000));
    QCOMPARE(failed.first().at(0).toInt(), 1);
    QCOMPARE(failed.first().at(1).toString(), message);
    QCOMPARE(m_widget->pageDisplay()->view()->currentStateName(), state);
    if (state == QLatin1String("ErrorPage"))
        QCOMPARE(m_widget->pageDisplay()->view()->errorText()->text(), message);
    else
        QCOMPARE(m_widget->pageDisplay()->view()->restrictedText()->text(), message);
    QVERIFY(!m_widget->pageDisplay()->view()->pageGroup()->isVisible());
}

void TestDocumentWidget::statisticsOncePerPageShown()
{
    QVERIFY(open("portrait", 3));
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QVERIFY(displayed.wait(20000));
    Navigator *navigator = m_widget->navigator();
    navigator->moveNext();
    QTRY_VERIFY_WITH_TIMEOUT(displayed.count() == 2, 20000);
    // Zooming re-renders the same page: no new display statistics.
    m_widget->scaler()->increase();
    QTRY_VERIFY_WITH_TIMEOUT(displayed.count() == 3, 20000);
    navigator->movePrev();
    QTRY_VERIFY_WITH_TIMEOUT(displayed.count() == 4, 20000);

    auto statistics = [&](int page) {
        return m_store
            .requests(QStringLiteral("/documents/portrait/page/%1/display/statistics").arg(page), "POST")
            .size();
    };
    QTRY_COMPARE(statistics(1), 2);
    QTRY_COMPARE(statistics(2), 1);
    // A later page's statistics come after anything still owed for the earlier ones.
    QCOMPARE(statistics(3), 0);
    navigator->moveLast();
    QTRY_COMPARE_WITH_TIMEOUT(statistics(3), 1, 20000);
    QCOMPARE(statistics(1), 2);
    QCOMPARE(statistics(2), 1);
}

void TestDocumentWidget::documentWithoutPageCount()
{
    QVERIFY(open("portrait", -1));
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QVERIFY(displayed.wait(20000));
    QTRY_COMPARE(m_widget->navigator()->max(), 3);
    QCOMPARE(m_widget->geometry()->pagesCount(), 3);
    QCOMPARE(control<QLineEdit>("editPagesCount")->text(), QStringLiteral("3"));
    m_widget->action("actionMoveLast")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(displayed.count() == 2, 20000);
    QCOMPARE(displayed.last().first().toInt(), 3);
    QVERIFY(!m_widget->action("actionMoveNext")->isEnabled());
}

void TestDocumentWidget::thumbnailsInFlight()
{
    // Slow thumbnails, so that they pile up if nothing holds them back.
    // The answers are cacheable, so the thumbnail of the page shown comes from the cache.
    StoreFault slow = StoreFault::cacheable("/documents/many/page/\\d+/display");
    slow.delayMs = 300;
    QVERIFY(m_store.addFault(slow));
    QVERIFY(open("many", 200, 0, QSize(1400, 900)));
    m_widget->viewerLayout()->splitter()->setSizes({900, 500}); // a wide strip shows many thumbnails
    ThumbnailModel *model = m_widget->thumbnailStrip()->model();
    // Beside the six, the current page's thumbnail is asked for by force after the page is shown.
    int most = 0;
    auto unforced = [&] {
        return model->fetcher()->runningRequests() - (model->fetcher()->isRequestRunning(1) ? 1 : 0);
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        (most = qMax(most, unforced()), model->rowCount() == 200 &&
                                            m_widget->thumbnailStrip()->visibleThumbnails().size() > 12 &&
                                            model->fetcher()->runningRequests() == 0),
        30000);
    QVERIFY2(most <= ThumbnailFetcher::MaxRunningRequests, qPrintable(QString::number(most)));
    // On the wire: the six, the current page's thumbnail and the page view's own request.
    const int onWire = m_store.maxConcurrent("/documents/many/page/\\d+/display");
    QVERIFY2(onWire <= ThumbnailFetcher::MaxRunningRequests + 2, qPrintable(QString::number(onWire)));
    QVERIFY(onWire >= 2);
    // Every visible thumbnail arrived, each downloaded once.
    const QSet<QModelIndex> visible =
        m_widget->thumbnailStrip()->visibleThumbnails(); // a copy: waiting changes it
    for (const QModelIndex &index : visible) {
        const int page = index.row() + 1;
        QTRY_VERIFY2_WITH_TIMEOUT(model->fetcher()->hasThumbnail(page),
                                  qPrintable(QStringLiteral("page %1 status %2 running %3")
                                                 .arg(page)
                                                 .arg(model->fetcher()->status(page))
                                                 .arg(model->fetcher()->isRequestRunning(page))),
                                  20000);
        QCOMPARE(displayRequests("many", page), 1);
    }
}

void TestDocumentWidget::quickScrollRequestsWhereItStops()
{
    QVERIFY(m_store.addFault(StoreFault::cacheable("/documents/many/page/\\d+/display")));
    QVERIFY(open("many", 200, 0, QSize(1000, 700)));
    m_widget->viewerLayout()->splitter()->setSizes({300, 700});
    ThumbnailModel *model = m_widget->thumbnailStrip()->model();
    QTRY_VERIFY_WITH_TIMEOUT(
        model->rowCount() == 200 && !m_widget->thumbnailStrip()->visibleThumbnails().isEmpty() &&
            model->fetcher()->runningRequests() == 0 && model->fetcher()->hasThumbnail(2),
        30000);
    QVERIFY(m_store.clearRequestLog());

    // Through the strip as a reader scrolls: each step is handled by the event loop before the
    // next, and the next comes well within the 500 ms of the visibility check.
    QScrollBar *bar = thumbnailList()->verticalScrollBar();
    for (int step = 1; step <= 5; ++step) {
        bar->setValue(bar->maximum() * step / 5);
        bool handled = false;
        QTimer::singleShot(0, this, [&handled] { handled = true; });
        QVERIFY(QTest::qWaitFor([&handled] { return handled; }));
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->thumbnailStrip()->visibleThumbnails().contains(model->index(199)) &&
                                 model->fetcher()->hasThumbnail(200),
                             30000);
    QTRY_VERIFY_WITH_TIMEOUT(model->fetcher()->runningRequests() == 0, 30000);
    QSet<int> visible;
    for (const QModelIndex &index : m_widget->thumbnailStrip()->visibleThumbnails())
        visible.insert(index.row() + 1);
    const QList<StoreRequest> requests = m_store.requests("/documents/many/page/\\d+/display", "GET");
    QVERIFY(!requests.isEmpty());
    for (const StoreRequest &request : requests) {
        const int page = request.path.section(QLatin1Char('/'), 4, 4).toInt();
        QVERIFY2(visible.contains(page), qPrintable(request.path));
    }
}

void TestDocumentWidget::thumbnailsLeavingTheViewAreCancelled()
{
    // Thumbnails far slower than the reader: nothing of them has arrived when the strip moves on.
    QVERIFY(m_store.addFault(StoreFault::delay("/documents/many/page/([2-9]|1\\d)/display", 3000)));
    QVERIFY(open("many", 200, 0, QSize(1000, 700)));
    m_widget->viewerLayout()->splitter()->setSizes({300, 700});
    ThumbnailModel *model = m_widget->thumbnailStrip()->model();
    QTRY_VERIFY_WITH_TIMEOUT(model->fetcher()->isRequestRunning(2), 20000);
    QList<int> started;
    for (int page = 2; page <= 19; ++page) {
        if (model->fetcher()->isRequestRunning(page))
            started << page;
    }

    QScrollBar *bar = thumbnailList()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->thumbnailStrip()->visibleThumbnails().contains(model->index(199)),
                             20000);
    for (int page : started) {
        QVERIFY2(!model->fetcher()->isRequestRunning(page), qPrintable(QString::number(page)));
        QCOMPARE(model->fetcher()->status(page), 0); // cancelled, not failed: it is asked for again when seen
    }
    QTRY_VERIFY_WITH_TIMEOUT(model->fetcher()->hasThumbnail(200), 20000);
    // Wait until the store has answered every cancelled request; nothing of it may arrive here.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QList<StoreRequest> requests =
                m_store.requests("/documents/many/page/([2-9]|1\\d)/display", "GET");
            return std::all_of(requests.begin(), requests.end(),
                               [](const StoreRequest &request) { return request.finishedMs > 0; });
        }(),
        20000);
    QCoreApplication::processEvents();
    for (int page : started)
        QVERIFY(!model->fetcher()->hasThumbnail(page));
}

void TestDocumentWidget::abandonedDownloadsLeaveTheWireFree()
{
    // A hundred thumbnails whose answers are slow, scrolled past with short pauses: none of their
    // downloads had come half way, so none goes on, and the page the reader then jumps to does not
    // queue behind them for the connections (six a host).
    const QString slowPages = QStringLiteral("/documents/many/page/([2-9]|[1-9]\\d)/display");
    QVERIFY(m_store.addFault(StoreFault::delay(slowPages, 8000)));
    QVERIFY(open("many", 200, 0, QSize(1000, 700)));
    m_widget->viewerLayout()->splitter()->setSizes({300, 700});
    ThumbnailFetcher *thumbnails = m_widget->thumbnailStrip()->fetcher();
    QTRY_VERIFY_WITH_TIMEOUT(thumbnails->isRequestRunning(2), 20000);

    // Scroll on each time the strip has taken in what it shows, until page 100 has passed.
    QScrollBar *bar = thumbnailList()->verticalScrollBar();
    int steps = 0;
    int most = 0;
    while (thumbnailList()->indexAt(QPoint(5, 5)).row() < 100) {
        bar->setValue(bar->value() + thumbnailList()->viewport()->height());
        const QModelIndex middle = thumbnailList()->indexAt(thumbnailList()->viewport()->rect().center());
        QVERIFY(middle.isValid());
        QTRY_VERIFY_WITH_TIMEOUT(m_widget->thumbnailStrip()->visibleThumbnails().contains(middle), 20000);
        most = qMax(most, m_pages->fetchingCount());
        ++steps;
    }
    QVERIFY(steps >= 3);
    // The downloads under way: the thumbnails in view and the page's, never those left behind.
    QVERIFY2(most <= ThumbnailFetcher::MaxRunningRequests + 2, qPrintable(QString::number(most)));

    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    m_widget->navigator()->setCurrent(150);
    QTRY_VERIFY_WITH_TIMEOUT(!displayed.isEmpty() && displayed.last().first().toInt() == 150, 20000);
    QVERIFY(m_pages->fetchingCount() <= ThumbnailFetcher::MaxRunningRequests + 2);
}

void TestDocumentWidget::pageSizesUnavailable_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("not found") << 404 << QByteArray();
    QTest::newRow("empty list") << 200 << QByteArray("[]");
}

void TestDocumentWidget::pageSizesUnavailable()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    StoreFault sizes = StoreFault::status("/documents/long/page/sizes", status);
    sizes.contentType = "application/json";
    sizes.body = body;
    QVERIFY(m_store.addFault(sizes));
    QVERIFY(open("long", 40, 0, QSize(1000, 700)));
    m_widget->viewerLayout()->splitter()->setSizes({300, 700});
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QVERIFY(displayed.wait(20000));
    ThumbnailModel *model = m_widget->thumbnailStrip()->model();
    // The document object's count stays.
    QCOMPARE(model->rowCount(), 40);
    QCOMPARE(m_widget->navigator()->max(), 40);
    // The page itself is shown as rendered, whatever size was assumed for it.
    QCOMPARE(shownImage(), rasterize("long", 1, pageView()->logicalDpiX()));

    // Once a thumbnail is there, placeholders take the size thumbnails are shown at.
    QTRY_VERIFY_WITH_TIMEOUT(model->fetcher()->hasThumbnail(2), 20000);
    QVERIFY(!model->fetcher()->hasThumbnail(40));
    const QPixmap shown = model->thumbnail(2, true);
    const QPixmap placeholder = model->thumbnail(40, true);
    QCOMPARE(placeholder.size(), shown.size());
    QVERIFY(qAbs(shown.width() - 612 * 9.6 / 72) <= 1);
}

void TestDocumentWidget::sessionEndReloadsOnce()
{
    QVERIFY(m_store.addFault(StoreFault::status("/documents/portrait/session/status", 401)));
    // A period of 0.005 minutes is 300 ms.
    QVERIFY(open("portrait", 3, 0.005));
    QTRY_COMPARE_WITH_TIMEOUT(m_host->refreshes, 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_store.requests("/documents/portrait/session/status").size() >= 3, 10000);
    QCOMPARE(m_host->refreshes, 1);
    QVERIFY(m_widget->sessionRefreshRequested());
}

void TestDocumentWidget::forbiddenAnswerChecksSession_data()
{
    QTest::addColumn<double>("sessionMinutes");
    QTest::addColumn<int>("sessionRequests");

    QTest::newRow("with a session period") << 10.0 << 1;
    QTest::newRow("without a session period") << 0.0 << 0;
}

void TestDocumentWidget::forbiddenAnswerChecksSession()
{
    QFETCH(double, sessionMinutes);
    QFETCH(int, sessionRequests);

    // The statistics answer 403: the widget asks at once whether the session still runs.
    QVERIFY(m_store.addFault(StoreFault::status("/documents/portrait/page/\\d+/display/statistics", 403)));
    QVERIFY(open("portrait", 3, sessionMinutes));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_store.requests("/documents/portrait/page/1/display/statistics", "POST").size() == 1, 20000);
    QTRY_COMPARE(m_store.requests("/documents/portrait/session/status").size(), sessionRequests);
    // Another refused answer later: the check has had every chance to go out.
    m_widget->navigator()->moveNext();
    QTRY_VERIFY_WITH_TIMEOUT(
        m_store.requests("/documents/portrait/page/2/display/statistics", "POST").size() == 1, 20000);
    if (sessionRequests == 0)
        QCOMPARE(m_store.requests("/documents/portrait/session/status").size(), 0);
    else
        QTRY_VERIFY(m_store.requests("/documents/portrait/session/status").size() >= sessionRequests);
    QCOMPARE(m_host->refreshes, 0); // the session itself is fine
}

void TestDocumentWidget::moveOnWhileDownloading()
{
    // Page 1 is slow; the reader moves on before it arrives.
    StoreFault slow = StoreFault::cacheable("/documents/portrait/page/1/display");
    slow.delayMs = 1500;
    QVERIFY(m_store.addFault(slow));
    QVERIFY(m_store.addFault(StoreFault::cacheable("/documents/portrait/page/\\d+/display")));
    QVERIFY(open("portrait", 3));
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QTRY_COMPARE(displayRequests("portrait", 1), 1);
    m_widget->navigator()->moveNext();
    QVERIFY(displayed.wait(20000));
    QCOMPARE(displayed.first().first().toInt(), 2);

    // Nothing of page 1 had come: its download was given up rather than hold a connection, and its
    // thumbnail, at the thumbnail resolution, came with a download of its own.
    ThumbnailModel *model = m_widget->thumbnailStrip()->model();
    QTRY_VERIFY_WITH_TIMEOUT(model->fetcher()->hasThumbnail(1), 20000);
    QVERIFY(qAbs(model->thumbnail(1, false).height() - 842 * 28.8 / 72) <= 1);
    QTRY_COMPARE(displayRequests("portrait", 1), 2);
    // The page still counts as shown once: the store heard of it when the page store had it.
    QTRY_COMPARE(m_store.requests("/documents/portrait/page/1/display/statistics", "POST").size(), 1);
    QTRY_COMPARE(m_store.requests("/documents/portrait/page/2/display/statistics", "POST").size(), 1);
}

void TestDocumentWidget::zoomWhileDownloading()
{
    StoreFault slow = StoreFault::cacheable("/documents/portrait/page/\\d+/display");
    slow.delayMs = 1000;
    QVERIFY(m_store.addFault(slow));
    QVERIFY(open("portrait", 3));
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QTRY_COMPARE(displayRequests("portrait", 1), 1);
    m_widget->action("actionZoomIn")->trigger();
    m_widget->action("actionZoomIn")->trigger();
    QCOMPARE(m_widget->scaler()->value(), 1.25);
    QVERIFY(displayed.wait(20000));

    // No second download: the running request was retuned to the last zoom.
    const double dpi = pageView()->logicalDpiX() * 1.25;
    QVERIFY2(qAbs(shownImage().width() - 595 * dpi / 72) <= 1,
             qPrintable(QString::number(shownImage().width())));
    QCOMPARE(m_widget->pageDisplay()->view()->pageItem()->scale(), 1.0);
    QCOMPARE(displayRequests("portrait", 1), 1);
}

void TestDocumentWidget::inversionFollowsTheAction()
{
    QVERIFY(open("portrait", 3));
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QVERIFY(displayed.wait(20000));
    const double dpi = pageView()->logicalDpiX();
    QImage expected = rasterize("portrait", 1, dpi);
    expected.invertPixels();
    m_widget->action("actionInvert")->trigger();
    QCOMPARE(shownImage(), expected);

    // A new page arrives inverted while the action is checked.
    m_widget->navigator()->moveNext();
    QTRY_VERIFY_WITH_TIMEOUT(displayed.count() == 2, 20000);
    QImage second = rasterize("portrait", 2, dpi);
    second.invertPixels();
    QCOMPARE(shownImage(), second);

    m_widget->action("actionInvert")->trigger();
    QCOMPARE(shownImage(), rasterize("portrait", 2, dpi));
}

void TestDocumentWidget::refusedAndFailedThumbnails_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("thumbnailStatus");

    QTest::newRow("refused") << 403 << 2;
    QTest::newRow("failed") << 500 << 3;
}

void TestDocumentWidget::refusedAndFailedThumbnails()
{
    QFETCH(int, status);
    QFETCH(int, thumbnailStatus);

    QVERIFY(m_store.addFault(StoreFault::status("/documents/mixed/page/2/display", status)));
    QVERIFY(open("mixed", 4));
    ThumbnailModel *model = m_widget->thumbnailStrip()->model();
    QTRY_COMPARE_WITH_TIMEOUT(model->fetcher()->status(2), thumbnailStatus, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(model->fetcher()->hasThumbnail(3), 20000);
    QVERIFY(!model->fetcher()->hasThumbnail(2));
    const int tries = displayRequests("mixed", 2);

    // Not asked again while it is only visible...
    m_widget->queryVisibleThumbnails();
    QVERIFY(!model->fetcher()->isRequestRunning(2));
    QCOMPARE(displayRequests("mixed", 2), tries);
    // ...but visiting the page forces a new try.
    m_widget->navigator()->setCurrent(2);
    QTRY_VERIFY_WITH_TIMEOUT(displayRequests("mixed", 2) >= tries + 2, 20000);
}

QTEST_MAIN(TestDocumentWidget)
#include "tst_documentwidget.moc"
