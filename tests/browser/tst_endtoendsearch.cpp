// A reader searches a document in a real window: the client opens a reading page, the reader types a
// known word into the search page, picks a page from the result tree and sees the word under a
// yellow box. A screenshot of the window is kept (outside the source tree) for a look by eye.
#include "browser/browserwidget.h"
#include "browser/mainwindow.h"
#include "browser/tabwidgetex.h"
#include "browser/webpageex.h"
#include "support/clientwindow.h"
#include "support/testmain.h"
#include "viewer/documentwidget.h"
#include "viewer/graphicsviewprivate.h"
#include "viewer/navigator.h"
#include "viewer/pagedisplay.h"
#include "viewer/textsearch.h"
#include "viewer/toolbarsmanipulator.h"

#include <QGraphicsItemGroup>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>

class TestEndToEndSearch : public QObject
{
    Q_OBJECT

private:
    ClientWindow m_client;

private slots:
    void initTestCase() { QVERIFY2(m_client.start(), qPrintable(m_client.errorString())); }

    void searchAWordAndSeeItMarked()
    {
        MainWindow *window = m_client.open();
        QVERIFY2(window, qPrintable(m_client.errorString()));
        BrowserWidget *browser = m_client.tab();
        // The start page (the catalogue) first, then the reading page.
        QWebFrame *frame = browser->page()->mainFrame();
        QTRY_VERIFY_WITH_TIMEOUT(
            !frame->findFirstElement(QStringLiteral("a[href='/read/portrait']")).isNull(), 20000);
        browser->setUrl(m_client.store()->readingPageUrl(QStringLiteral("portrait")));
        QPointer<DocumentWidget> viewer = m_client.waitForViewer(browser);
        QVERIFY(viewer);
        QSignalSpy shown(viewer, &DocumentWidget::pageDisplayed);
        QVERIFY(shown.wait(30000));

        // Ctrl+F opens the search page and puts the cursor into its line; the reader types the
        // word and presses Return.
        viewer->setFocus();
        QTest::keyClick(viewer, Qt::Key_F, Qt::ControlModifier);
        auto *line = qobject_cast<QLineEdit *>(viewer->focusWidget());
        QVERIFY(line);
        QTRY_VERIFY(line->isVisible() && line->isEnabled());
        QTest::keyClicks(line, QStringLiteral("fox"));
        QTest::keyClick(line, Qt::Key_Return);

        // The tree lists pages 1 and 3.
        QStandardItemModel *results = viewer->textSearch()->results();
        QTRY_COMPARE_WITH_TIMEOUT(results->rowCount(), 1, 20000);
        QStandardItem *root = results->item(0);
        QCOMPARE(root->text(), QStringLiteral("Search result"));
        QCOMPARE(root->rowCount(), 2);
        QCOMPARE(root->child(1)->text(), QStringLiteral("3"));

        // A click on page 3's excerpt shows page 3 with the word marked.
        auto *tree = viewer->findChild<QTreeView *>(QStringLiteral("treeViewSearchResult"));
        QVERIFY(tree && tree->model() == results);
        const QModelIndex excerpt = root->child(1)->child(0)->index();
        tree->scrollTo(excerpt);
        shown.clear();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->visualRect(excerpt).center());
        QCOMPARE(viewer->navigator()->current(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && shown.last().first().toInt() == 3, 30000);
        QGraphicsItemGroup *highlights = viewer->pageDisplay()->view()->highlightGroup();
        QTRY_COMPARE_WITH_TIMEOUT(highlights->childItems().size(), 1, 20000);
        QVERIFY(highlights->isVisible());

        // The box is yellow on screen, over the word's dark strokes.
        QGraphicsView *view = viewer->pageDisplay()->view()->view();
        view->centerOn(highlights->childItems().first());
        QCoreApplication::processEvents();
        const QRect box =
            view->mapFromScene(highlights->childItems().first()->sceneBoundingRect()).boundingRect();
        const QImage screen = view->viewport()->grab().toImage();
        int yellow = 0;
        int darkYellow = 0;
        const QRect inside = box.adjusted(1, 1, -1, -1).intersected(screen.rect());
        QVERIFY(!inside.isEmpty());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor c = screen.pixelColor(x, y);
                if (c.red() > 200 && c.green() > 200 && c.blue() < 170)
                    ++yellow;
                else if (c.red() > 60 && c.green() > 60 && c.blue() < 40 && c.red() < 200)
                    ++darkYellow;
            }
        }
        QVERIFY2(yellow > inside.width() * inside.height() / 3, qPrintable(QString::number(yellow)));
        QVERIFY2(darkYellow > 0, "no text under the box");

        const QString path = ClientWindow::screenshotPath(QStringLiteral("viewer-search-fox-page3.png"));
        QVERIFY(window->grab().save(path));
        qInfo("Screenshot: %s", qPrintable(path));

        // The cart popup's "View shopping cart" opens the store's cart page in the window.
        emit viewer->toolbars()->popupText()->linkActivated(ToolbarsManipulator::showCartLink());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int i = 0; i < window->tabWidget()->count(); ++i) {
                    auto *tab = qobject_cast<BrowserWidget *>(window->tabWidget()->widget(i));
                    if (tab && tab->url().path() == QStringLiteral("/cart"))
                        return true;
                }
                return false;
            }(),
            20000);
        QVERIFY(m_client.close());
    }
};

FOLVANE_CLIENT_TEST_MAIN(TestEndToEndSearch)
#include "tst_endtoendsearch.moc"
