// The page layouts and the reopening of a document where the reader left it, through the client's
// start-up against the store emulator: the continuous layout fetches each page once and moves the
// page field as it scrolls, two pages stand in pairs, the layout is kept in the settings file and
// followed by every open viewer, and a document opened again resumes at its last page unless the
// store page asks for another. In the continuous layouts: a replaced request (zoom, switch of
// layout) does not download its page again, search hits show on every page in view, the page
// nearest the middle is current, the turn goes back to the single page, the thumbnail outline and
// the cart popup follow, and a failed page says who failed.
#include "documentwidgetfixture.h"

#include "app/folvanesettings.h"
#include "support/storeemulator.h"
#include "viewer/continuousview.h"
#include "viewer/documentwidget.h"
#include "viewer/graphicsviewprivate.h"
#include "viewer/navigator.h"
#include "viewer/pagedisplay.h"
#include "viewer/scaler.h"
#include "viewer/textsearch.h"
#include "viewer/thumbnailmodel.h"
#include "viewer/thumbnailstrip.h"
#include "viewer/toolbarsmanipulator.h"

#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

class TestReadingModes : public DocumentWidgetFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUp(); }
    void cleanup()
    {
        m_second.reset();
        tearDown();
    }
    void continuousScrollingFetchesEachPageOnce();
    void twoPagesStandInPairs();
    void layoutIsKeptAndFollowed();
    void storedLayoutValues_data();
    void storedLayoutValues();
    void reopenedDocumentResumes();
    void replacedRequestTakesOverTheDownload_data();
    void replacedRequestTakesOverTheDownload();
    void searchHitsOnEveryPageInView();
    void twoPagesCurrentIsNearestTheMiddle_data();
    void twoPagesCurrentIsNearestTheMiddle();
    void turnKeptAcrossLayouts();
    void outlineAndCartPopupFollowTheCurrentPage();
    void failedPageSaysWhoFailed_data();
    void failedPageSaysWhoFailed();

private:
    // A viewer in a host of its own, with the parameters as given.
    DocumentWidget *openIn(std::unique_ptr<TabHost> &host, const DocumentParameters &parameters);
    // A document whose store page names no start page.
    DocumentWidget *reopen(const QString &id, int pagesCount);
    bool waitOpened(DocumentWidget *widget);

    std::unique_ptr<TabHost> m_second;
};

DocumentWidget *TestReadingModes::openIn(std::unique_ptr<TabHost> &host, const DocumentParameters &parameters)
{
    host = std::make_unique<TabHost>();
    auto *layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    DocumentWidget *widget = host->embed(parameters, services());
    layout->addWidget(widget);
    host->resize(900, 700);
    host->show();
    if (!QTest::qWaitForWindowExposed(host.get()))
        return nullptr;
    return waitOpened(widget) ? widget : nullptr;
}

DocumentWidget *TestReadingModes::reopen(const QString &id, int pagesCount)
{
    DocumentParameters resumable = parameters(id, pagesCount);
    resumable.firstPageGiven = false;
    m_widget = openIn(m_host, resumable);
    return m_widget;
}

bool TestReadingModes::waitOpened(DocumentWidget *widget)
{
    // The page field is enabled when the document has opened (its layout applied).
    auto *field = widget->findChild<QLineEdit *>(QStringLiteral("editCurrentPage"));
    return QTest::qWaitFor([field] { return field->isEnabled(); }, 10000);
}

void TestReadingModes::continuousScrollingFetchesEachPageOnce()
{
    m_settings->setViewMode(QStringLiteral("continuous"));
    QVERIFY(open("long", 40));
    QVERIFY(waitOpened(m_widget));
    QCOMPARE(m_widget->viewMode(), ViewMode::Continuous);
    ContinuousView *view = m_widget->continuousView();
    QVERIFY(view->view()->isVisible());
    QVERIFY(!pageView()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(view->hasPicture(1), 20000);

    // The scroll range holds every page from the start, each at its size.
    QScrollBar *bar = view->view()->verticalScrollBar();
    QVERIFY2(bar->maximum() > 30 * bar->pageStep(), qPrintable(QString::number(bar->maximum())));
    QCOMPARE(view->pageRect(40).size(), view->pageRect(1).size());

    // Page Down scrolls a screen instead of turning to the next page's top.
    view->view()->setFocus();
    QTest::keyClick(view->view(), Qt::Key_PageDown);
    QCOMPARE(bar->value(), bar->pageStep());

    auto *field = control<QLineEdit>("editCurrentPage");
    while (true) {
        const int middle = view->pageInMiddle();
        QCOMPARE(m_widget->navigator()->current(), middle);
        QCOMPARE(field->text(), QString::number(middle));
        QTRY_VERIFY_WITH_TIMEOUT(view->hasPicture(middle), 20000);
        if (bar->value() == bar->maximum())
            break;
        bar->setValue(bar->value() + bar->pageStep());
    }
    QCOMPARE(m_widget->navigator()->current(), 40);
    QTRY_VERIFY_WITH_TIMEOUT(view->pagesLoading().isEmpty(), 20000);
    // The pictures far behind were released; going back renders them again from the page store.
    QVERIFY(!view->hasPicture(1));
    m_widget->navigator()->moveFirst();
    QCOMPARE(bar->value(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(view->hasPicture(1), 20000);
    QCOMPARE(field->text(), QStringLiteral("1"));

    for (int page = 1; page <= 40; ++page)
        QVERIFY2(
            displayRequests("long", page) == 1,
            qPrintable(QStringLiteral("page %1: %2 requests").arg(page).arg(displayRequests("long", page))));
}

void TestReadingModes::twoPagesStandInPairs()
{
    QVERIFY(open("long", 40));
    QVERIFY(waitOpened(m_widget));
    QCOMPARE(m_widget->viewMode(), ViewMode::Single);
    // The reader picks the layout from the toolbar's layout menu.
    QToolButton *button = m_widget->viewModeButton();
    QVERIFY(button->isVisible());
    QVERIFY(!button->accessibleName().isEmpty());
    QVERIFY(button->menu()->actions().contains(m_widget->viewModeAction(ViewMode::Facing)));
    m_widget->viewModeAction(ViewMode::Facing)->trigger();
    QCOMPARE(m_widget->viewMode(), ViewMode::Facing);

    ContinuousView *view = m_widget->continuousView();
    QTRY_VERIFY_WITH_TIMEOUT(view->hasPicture(1) && view->hasPicture(2), 20000);
    const QRectF first = view->pageRect(1);
    const QRectF second = view->pageRect(2);
    const QRectF third = view->pageRect(3);
    QCOMPARE(second.top(), first.top());
    QVERIFY(first.right() < second.left());
    QCOMPARE(third.left(), first.left());
    QVERIFY(third.top() > first.bottom());

    // A jump brings the pair's top into view and draws both pages.
    control<QLineEdit>("editCurrentPage")->setText(QStringLiteral("7"));
    QTest::keyClick(control<QLineEdit>("editCurrentPage"), Qt::Key_Return);
    QCOMPARE(m_widget->navigator()->current(), 7);
    const QRectF visible = view->view()->mapToScene(view->view()->viewport()->rect()).boundingRect();
    QCOMPARE(qRound(visible.top()), qRound(view->pageRect(7).top() - ContinuousView::Gap));
    QTRY_VERIFY_WITH_TIMEOUT(view->hasPicture(7) && view->hasPicture(8), 20000);
    QCOMPARE(m_widget->navigator()->current(), 7);

    // Fit width fits the pair.
    m_widget->action(QStringLiteral("actionZoomWidth"))->trigger();
    const QRectF pair = view->pageRect(7).united(view->pageRect(8));
    QVERIFY(qAbs(pair.width() + 2 * ContinuousView::Gap - view->view()->viewport()->width()) <= 2);

    // Back to the single page, at the page the reader is on.
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    m_widget->viewModeAction(ViewMode::Single)->trigger();
    QVERIFY(pageView()->isVisible());
    QVERIFY(!view->view()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!displayed.isEmpty() && displayed.last().first().toInt() == 7, 20000);
}

void TestReadingModes::layoutIsKeptAndFollowed()
{
    QVERIFY(open("portrait", 3));
    QVERIFY(waitOpened(m_widget));
    DocumentWidget *other = openIn(m_second, parameters("long", 40));
    QVERIFY(other);

    m_widget->viewModeAction(ViewMode::Continuous)->trigger();
    QCOMPARE(m_settings->openFile()
                 ->value(FolvaneSettings::settingsGroup() + QStringLiteral("/Main window/Document/viewMode"))
                 .toString(),
             QStringLiteral("continuous"));
    // The other open viewer follows the change.
    QCOMPARE(other->viewMode(), ViewMode::Continuous);
    QVERIFY(other->viewModeAction(ViewMode::Continuous)->isChecked());

    m_second.reset();
    m_host.reset();
    restartClient();
    QVERIFY(open("portrait", 3));
    QVERIFY(waitOpened(m_widget));
    QCOMPARE(m_widget->viewMode(), ViewMode::Continuous);
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->continuousView()->hasPicture(1), 20000);
}

void TestReadingModes::storedLayoutValues_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("mode");
    QTest::newRow("missing") << QString() << int(ViewMode::Single);
    QTest::newRow("single") << QStringLiteral("single") << int(ViewMode::Single);
    QTest::newRow("continuous") << QStringLiteral("continuous") << int(ViewMode::Continuous);
    QTest::newRow("facing") << QStringLiteral("facing") << int(ViewMode::Facing);
    QTest::newRow("unknown") << QStringLiteral("sideways") << int(ViewMode::Single);
}

void TestReadingModes::storedLayoutValues()
{
    QFETCH(QString, stored);
    QFETCH(int, mode);
    if (!stored.isNull())
        m_settings->openFile()->setValue(
            FolvaneSettings::settingsGroup() + QStringLiteral("/Main window/Document/viewMode"), stored);
    QVERIFY(open("portrait", 3));
    QVERIFY(waitOpened(m_widget));
    QCOMPARE(int(m_widget->viewMode()), mode);
    QVERIFY(m_widget->viewModeAction(ViewMode(mode))->isChecked());
    QCOMPARE(m_widget->continuousView()->view()->isVisible(), mode != int(ViewMode::Single));
}

void TestReadingModes::reopenedDocumentResumes()
{
    QVERIFY(reopen("many", 200));
    QCOMPARE(m_widget->navigator()->current(), 1);
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    m_widget->navigator()->setCurrent(17);
    QTRY_VERIFY_WITH_TIMEOUT(!displayed.isEmpty() && displayed.last().first().toInt() == 17, 20000);

    // Opened again in this run, and after a restart.
    m_host.reset();
    QVERIFY(reopen("many", 200));
    QCOMPARE(m_widget->navigator()->current(), 17);
    QCOMPARE(control<QLineEdit>("editCurrentPage")->text(), QStringLiteral("17"));
    m_host.reset();
    restartClient();
    QVERIFY(reopen("many", 200));
    QCOMPARE(m_widget->navigator()->current(), 17);

    // The store page's start page wins over the page last read.
    m_host.reset();
    DocumentParameters start = parameters("many", 200);
    start.firstPage = 5;
    m_widget = openIn(m_host, start);
    QVERIFY(m_widget);
    QCOMPARE(m_widget->navigator()->current(), 5);

    // Without a page count the page last read (now 5) is shown once the sizes give the count.
    m_host.reset();
    QVERIFY(reopen("many", -1));
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->navigator()->current(), 5, 20000);
}

void TestReadingModes::replacedRequestTakesOverTheDownload_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("change");
    QTest::newRow("zoom in the continuous layout") << "continuous"
                                                   << "zoom";
    QTest::newRow("single page to continuous") << "single"
                                               << "continuous";
    QTest::newRow("continuous to single page") << "continuous"
                                               << "single";
    QTest::newRow("two pages to single page") << "facing"
                                              << "single";
}

void TestReadingModes::replacedRequestTakesOverTheDownload()
{
    QFETCH(QString, layout);
    QFETCH(QString, change);
    // Page 1 trickles in for a second or so: the change comes while it is downloading.
    QVERIFY(
        m_store.addFault(StoreFault::slowBody(QStringLiteral("/documents/portrait/page/1/display"), 64, 60)));
    m_settings->setViewMode(layout);
    QVERIFY(open("portrait", 3));
    QVERIFY(waitOpened(m_widget));
    QTRY_COMPARE(displayRequests("portrait", 1), 1);
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);

    if (change == QLatin1String("zoom"))
        m_widget->action(QStringLiteral("actionZoomIn"))->trigger();
    else
        m_widget->viewModeAction(viewModeFromText(change))->trigger();

    QTRY_VERIFY_WITH_TIMEOUT(!displayed.isEmpty() && displayed.last().first().toInt() == 1, 20000);
    const QList<StoreRequest> requests =
        m_store.requests(QStringLiteral("/documents/portrait/page/1/display"), "GET");
    QCOMPARE(requests.size(), 1);
    // The one download ran to its end: the new request waited for it.
    QCOMPARE(requests.first().status, 200);
}

void TestReadingModes::searchHitsOnEveryPageInView()
{
    // "fox" is on pages 1 and 3 of the portrait sample, at x 163.4-179.4 and y 135.4-146.5 points of
    // the 595 x 842 page.
    m_settings->setViewMode(QStringLiteral("continuous"));
    QVERIFY(open("portrait", 3));
    QVERIFY(waitOpened(m_widget));
    ContinuousView *view = m_widget->continuousView();
    const auto hitCount = [view](int page) { return view->pageHighlights(page)->childItems().size(); };
    // Where the hit stands in its page's slot, as fractions of the slot.
    const auto hitCentre = [view](int page) {
        const QRectF slot = view->pageRect(page);
        const QPointF centre = view->pageHighlights(page)->childItems().first()->sceneBoundingRect().center();
        return QPointF((centre.x() - slot.left()) / slot.width(), (centre.y() - slot.top()) / slot.height());
    };
    const auto near = [](QPointF a, QPointF b) {
        return qAbs(a.x() - b.x()) < 0.02 && qAbs(a.y() - b.y()) < 0.02;
    };
    const QPointF fox(171.4 / 595, 141 / 842.0);

    m_widget->textSearch()->search(QStringLiteral("fox"));
    QTRY_COMPARE(hitCount(1), 1);
    QVERIFY2(near(hitCentre(1), fox), qPrintable(QString::number(hitCentre(1).x())));
    // A page that comes into view gets its hits; a page without the word none.
    m_widget->navigator()->setCurrent(3);
    QTRY_COMPARE(hitCount(3), 1);
    QCOMPARE(hitCount(2), 0);
    QVERIFY(near(hitCentre(3), fox));

    // Zoomed out, every page in view shows its hits at once; they turn with the pages.
    m_widget->scaler()->setValue(0.25, false);
    m_widget->action(QStringLiteral("actionRotateRight"))->trigger();
    QCOMPARE(view->quarterTurns(), 1);
    QTRY_VERIFY(hitCount(1) == 1 && hitCount(3) == 1);
    for (int page : {1, 3})
        QVERIFY2(near(hitCentre(page), QPointF(1 - fox.y(), fox.x())),
                 qPrintable(QStringLiteral("page %1: %2, %3")
                                .arg(page)
                                .arg(hitCentre(page).x())
                                .arg(hitCentre(page).y())));

    m_widget->textSearch()->cancel();
    QCOMPARE(hitCount(1) + hitCount(3), 0);
}

void TestReadingModes::twoPagesCurrentIsNearestTheMiddle_data()
{
    // A point of the scene, as fractions of a page's slot (outside 0..1: beside the slot). The mixed
    // sample's pairs: 1 (595 x 842) with the lower 2 (612 x 792), the small 3 (420 x 595) with the
    // wide 4 (1191 x 842).
    QTest::addColumn<int>("slotOf");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("page");
    QTest::newRow("in the right page") << 2 << QPointF(0.5, 0.5) << 2;
    QTest::newRow("under the lower right page") << 2 << QPointF(0.5, 1.02) << 2;
    QTest::newRow("under the small left page") << 3 << QPointF(0.5, 1.05) << 3;
    QTest::newRow("in the wide right page") << 4 << QPointF(0.9, 0.5) << 4;
}

void TestReadingModes::twoPagesCurrentIsNearestTheMiddle()
{
    QFETCH(int, slotOf);
    QFETCH(QPointF, point);
    QFETCH(int, page);
    m_settings->setViewMode(QStringLiteral("facing"));
    QVERIFY(open("mixed", 4));
    QVERIFY(waitOpened(m_widget));
    ContinuousView *view = m_widget->continuousView();
    // The sizes are in: the pages have their own sizes.
    QTRY_VERIFY(view->pageRect(2).height() < view->pageRect(1).height());
    const QRectF slot = view->pageRect(slotOf);
    const QPointF scenePoint(slot.left() + point.x() * slot.width(), slot.top() + point.y() * slot.height());
    QCOMPARE(view->pageAt(scenePoint), page);

    // Scrolled there by the reader, the page is the current one.
    m_widget->scaler()->setValue(3, false);
    QGraphicsView *graphics = view->view();
    const QRectF zoomed = view->pageRect(slotOf);
    const QPointF target(zoomed.left() + point.x() * zoomed.width(),
                         zoomed.top() + point.y() * zoomed.height());
    graphics->centerOn(target);
    QCOMPARE(view->pageInMiddle(), page);
    QCOMPARE(m_widget->navigator()->current(), page);
}

void TestReadingModes::turnKeptAcrossLayouts()
{
    m_settings->setViewMode(QStringLiteral("continuous"));
    QVERIFY(open("portrait", 3));
    QVERIFY(waitOpened(m_widget));
    ContinuousView *view = m_widget->continuousView();
    m_widget->action(QStringLiteral("actionRotateRight"))->trigger();
    QCOMPARE(view->quarterTurns(), 1);
    QTRY_VERIFY(view->pageRect(1).width() > view->pageRect(1).height());

    // Back to the single page, the page stays turned and is drawn turned.
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    m_widget->viewModeAction(ViewMode::Single)->trigger();
    GraphicsViewPrivate *page = m_widget->pageDisplay()->view();
    QCOMPARE(page->baseRotation(), 90.0);
    QCOMPARE(page->pageGroup()->rotation(), 90.0);
    QTRY_VERIFY_WITH_TIMEOUT(!displayed.isEmpty(), 20000);
    const QRectF shown = page->pageItem()->sceneBoundingRect();
    QVERIFY2(shown.width() > shown.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));

    // A turn there goes on to the continuous layouts again.
    m_widget->action(QStringLiteral("actionRotateRight"))->trigger();
    QTRY_COMPARE(page->baseRotation(), 180.0);
    m_widget->viewModeAction(ViewMode::Facing)->trigger();
    QCOMPARE(view->quarterTurns(), 2);
}

void TestReadingModes::outlineAndCartPopupFollowTheCurrentPage()
{
    m_settings->setViewMode(QStringLiteral("continuous"));
    QVERIFY(open("long", 40));
    QVERIFY(waitOpened(m_widget));
    ContinuousView *view = m_widget->continuousView();
    ThumbnailModel *rows = m_widget->thumbnailStrip()->model();
    QTRY_VERIFY(view->hasPicture(1));

    // The outline marks the part of page 1 in view: its top, as much of it as the view holds.
    QVERIFY(rows->isOverlayEnabled());
    QCOMPARE(rows->overlayPage(), 1);
    const QRectF outline = rows->overlayRect();
    const QSize viewport = view->view()->viewport()->size();
    QCOMPARE(outline.top(), 0.0);
    QVERIFY(qAbs(outline.width() - qMin<qreal>(1, viewport.width() / view->pageRect(1).width())) < 0.01);
    QVERIFY(qAbs(outline.height() - (viewport.height() - ContinuousView::Gap) / view->pageRect(1).height()) <
            0.01);

    // Scrolled by a screen, it moves down its page, and on to the page in the middle.
    QTest::keyClick(view->view(), Qt::Key_PageDown);
    QCOMPARE(rows->overlayPage(), m_widget->navigator()->current());
    QVERIFY(rows->overlayRect().top() > 0);
    m_widget->navigator()->setCurrent(5);
    QCOMPARE(rows->overlayPage(), 5);
    QCOMPARE(rows->overlayRect().top(), 0.0);

    // The cart's popup stands over the pages in view, in either layout.
    ToolbarsManipulator *toolbars = m_widget->toolbars();
    toolbars->updateShoppingCartState(ToolbarsManipulator::Adding);
    QVERIFY(toolbars->popup()->isVisible());
    QCOMPARE(toolbars->popup()->parentWidget(), view->view());
    m_widget->viewModeAction(ViewMode::Single)->trigger();
    QVERIFY(toolbars->popup()->isVisible());
    QCOMPARE(toolbars->popup()->parentWidget(), pageView());
    toolbars->updateShoppingCartState(ToolbarsManipulator::Failed);
}

void TestReadingModes::failedPageSaysWhoFailed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused") << 403 << "Access is denied";
    QTest::newRow("the store's error") << 500 << "Error loading page\nServer replied: Internal Server Error";
    // The store answered well, the client's renderer failed: nothing is said to come from the server.
    QTest::newRow("the renderer's error")
        << 200 << "Error loading page\nError: unable to save image to buffer";
}

void TestReadingModes::failedPageSaysWhoFailed()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    StoreFault fault = StoreFault::status(QStringLiteral("/documents/mixed/page/\\d+/display"), status);
    if (status == 200) {
        fault.contentType = "application/pdf";
        fault.body = "%PDF-1.4\nnot a page\n%%EOF\n";
    }
    QVERIFY(m_store.addFault(fault));
    m_settings->setViewMode(QStringLiteral("continuous"));
    QVERIFY(open("mixed", 4));
    QSignalSpy failed(m_widget, &DocumentWidget::pageDisplayFailed);
    // Every page in view fails alike, in whatever order their answers come.
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 2, 20000);
    for (const QList<QVariant> &failure : qAsConst(failed))
        QCOMPARE(failure.at(1).toString(), message);
    QVERIFY(!m_widget->continuousView()->hasPicture(1));
}

QTEST_MAIN(TestReadingModes)
#include "tst_readingmodes.moc"
