/*
 * Checks GraphicsViewPrivate, the state machine behind a page view, by invoking PageViewEvents
 * signals by name and checking the resulting state name, visible displays, drag mode, rotation,
 * scalingNeeded count, scene rectangle and progress bar position. Before each test, init builds a
 * fresh signals object, a view and a controller that is given a 200 x 300 white page. It then
 * starts the machine and waits for QueryNewPage. After each test, cleanup deletes the signals
 * object, which takes the controller with it, and then the view. The transitions table pairs each
 * sequence of signals with the state and displays expected once the sequence has been handled.
 */
#include "viewer/graphicsviewprivate.h"

#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QProgressBar>
#include <QScrollBar>
#include <QStateMachine>
#include <QtTest>

using StateSignals = PageViewEvents;

class TestGraphicsViewPrivate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void transitions_data();
    void transitions();
    void threeLeftTurns();
    void leftThenRight();
    void rotationIgnoredWhileLoading();
    void sceneRect();
    void displayFitsTheSceneAtOnce_data();
    void displayFitsTheSceneAtOnce();
    void progressBarFollowsScrollBars();

private:
    void emitByName(const QString &name);
    QStringList visibleDisplays() const;

    // Passed to the controller's constructor twice, and it also owns the controller, as cleanup
    // relies on.
    StateSignals *m_signals = nullptr;
    QGraphicsView *m_view = nullptr;
    GraphicsViewPrivate *m_controller = nullptr;
};

void TestGraphicsViewPrivate::init()
{
    m_signals = new StateSignals;
    m_view = new QGraphicsView;
    m_controller = new GraphicsViewPrivate(m_view, m_signals, m_signals);
    QPixmap page(200, 300);
    page.fill(Qt::white);
    m_controller->pageItem()->setPixmap(page);
    m_controller->machine()->start();
    // Retries because QStateMachine enters its initial state from the event loop, not inside
    // start().
    QTRY_COMPARE(m_controller->currentStateName(), QStringLiteral("QueryNewPage"));
}

void TestGraphicsViewPrivate::cleanup()
{
    delete m_signals; // deletes the controller, its child
    // The view was created without a parent, so it has to be deleted on its own.
    delete m_view;
}

void TestGraphicsViewPrivate::emitByName(const QString &name)
{
    // Invokes the signal by name; the test fails if the object has no such method.
    QVERIFY(QMetaObject::invokeMethod(m_signals, name.toLatin1().constData()));
    QCoreApplication::processEvents(); // the machine handles signals through its event queue
    // A second pass handles events that were posted while the first pass ran.
    QCoreApplication::processEvents();
}

// Names are added in a fixed order so the result can be compared with the lists in the table. The
// progress bar is a widget, and isHidden is used for it because isVisible stays false while the
// view is not shown.
QStringList TestGraphicsViewPrivate::visibleDisplays() const
{
    QStringList shown;
    if (m_controller->pageGroup()->isVisible())
        shown << "page";
    if (m_controller->highlightGroup()->isVisible())
        shown << "highlights";
    if (m_controller->restrictedGroup()->isVisible())
        shown << "restricted";
    if (m_controller->errorGroup()->isVisible())
        shown << "error";
    if (!m_controller->progressBar()->isHidden())
        shown << "progress";
    return shown;
}

void TestGraphicsViewPrivate::transitions_data()
{
    QTest::addColumn<QStringList>("sequence");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("displays");
    QTest::addColumn<int>("dragMode");

    // Drag modes are stored as int to fit the table column.
    const int hand = QGraphicsView::ScrollHandDrag;
    const int none = QGraphicsView::NoDrag;
    QTest::newRow("start") << QStringList{} << "QueryNewPage" << QStringList{"page", "progress"} << hand;
    QTest::newRow("page shown") << QStringList{"viewPage"} << "ViewPage" << QStringList{"page", "highlights"}
                                << hand;
    QTest::newRow("zoom reload") << QStringList{"viewPage", "reloadCurrentPage"} << "ReloadCurrentPage"
                                 << QStringList{"page"} << none;
    QTest::newRow("denied") << QStringList{"restrictedPage"} << "RestrictedPage" << QStringList{"restricted"}
                            << none;
    QTest::newRow("failed") << QStringList{"errorPage"} << "ErrorPage" << QStringList{"error"} << none;
    // Once the stub is in view, a late failure of the page request does not replace it.
    QTest::newRow("failure after the stub") << QStringList{"viewPage", "errorPage", "restrictedPage"}
                                            << "ViewPage" << QStringList{"page", "highlights"} << hand;
    // A new page after a failure brings back the loading display and hand dragging.
    QTest::newRow("next page after a failure") << QStringList{"errorPage", "queryNewPage"} << "QueryNewPage"
                                               << QStringList{"page", "progress"} << hand;
    QTest::newRow("rotation from the error display ignored")
        << QStringList{"errorPage", "rotatedLeft"} << "ErrorPage" << QStringList{"error"} << none;
    QTest::newRow("view, turn, new page") << QStringList{"viewPage", "rotatedRight", "queryNewPage"}
                                          << "QueryNewPage" << QStringList{"page", "progress"} << hand;
}

void TestGraphicsViewPrivate::transitions()
{
    QFETCH(QStringList, sequence);
    QFETCH(QString, state);
    QFETCH(QStringList, displays);
    QFETCH(int, dragMode);

    for (const QString &signal : sequence)
        emitByName(signal);
    QCOMPARE(m_controller->currentStateName(), state);
    QCOMPARE(visibleDisplays(), displays);
    QCOMPARE(int(m_view->dragMode()), dragMode);
}

void TestGraphicsViewPrivate::threeLeftTurns()
{
    QSignalSpy scaling(m_controller, &GraphicsViewPrivate::scalingNeeded);
    emitByName("viewPage");
    // Four left turns: scalingNeeded fires once per turn, and the rotation keeps adding up to -360
    // instead of wrapping to 0.
    for (int turn = 1; turn <= 4; ++turn) {
        emitByName("rotatedLeft");
        QTRY_COMPARE(scaling.count(), turn);
        QCOMPARE(m_controller->baseRotation(), -90.0 * turn);
        QCOMPARE(m_controller->pageGroup()->rotation(), -90.0 * turn);
        QCOMPARE(m_controller->currentStateName(), QStringLiteral("RotateLeft"));
    }
    // Leaving the turn keeps the page at its base rotation.
    emitByName("reloadCurrentPage");
    emitByName("viewPage");
    QCOMPARE(m_controller->pageGroup()->rotation(), -360.0);
    QCOMPARE(visibleDisplays(), (QStringList{"page", "highlights"}));
}

void TestGraphicsViewPrivate::leftThenRight()
{
    QSignalSpy scaling(m_controller, &GraphicsViewPrivate::scalingNeeded);
    emitByName("viewPage");
    emitByName("rotatedLeft");
    QTRY_COMPARE(scaling.count(), 1);
    emitByName("rotatedRight");
    QTRY_COMPARE(scaling.count(), 2);
    // A left turn followed by a right turn returns to 0, and a further right turn gives 90.
    QCOMPARE(m_controller->pageGroup()->rotation(), 0.0);
    emitByName("rotatedRight");
    QTRY_COMPARE(scaling.count(), 3);
    QCOMPARE(m_controller->pageGroup()->rotation(), 90.0);
    QCOMPARE(m_controller->currentStateName(), QStringLiteral("RotateRight"));
}

void TestGraphicsViewPrivate::rotationIgnoredWhileLoading()
{
    QSignalSpy scaling(m_controller, &GraphicsViewPrivate::scalingNeeded);
    emitByName("rotatedLeft"); // QueryNewPage
    emitByName("viewPage");
    emitByName("reloadCurrentPage");
    emitByName("rotatedRight"); // ReloadCurrentPage
    // A turn would have left the state at once and started moving the page.
    QCOMPARE(scaling.count(), 0);
    QCOMPARE(m_controller->pageGroup()->rotation(), 0.0);
    QCOMPARE(m_controller->currentStateName(), QStringLiteral("ReloadCurrentPage"));
}

void TestGraphicsViewPrivate::sceneRect()
{
    QGraphicsScene *scene = m_controller->scene();
    emitByName("errorPage");
    // Two lines of text give the error display a real size. Leaving the error state and entering
    // it again makes the scene fit the new text.
    m_controller->errorText()->setText(QStringLiteral("Error loading page\nServer replied: Internal"));
    emitByName("queryNewPage");
    emitByName("errorPage");
    QTRY_VERIFY(scene->sceneRect().width() > 10);
    const QRectF errorRect = scene->sceneRect();
    QVERIFY(errorRect.contains(m_controller->errorText()->sceneBoundingRect()));

    // Nothing visible: the fallback rectangle.
    m_controller->errorGroup()->hide();
    // With every display hidden, the scene falls back to 0, 0, 10, 10.
    QTRY_COMPARE(scene->sceneRect(), QRectF(0, 0, 10, 10));

    // The page, scaled and turned.
    emitByName("queryNewPage");
    emitByName("viewPage");
    m_controller->pageItem()->setScale(2);
    // The 200 x 300 page at scale 2 covers 400 x 600.
    QTRY_COMPARE(scene->sceneRect(), QRectF(0, 0, 400, 600));
    emitByName("rotatedRight");
    QTRY_COMPARE(m_controller->pageGroup()->rotation(), 90.0);
    // Turning 90 degrees about the origin maps (x, y) to (-y, x): x runs from -600 to 0 and y from
    // 0 to 400, which gives a width of 600 and a height of 400.
    QTRY_VERIFY(qAbs(scene->sceneRect().left() + 600) < 0.5);
    QVERIFY(qAbs(scene->sceneRect().width() - 600) < 0.5);
    QVERIFY(qAbs(scene->sceneRect().height() - 400) < 0.5);
}

void TestGraphicsViewPrivate::displayFitsTheSceneAtOnce_data()
{
    QTest::addColumn<QString>("before"); // shown first, with the scene's own report handled
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("display");

    // An empty before means the test starts from the page that init set up.
    QTest::newRow("access denied after the page") << ""
                                                  << "restrictedPage"
                                                  << "restricted";
    QTest::newRow("error after the page") << ""
                                          << "errorPage"
                                          << "error";
    QTest::newRow("page after an error") << "errorPage"
                                         << "queryNewPage"
                                         << "page";
}

void TestGraphicsViewPrivate::displayFitsTheSceneAtOnce()
{
    // The scene reports changed items only from the event loop; a state that shows its display
    // fits the scene rectangle before anyone can paint or measure the view.
    QFETCH(QString, before);
    QFETCH(QString, signal);
    QFETCH(QString, display);
    QGraphicsScene *scene = m_controller->scene();
    QTRY_COMPARE(scene->sceneRect(), QRectF(0, 0, 200, 300));
    if (!before.isEmpty()) {
        emitByName(before);
        // Waits until the scene has reported the before display, so the next check does not see an
        // old rectangle.
        QTRY_VERIFY(scene->sceneRect() != QRectF(0, 0, 200, 300));
    }

    // No events are processed between the signal and the checks, so the rectangle must already fit
    // the new display.
    QVERIFY(QMetaObject::invokeMethod(m_signals, signal.toLatin1().constData()));
    QVERIFY(visibleDisplays().contains(display));
    QRectF expected = m_controller->pageItem()->sceneBoundingRect();
    if (display == QLatin1String("restricted"))
        expected = m_controller->restrictedGroup()->mapRectToScene(
            m_controller->restrictedGroup()->childrenBoundingRect());
    else if (display == QLatin1String("error"))
        expected =
            m_controller->errorGroup()->mapRectToScene(m_controller->errorGroup()->childrenBoundingRect());
    // The expected rectangle is the page item's scene bounds, or the mapped child bounds of the
    // restricted or error group.
    QCOMPARE(scene->sceneRect(), expected);
}

void TestGraphicsViewPrivate::progressBarFollowsScrollBars()
{
    m_view->resize(400, 300);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    QProgressBar *bar = m_controller->progressBar();
    const int scrollBarWidth = m_view->verticalScrollBar()->width();
    // The bar's top-left corner sits 160 pixels in from the right edge, left of the always-on
    // scroll bar, and 15 pixels above the bottom.
    QTRY_COMPARE(bar->pos(), QPoint(400 - 160 - scrollBarWidth, 300 - 15));

    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without the scroll bar, the offset is measured from the full width.
    QTRY_COMPARE(bar->pos(), QPoint(400 - 160, 300 - 15));
    m_view->resize(500, 350);
    // After a resize the bar moves to the new corner, keeping the same offsets.
    QTRY_COMPARE(bar->pos(), QPoint(500 - 160, 350 - 15));
}

QTEST_MAIN(TestGraphicsViewPrivate)
#include "tst_graphicsviewprivate.moc"
