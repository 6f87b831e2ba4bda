// The document widget's controls against the store emulator: actions, menus, typed values, the
// layout kept in the settings, tabs and the memory it gives back.
#include "documentwidgetfixture.h"

#include "app/folvaneapplication.h"
#include "app/folvanesettings.h"
#include "document/service/pageimagereplies.h"
#include "document/service/pagerasterizer.h"
#include "document/viewer/documentwidget.h"
#include "document/viewer/graphicsviewprivate.h"
#include "document/viewer/navigator.h"
#include "document/viewer/scaler.h"
#include "document/viewer/thumbnailmodel.h"
#include "document/viewer/toolbarsmanipulator.h"
#include "network/networkaccessmanagerex.h"
#include "support/storeemulator.h"
#include "ui_documentwidget.h"

#include <QAbstractNetworkCache>
#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollBar>
#include <QStateMachine>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// Same set-up as the search tests: setUp once before the first test, tearDown after every test and
// data row.
class TestDocumentWidgetControls : public DocumentWidgetFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUp(); }
    void cleanup() { tearDown(); }
    void printAndCopyActions();
    void contextMenus();
    void typedPageAndZoom();
    void layoutRestoredFromSettings();
    void smallIconsOnSmallDesktops_data();
    void smallIconsOnSmallDesktops();
    void memoryReleaseSparesCurrentAndVisible();
    void tabsAndThumbnailClicks();
};

// The host is built by hand and never shown; with printing forbidden the three print actions are
// off, the three copy actions stay on, and adding to the cart is off with these parameters.
void TestDocumentWidgetControls::printAndCopyActions()
{
    m_host = std::make_unique<TabHost>();
    auto *layout = new QVBoxLayout(m_host.get());
    DocumentParameters landscape = parameters("landscape", 2);
    landscape.printAllowed = false;
    m_widget = m_host->embed(landscape, services());
    layout->addWidget(m_widget);
    Ui::DocumentWidget *ui = m_widget->form();
    QVERIFY(!ui->actionPrint->isEnabled());
    QVERIFY(!ui->actionPrintCurrentPage->isEnabled());
    QVERIFY(!ui->actionPrintThumbnails->isEnabled());
    QVERIFY(ui->actionCopy->isEnabled());
    QVERIFY(ui->actionCopyCurrentPage->isEnabled());
    QVERIFY(ui->actionCopyThumbnails->isEnabled());
    QVERIFY(!ui->actionAddToShoppingCart->isEnabled());

    // Selected thumbnails give each page once.
    QTRY_COMPARE(m_widget->thumbnailModel()->rowCount(), 2);
    QItemSelectionModel *selection = ui->listViewThumbnails->selectionModel();
    selection->select(m_widget->thumbnailModel()->index(1), QItemSelectionModel::Select);
    selection->select(m_widget->thumbnailModel()->index(0), QItemSelectionModel::Select);
    // Row 1 is selected twice; selectedThumbnailPages gives 1-based page numbers, row 0 being page
    // 1, each once, in no fixed order, hence the sort.
    selection->select(m_widget->thumbnailModel()->index(1), QItemSelectionModel::Select);
    QList<int> pages = m_widget->selectedThumbnailPages();
    std::sort(pages.begin(), pages.end());
    QCOMPARE(pages, (QList<int>{1, 2}));
}

void TestDocumentWidgetControls::contextMenus()
{
    m_host = std::make_unique<TabHost>();
    m_widget = m_host->embed(parameters("portrait", 3), services());
    // Reduces a menu to comparable names: "-" for a separator, "menu:" and the title for a
    // submenu, otherwise the action's object name.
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
    QCOMPARE(names(page),
             (QStringList{"actionRefreshPage", "-", "actionMoveFirst", "actionMovePrev", "actionMoveNext",
                          "actionMoveLast", "-", "menu:Scale", "-", "actionRotateLeft", "actionInvert",
                          "actionRotateRight", "-", "actionPrintCurrentPage", "actionCopyCurrentPage",
                          "actionAddToBookmarks", "actionRemoveFromBookmarks"}));
    // Position 7 in the list above is the Scale submenu.
    QMenu *scale = page.actions().at(7)->menu();
    // Six named scale actions followed by eight preset percentages, the last of which is 300%.
    QCOMPARE(scale->actions().size(), 6 + 8);
    QCOMPARE(scale->actions().at(0)->objectName(), QStringLiteral("actionZoomOut"));
    QCOMPARE(scale->actions().at(4)->objectName(), QStringLiteral("actionZoomPage"));
    QCOMPARE(scale->actions().last()->text(), QStringLiteral("300%"));

    // A second use does not fill the scale menu twice.
    QMenu again;
    m_widget->fillPageContextMenu(&again);
    QCOMPARE(scale->actions().size(), 6 + 8);

    QMenu thumbnails;
    m_widget->fillThumbnailContextMenu(&thumbnails);
    // The thumbnail menu starts with a separator ahead of its two actions.
    QCOMPARE(names(thumbnails), (QStringList{"-", "actionPrintThumbnails", "actionCopyThumbnails"}));
}

void TestDocumentWidgetControls::typedPageAndZoom()
{
    QVERIFY(open("portrait", 3));
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QVERIFY(displayed.wait(20000));
    Ui::DocumentWidget *ui = m_widget->form();
    QSignalSpy buttons(m_widget, &DocumentWidget::scaleButtonPushed);

    QLineEdit *zoom = ui->editZoom->lineEdit();
    zoom->clear();
    // Spaces and the percent sign are accepted: " 150 % " gives a scale of 1.5 and the box shows
    // it again as "150%".
    QTest::keyClicks(zoom, QStringLiteral(" 150 % "));
    QTest::keyClick(zoom, Qt::Key_Return);
    QCOMPARE(m_widget->scaler()->value(), 1.5);
    QCOMPARE(ui->editZoom->currentText(), QStringLiteral("150%"));
    QVERIFY(!buttons.isEmpty());
    // scaleButtonPushed carries 0 for a typed free value; the fit-to-width action below reports 1.
    QCOMPARE(buttons.last().first().toInt(), 0); // a free value

    zoom->clear();
    // Text that is not a number is ignored and the scale stays at 1.5.
    QTest::keyClicks(zoom, QStringLiteral("abc"));
    QTest::keyClick(zoom, Qt::Key_Return);
    QCOMPARE(m_widget->scaler()->value(), 1.5);

    ui->actionZoomWidth->trigger();
    QCOMPARE(buttons.last().first().toInt(), 1);

    // Typing the last page goes there, which disables moving next and enables moving back.
    ui->editCurrentPage->clear();
    QTest::keyClicks(ui->editCurrentPage, QStringLiteral("3"));
    QTest::keyClick(ui->editCurrentPage, Qt::Key_Return);
    QCOMPARE(m_widget->navigator()->current(), 3);
    QVERIFY(!ui->actionMoveNext->isEnabled());
    QVERIFY(ui->actionMovePrev->isEnabled());
    // The spy has counted since the first display, so page 3 shows as a second or later emission.
    QTRY_VERIFY_WITH_TIMEOUT(displayed.count() >= 2 && displayed.last().first().toInt() == 3, 20000);
}

// The settings are written before the widget exists, so the widget must read them while it is
// being built.
void TestDocumentWidgetControls::layoutRestoredFromSettings()
{
    m_settings->setPushedScaleButton(1);
    m_settings->setColorIsInverted(true);
    m_settings->setShowLeftSidePanel(false);
    m_settings->setSubTabNum(0);
    QVERIFY(open("portrait", 3));
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    QVERIFY(displayed.wait(20000));
    Ui::DocumentWidget *ui = m_widget->form();
    QVERIFY(ui->actionZoomWidth->isChecked());
    QVERIFY(ui->actionInvert->isChecked());
    // With the side panel off in the settings, the hide button is unchecked and the tool box
    // hidden.
    QVERIFY(!ui->toolButtonHidePanel->isChecked());
    QVERIFY(ui->toolBox->isHidden());
    QCOMPARE(ui->toolBox->currentIndex(), 0);

    // The fit mode applies to the first page: it fills the viewport's width.
    QGraphicsPixmapItem *item = m_widget->viewController()->pageItem();
    // Width fit scales the pixmap to the viewport's width less 5 pixels, within one pixel: a 600
    // px viewport gives a 595 px page.
    QTRY_VERIFY_WITH_TIMEOUT(
        qAbs(item->pixmap().width() * item->scale() - (ui->graphicsView->viewport()->width() - 5)) <= 1,
        20000);

    // The splitter is saved 3 s after a move and comes back with the next widget.
    ui->toolButtonHidePanel->setChecked(true);
    ui->splitter->setSizes({150, 700});
    const QList<int> sizes = ui->splitter->sizes();
    // setSizes does not emit splitterMoved, so the signal is emitted by hand to start the delayed
    // save.
    emit ui->splitter->splitterMoved(150, 1);
    std::unique_ptr<QSettings> file = FolvaneSettings::openSettingsFile();
    const QString key =
        FolvaneSettings::settingsGroup() + QStringLiteral("/Main window/Document/Splitter/State");
    // sync re-reads the file on each try; the 6 s limit covers the 3 s save delay.
    QTRY_VERIFY_WITH_TIMEOUT((file->sync(), file->contains(key)), 6000);
    // Destroying the host destroys its widget, so the next open builds a new one that must restore
    // the splitter from the file.
    m_host.reset();
    QVERIFY(open("portrait", 3));
    m_widget->form()->toolButtonHidePanel->setChecked(true);
    QTRY_VERIFY(qAbs(m_widget->form()->splitter->sizes().first() - sizes.first()) <= 2);
}

void TestDocumentWidgetControls::smallIconsOnSmallDesktops_data()
{
    // The limit is 1024 x 768 inclusive; one more pixel in either direction gives normal icons.
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<bool>("small");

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

// The emulator marks page display replies as cacheable for this test, and the wide window with a
// narrow splitter puts few thumbnails in a row so that the strip can scroll.
void TestDocumentWidgetControls::memoryReleaseSparesCurrentAndVisible()
{
    QVERIFY(m_store.addFault(StoreFault::cacheable("/documents/long/page/\\d+/display")));
    QVERIFY(open("long", 40, 0, QSize(1400, 900)));
    m_widget->form()->splitter->setSizes({300, 1100}); // a few thumbnails a row: the strip scrolls
    ThumbnailModel *model = m_widget->thumbnailModel();
    // More than six visible thumbnails, no request running and page 1's thumbnail present mean the
    // first screen of thumbnails is loaded.
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->visibleThumbnails().size() > 6 && model->runningRequests() == 0 &&
                                 model->hasThumbnail(1),
                             30000);
    // Scroll the strip down, so that the first pages are cached but no longer visible.
    QListView *list = m_widget->form()->listViewThumbnails;
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QTRY_VERIFY_WITH_TIMEOUT(
        !m_widget->visibleThumbnails().contains(model->index(1)) && model->runningRequests() == 0, 30000);
    QList<int> cachedHidden;
    QList<int> cachedVisible;
    // Page 1 is left out because, being current, it is checked separately; rows are 0-based, hence
    // page - 1.
    for (int page = 2; page <= 40; ++page) {
        if (!model->hasThumbnail(page))
            continue;
        if (m_widget->visibleThumbnails().contains(model->index(page - 1)))
            cachedVisible << page;
        else
            cachedHidden << page;
    }
    QVERIFY(!cachedHidden.isEmpty());
    QVERIFY(!cachedVisible.isEmpty());

    // The largest unsigned value asks for as much as can be freed; thumbnails out of view go,
    // while the current page and those in view stay.
    const unsigned freed = m_widget->freeMemory(0xFFFFFFFFu);
    QVERIFY(freed > 0);
    QVERIFY(model->hasThumbnail(1)); // the current page
    for (int page : cachedHidden)
        QVERIFY2(!model->hasThumbnail(page), qPrintable(QString::number(page)));
    for (int page : cachedVisible)
        QVERIFY2(model->hasThumbnail(page), qPrintable(QString::number(page)));
    // Without an enclosing tab widget the widget counts as being in the current tab.
    QCOMPARE(m_widget->priority(), 1); // no tab widget around: the current tab
}

void TestDocumentWidgetControls::tabsAndThumbnailClicks()
{
    // Two tabs, the first holding a viewer, so that switching tabs changes the viewer's priority.
    QTabWidget tabs;
    auto *first = new TabHost;
    auto *layout = new QVBoxLayout(first);
    auto *widget = first->embed(parameters("portrait", 3), services());
    layout->addWidget(widget);
    tabs.addTab(first, QStringLiteral("document"));
    tabs.addTab(new TabHost, QStringLiteral("other"));
    tabs.resize(900, 700);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    QSignalSpy displayed(widget, &DocumentWidget::pageDisplayed);
    QVERIFY(displayed.wait(20000));
    // After the first display the host's status message is a single space.
    QCOMPARE(first->statusMessage, QStringLiteral(" "));

    // A click on a thumbnail goes to its page.
    QListView *list = widget->form()->listViewThumbnails;
    // The third row's rectangle is valid only once the strip is laid out; clicking its centre goes
    // to page 3.
    QTRY_VERIFY(list->visualRect(widget->thumbnailModel()->index(2)).isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(widget->thumbnailModel()->index(2)).center());
    QCOMPARE(widget->navigator()->current(), 3);

    // Memory is taken first from documents in the current tab.
    QCOMPARE(widget->priority(), 1);
    tabs.setCurrentIndex(1);
    QCOMPARE(widget->priority(), 2);
    tabs.setCurrentIndex(0);
    QCOMPARE(widget->priority(), 1);
}

QTEST_MAIN(TestDocumentWidgetControls)
#include "tst_documentwidgetcontrols.moc"
