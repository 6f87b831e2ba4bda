// The document widget's controls against the store emulator: actions, menus, typed values, the
// layout kept in the settings, tabs and the memory it gives back.
#include "documentwidgetfixture.h"

#include "app/folvanesettings.h"
#include "support/storeemulator.h"
#include "viewer/documentwidget.h"
#include "viewer/graphicsviewprivate.h"
#include "viewer/navigator.h"
#include "viewer/pagedisplay.h"
#include "viewer/scaler.h"
#include "viewer/thumbnailfetcher.h"
#include "viewer/thumbnailmodel.h"
#include "viewer/thumbnailstrip.h"
#include "viewer/toolbarsmanipulator.h"
#include "viewer/viewerlayout.h"

#include <QComboBox>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// Checks the document widget's controls against the store emulator through the fixture's setUp and
// tearDown. Each test either embeds a widget in a TabHost with hand-set DocumentParameters or uses
// open(), and then waits for pageDisplayed before it drives the widget. The tests trigger actions,
// fill menus, type into line edits, click and scroll the thumbnail list, and call freeMemory,
// reading the results back from the scaler, navigator, thumbnail fetcher, settings and priority.
// The data-driven tests pair a _data function that declares columns and rows with a body that
// reads them through QFETCH.
class TestDocumentWidgetControls : public DocumentWidgetFixture
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so the fixture's shared state such as m_settings and
    // m_store is prepared a single time.
    void initTestCase() { setUp(); }
    // Runs after every test function and every data row, so each test builds its own m_host and
    // m_widget.
    void cleanup() { tearDown(); }
    void printAndCopyActions_data();
    void printAndCopyActions();
    void contextMenus();
    void typedPageAndZoom();
    void layoutRestoredFromSettings();
    void smallIconsOnSmallDesktops_data();
    void smallIconsOnSmallDesktops();
    void memoryReleaseSparesCurrentAndVisible();
    void tabsAndThumbnailClicks();
};

void TestDocumentWidgetControls::printAndCopyActions_data()
{
    // Each row allows exactly one of printing and copying, so each action group is seen both
    // enabled and disabled.
    QTest::addColumn<bool>("printAllowed");
    QTest::addColumn<bool>("copyAllowed");
    QTest::newRow("printing not allowed") << false << true;
    QTest::newRow("copying not allowed") << true << false;
}

// What the store does not allow is switched off in the viewer; the rest stays on.
void TestDocumentWidgetControls::printAndCopyActions()
{
    QFETCH(bool, printAllowed);
    QFETCH(bool, copyAllowed);
    // The host is built here instead of through open(), so the permission flags can be set on the
    // parameters before the widget is embedded.
    m_host = std::make_unique<TabHost>();
    auto *layout = new QVBoxLayout(m_host.get());
    DocumentParameters landscape = parameters("landscape", 2);
    landscape.printAllowed = printAllowed;
    landscape.copyAllowed = copyAllowed;
    m_widget = m_host->embed(landscape, services());
    layout->addWidget(m_widget);
    // The action's name is the failure message, so a failing check says which action was wrong.
    for (const char *name : {"actionPrint", "actionPrintCurrentPage", "actionPrintThumbnails"})
        QVERIFY2(m_widget->action(name)->isEnabled() == printAllowed, name);
    for (const char *name : {"actionCopy", "actionCopyCurrentPage", "actionCopyThumbnails"})
        QVERIFY2(m_widget->action(name)->isEnabled() == copyAllowed, name);
    // The shopping cart action is off in both rows, whatever the two flags say.
    QVERIFY(!m_widget->action("actionAddToShoppingCart")->isEnabled());

    // Selected thumbnails give each page once.
    QTRY_COMPARE(m_widget->thumbnailStrip()->model()->rowCount(), 2);
    // Model rows are zero-based and pages one-based: row 1 is page 2 and row 0 is page 1.
    QItemSelectionModel *selection = thumbnailList()->selectionModel();
    selection->select(m_widget->thumbnailStrip()->model()->index(1), QItemSelectionModel::Select);
    selection->select(m_widget->thumbnailStrip()->model()->index(0), QItemSelectionModel::Select);
    // Row 1 is selected a second time, so selectedPages must not list page 2 twice.
    selection->select(m_widget->thumbnailStrip()->model()->index(1), QItemSelectionModel::Select);
    QList<int> pages = m_widget->thumbnailStrip()->selectedPages();
    // The order of selectedPages is not relied on, so the list is sorted before it is compared.
    std::sort(pages.begin(), pages.end());
    QCOMPARE(pages, (QList<int>{1, 2}));
}

void TestDocumentWidgetControls::contextMenus()
{
    m_host = std::make_unique<TabHost>();
    m_widget = m_host->embed(parameters("portrait", 3), services());
    // Turns a menu into names: "-" for a separator, "menu:" plus the title for a submenu, and the
    // object name otherwise.
    auto names = [](QMenu &menu) {
        QStringList list;
        for (QAction *action : menu.actions())
            list << (action->isSeparator() ? QStringLiteral("-")
                     : action->menu()      ? QStringLiteral("menu:") + action->menu()->title()
                                           : action->objectName());
        return list;
    };
    QMenu page;
    m_widget->fillPageContextMenu(&page);
    QCOMPARE(
        names(page),
        (QStringList{"actionRefreshPage", "-", "actionMoveFirst", "actionMovePrev", "actionMoveNext",
                     "actionMoveLast", "-", "menu:Scale", "-", "menu:Page layout", "-", "actionRotateLeft",
                     "actionInvert", "actionRotateRight", "-", "actionPrintCurrentPage",
                     "actionCopyCurrentPage", "actionAddToBookmarks", "actionRemoveFromBookmarks"}));
    // Index 7 is "menu:Scale" in the list above (refresh, separator, four moves, separator), and
    // index 9 is "menu:Page layout".
    QMenu *scale = page.actions().at(7)->menu();
    // The first entries are named zoom actions, and the last entry is the percentage text "300%".
    QCOMPARE(scale->actions().size(), 6 + 8);
    QCOMPARE(scale->actions().at(0)->objectName(), QStringLiteral("actionZoomOut"));
    QCOMPARE(scale->actions().at(4)->objectName(), QStringLiteral("actionZoomPage"));
    QCOMPARE(scale->actions().last()->text(), QStringLiteral("300%"));
    QCOMPARE(names(*page.actions().at(9)->menu()),
             (QStringList{"actionViewSingle", "actionViewContinuous", "actionViewFacing"}));

    // A second use does not fill the scale menu twice.
    QMenu again;
    m_widget->fillPageContextMenu(&again);
    // The pointer from the first menu is read again: the scale submenu is shared between fills,
    // and its unchanged size shows that nothing was appended a second time.
    QCOMPARE(scale->actions().size(), 6 + 8);

    QMenu thumbnails;
    m_widget->fillThumbnailContextMenu(&thumbnails);
    QCOMPARE(names(thumbnails), (QStringList{"-", "actionPrintThumbnails", "actionCopyThumbnails"}));
}

void TestDocumentWidgetControls::typedPageAndZoom()
{
    QVERIFY(open("portrait", 3));
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    // Waits up to 20 s for the first page, so typing starts only when a page is on screen.
    QVERIFY(displayed.wait(20000));
    QSignalSpy buttons(m_widget, &DocumentWidget::scaleButtonPushed);

    auto *zoomBox = control<QComboBox>("editZoom");
    QLineEdit *zoom = zoomBox->lineEdit();
    zoom->clear();
    // Spaces around the number and before the percent sign are accepted: " 150 % " becomes scale
    // 1.5, and the box shows it back as "150%".
    QTest::keyClicks(zoom, QStringLiteral(" 150 % "));
    QTest::keyClick(zoom, Qt::Key_Return);
    QCOMPARE(m_widget->scaler()->value(), 1.5);
    QCOMPARE(zoomBox->currentText(), QStringLiteral("150%"));
    QVERIFY(!buttons.isEmpty());
    // scaleButtonPushed carries 0 for a typed value; after actionZoomWidth it carries 1.
    QCOMPARE(buttons.last().first().toInt(), 0); // a free value

    zoom->clear();
    QTest::keyClicks(zoom, QStringLiteral("abc"));
    QTest::keyClick(zoom, Qt::Key_Return);
    // Text that cannot be parsed leaves the previous scale of 1.5 in place.
    QCOMPARE(m_widget->scaler()->value(), 1.5);

    // The box shows a value whole, up to the longest one (two decimals, three digits).
    for (const qreal value : {0.7142, 8.8888}) {
        m_widget->scaler()->setValue(value, false);
        const QString text = zoomBox->currentText();
        // The box must show exactly Scaler::scaleText for the value, without cutting it short.
        QCOMPARE(text, Scaler::scaleText(value));
        // The line edit keeps a margin of two pixels on either side of its text.
        QVERIFY2(zoom->fontMetrics().horizontalAdvance(text) + 4 <= zoom->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 in %2 pixels").arg(text).arg(zoom->contentsRect().width())));
    }

    m_widget->action("actionZoomWidth")->trigger();
    QCOMPARE(buttons.last().first().toInt(), 1);

    auto *pageField = control<QLineEdit>("editCurrentPage");
    pageField->clear();
    QTest::keyClicks(pageField, QStringLiteral("3"));
    QTest::keyClick(pageField, Qt::Key_Return);
    // Page 3 is the last of three pages, so moving next is disabled and moving back is enabled.
    QCOMPARE(m_widget->navigator()->current(), 3);
    QVERIFY(!m_widget->action("actionMoveNext")->isEnabled());
    QVERIFY(m_widget->action("actionMovePrev")->isEnabled());
    // The count must reach 2 because the first display, of page 1, was already recorded.
    QTRY_VERIFY_WITH_TIMEOUT(displayed.count() >= 2 && displayed.last().first().toInt() == 3, 20000);
}

void TestDocumentWidgetControls::layoutRestoredFromSettings()
{
    // The settings are written before open() so that the new widget starts from them. Button 1
    // matches actionZoomWidth, and a hidden left panel leaves the hide-panel button unchecked.
    m_settings->setPushedScaleButton(1);
    m_settings->setColorIsInverted(true);
    m_settings->setShowLeftSidePanel(false);
    m_settings->setSubTabNum(0);
    QVERIFY(open("portrait", 3));
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QVERIFY(displayed.wait(20000));
    QVERIFY(m_widget->action("actionZoomWidth")->isChecked());
    QVERIFY(m_widget->action("actionInvert")->isChecked());
    QCOMPARE(m_widget->pageDisplay()->fit(), PageFit::Width);
    QVERIFY(m_widget->pageDisplay()->isInverted());
    QVERIFY(!control<QToolButton>("toolButtonHidePanel")->isChecked());
    QVERIFY(control<QToolBox>("toolBox")->isHidden());
    QCOMPARE(control<QToolBox>("toolBox")->currentIndex(), 0);

    // The fit mode applies to the first page: it fills the viewport's width.
    QGraphicsPixmapItem *item = m_widget->pageDisplay()->view()->pageItem();
    // Retries for up to 20 s because the page is scaled to fit only after it arrives; one pixel is
    // allowed for rounding.
    QTRY_VERIFY_WITH_TIMEOUT(
        qAbs(item->pixmap().width() * item->scale() - (pageView()->viewport()->width() - 5)) <= 1, 20000);

    // The splitter is saved 3 s after a move and comes back with the next widget.
    control<QToolButton>("toolButtonHidePanel")->setChecked(true);
    QSplitter *splitter = m_widget->viewerLayout()->splitter();
    splitter->setSizes({150, 700});
    // The sizes are read back after setSizes, because the splitter may adjust the requested
    // values.
    const QList<int> sizes = splitter->sizes();
    // setSizes does not emit splitterMoved, so the signal is emitted by hand to start the delayed
    // save.
    emit splitter->splitterMoved(150, 1);
    std::unique_ptr<QSettings> file = m_settings->openFile();
    const QString key =
        FolvaneSettings::settingsGroup() + QStringLiteral("/Main window/Document/Splitter/State");
    // The comma operator syncs the file on every retry, so a value written through another
    // QSettings object is seen; 6 s covers the 3 s delay.
    QTRY_VERIFY_WITH_TIMEOUT((file->sync(), file->contains(key)), 6000);
    // Ends the first widget before a new one is opened from the same settings.
    m_host.reset();
    QVERIFY(open("portrait", 3));
    control<QToolButton>("toolButtonHidePanel")->setChecked(true);
    // The restored left pane may differ from the saved width by up to 2 pixels.
    QTRY_VERIFY(qAbs(m_widget->viewerLayout()->splitter()->sizes().first() - sizes.first()) <= 2);
}

void TestDocumentWidgetControls::smallIconsOnSmallDesktops_data()
{
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<bool>("small");

    // 1024 x 768 still counts as small, but one pixel more in either dimension does not.
    QTest::newRow("1024 x 768") << QSize(1024, 768) << true;
    QTest::newRow("1025 x 768") << QSize(1025, 768) << false;
    QTest::newRow("1024 x 769") << QSize(1024, 769) << false;
    QTest::newRow("800 x 600") << QSize(800, 600) << true;
}

void TestDocumentWidgetControls::smallIconsOnSmallDesktops()
{
    QFETCH(QSize, desktop);
    QFETCH(bool, small);
    QCOMPARE(ToolbarsManipulator::wantsSmallIcons(desktop), small);
}

void TestDocumentWidgetControls::memoryReleaseSparesCurrentAndVisible()
{
    QVERIFY(m_store.addFault(StoreFault::cacheable("/documents/long/page/\\d+/display")));
    // Forty pages in a 1400 x 900 window give a strip long enough to scroll.
    QVERIFY(open("long", 40, 0, QSize(1400, 900)));
    m_widget->viewerLayout()->splitter()->setSizes({300, 1100}); // a few thumbnails a row: the strip scrolls
    ThumbnailModel *model = m_widget->thumbnailStrip()->model();
    // Waits until more than six thumbnails are visible, no requests are running and page 1's
    // thumbnail is cached.
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->thumbnailStrip()->visibleThumbnails().size() > 6 &&
                                 model->fetcher()->runningRequests() == 0 &&
                                 model->fetcher()->hasThumbnail(1),
                             30000);
    // Scroll the strip down, so that the first pages are cached but no longer visible.
    QListView *list = thumbnailList();
    // Scrolling to the maximum moves the first rows out of view while their thumbnails stay
    // cached.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QTRY_VERIFY_WITH_TIMEOUT(!m_widget->thumbnailStrip()->visibleThumbnails().contains(model->index(1)) &&
                                 model->fetcher()->runningRequests() == 0,
                             30000);
    QList<int> cachedHidden;
    QList<int> cachedVisible;
    // Starts at page 2 because page 1 is the current page and is checked on its own; page - 1 is
    // the page's model row.
    for (int page = 2; page <= 40; ++page) {
        if (!model->fetcher()->hasThumbnail(page))
            continue;
        if (m_widget->thumbnailStrip()->visibleThumbnails().contains(model->index(page - 1)))
            cachedVisible << page;
        else
            cachedHidden << page;
    }
    // Both lists must be non-empty, or the checks after freeMemory would prove nothing.
    QVERIFY(!cachedHidden.isEmpty());
    QVERIFY(!cachedVisible.isEmpty());

    // The largest 32-bit unsigned request, so the amount asked for does not limit what is
    // released.
    const unsigned freed = m_widget->freeMemory(0xFFFFFFFFu);
    QVERIFY(freed > 0);
    QVERIFY(model->fetcher()->hasThumbnail(1)); // the current page
    for (int page : cachedHidden)
        QVERIFY2(!model->fetcher()->hasThumbnail(page), qPrintable(QString::number(page)));
    for (int page : cachedVisible)
        QVERIFY2(model->fetcher()->hasThumbnail(page), qPrintable(QString::number(page)));
    QCOMPARE(m_widget->priority(), 1); // outside a browser tab: shown

    // A viewer in a tab that is not shown gives the visible thumbnails too, but not the current one.
    m_widget->setShownInTab(false);
    // The second call still frees something: the visible thumbnails that the first call kept.
    QVERIFY(m_widget->freeMemory(0xFFFFFFFFu) > 0);
    for (int page : cachedVisible)
        QVERIFY2(!model->fetcher()->hasThumbnail(page), qPrintable(QString::number(page)));
    QVERIFY(model->fetcher()->hasThumbnail(1));
}

void TestDocumentWidgetControls::tabsAndThumbnailClicks()
{
    QVERIFY(open("portrait", 3));
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QVERIFY(displayed.wait(20000));
    // Once a page is displayed, the host's status message is a single space.
    QCOMPARE(m_host->statusMessage, QStringLiteral(" "));

    // A click on a thumbnail goes to its page.
    QListView *list = thumbnailList();
    ThumbnailModel *model = m_widget->thumbnailStrip()->model();
    // Retries until the list is laid out, because visualRect is invalid before then.
    QTRY_VERIFY(list->visualRect(model->index(2)).isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(model->index(2)).center());
    QCOMPARE(m_widget->navigator()->current(), 3);

    // Memory is taken first from documents in the tab shown; the browser tab says which that is.
    QCOMPARE(m_widget->priority(), 1);
    m_widget->setShownInTab(false);
    // A hidden tab gives priority 2, and showing the tab again brings back 1.
    QCOMPARE(m_widget->priority(), 2);
    m_widget->setShownInTab(true);
    QCOMPARE(m_widget->priority(), 1);
}

QTEST_MAIN(TestDocumentWidgetControls)
#include "tst_documentwidgetcontrols.moc"
