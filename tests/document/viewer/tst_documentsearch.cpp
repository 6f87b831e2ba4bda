// Text search in the document widget against the store emulator: the result tree, going to a page,
// cancelling, and the hit rectangles over the rendered page.
#include "documentwidgetfixture.h"

#include "document/viewer/documentwidget.h"
#include "document/viewer/graphicsviewprivate.h"
#include "document/viewer/navigator.h"
#include "document/viewer/scaler.h"
#include "support/storeemulator.h"
#include "ui_documentwidget.h"

#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QStandardItemModel>
#include <QtTest>

// Each test row opens its own widget through the fixture; initTestCase calls setUp once before the
// first test, and cleanup calls tearDown after every test function and every data row.
class TestDocumentSearch : public DocumentWidgetFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUp(); }
    void cleanup() { tearDown(); }
    void resultTreeByPage();
    void highlightsFollowPagesUntilCancelled();
    void errorAnswerShownAsText();
    void hitLandsOnItsWord_data();
    void hitLandsOnItsWord();

private:
    // Returns true as soon as pageDisplayed has been emitted for the given page, or false after 20
    // s; only emissions after the spy is created count, so an earlier display of the same page is
    // not seen.
    bool waitForDisplay(int page);
    // The highlight group holds one child per hit rectangle drawn over the page in view, so this
    // counts the hits currently shown.
    int highlightCount() const { return m_widget->viewController()->highlightGroup()->childItems().size(); }
};

bool TestDocumentSearch::waitForDisplay(int page)
{
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    return QTest::qWaitFor(
        [&] {
            for (const QList<QVariant> &arguments : qAsConst(displayed)) {
                if (arguments.value(0).toInt() == page)
                    return true;
            }
            return false;
        },
        20000);
}

// The emulated reply lists page 7 before page 2 and has one entry without a page; the tree must
// group by page in ascending order, keep the excerpts of a page in reply order, and give the
// pageless entry no page node.
void TestDocumentSearch::resultTreeByPage()
{
    StoreFault answer = StoreFault::status(QStringLiteral("/documents/long/search"), 200);
    answer.contentType = "application/json";
    answer.body = R"([{"Page": 7, "Text": "first on seven"}, {"Page": 2, "Text": "on two"},)"
                  R"( {"Page": 7, "Text": "<b>second</b> on seven"}, {"Text": "no page"}])";
    QVERIFY(m_store.addFault(answer));
    QVERIFY(open("long", 40));
    QTRY_VERIFY(m_widget->form()->lineEditSearch->isEnabled());

    Ui::DocumentWidget *ui = m_widget->form();
    ui->lineEditSearch->setText(QStringLiteral("seven"));
    QTest::keyClick(ui->lineEditSearch, Qt::Key_Return);
    // While the request runs, the search line is locked and cancel is offered; both switch back
    // once the answer is in, as checked below.
    QVERIFY(!ui->lineEditSearch->isEnabled());
    QVERIFY(ui->pushButtonCancelSearch->isEnabled());
    QStandardItemModel *results = m_widget->searchResults();
    // One root item holds the whole result, however many pages it covers.
    QTRY_COMPARE(results->rowCount(), 1);
    QTRY_VERIFY(ui->lineEditSearch->isEnabled());
    QVERIFY(!ui->pushButtonCancelSearch->isEnabled());

    QStandardItem *root = results->item(0);
    QCOMPARE(root->text(), QStringLiteral("Search result"));
    QCOMPARE(root->rowCount(), 2);
    QCOMPARE(root->child(0)->text(), QStringLiteral("2"));
    QCOMPARE(root->child(1)->text(), QStringLiteral("7"));
    QStandardItem *seven = root->child(1);
    QCOMPARE(seven->rowCount(), 2);
    QCOMPARE(seven->child(0)->text(), QStringLiteral("first on seven"));
    // The excerpt text is kept exactly as sent, markup included.
    QCOMPARE(seven->child(1)->text(), QStringLiteral("<b>second</b> on seven"));

    // The root goes nowhere; a page or an excerpt goes to its page.
    QTreeView *tree = ui->treeViewSearchResult;
    // Selecting the root leaves the navigator on page 1, where the document opened; selecting an
    // excerpt goes to its parent page.
    tree->setCurrentIndex(root->index());
    QCOMPARE(m_widget->navigator()->current(), 1);
    tree->setCurrentIndex(seven->child(1)->index());
    QCOMPARE(m_widget->navigator()->current(), 7);
    tree->setCurrentIndex(root->child(0)->index());
    QCOMPARE(m_widget->navigator()->current(), 2);

    // Return in an empty line keeps the results and asks nothing.
    const int searches = m_store.requests(QStringLiteral("/documents/long/search")).size();
    ui->lineEditSearch->clear();
    QTest::keyClick(ui->lineEditSearch, Qt::Key_Return);
    QCOMPARE(results->rowCount(), 1);
    QCOMPARE(results->item(0)->rowCount(), 2);
    QCOMPARE(m_store.requests(QStringLiteral("/documents/long/search")).size(), searches);
}

// The delay fault holds back the answer of the document-wide search, so cancel stays enabled while
// page hits come from the separate per-page search path.
void TestDocumentSearch::highlightsFollowPagesUntilCancelled()
{
    // A slow search keeps the cancel button available.
    QVERIFY(m_store.addFault(StoreFault::delay(QStringLiteral("/documents/portrait/search"), 20000, 1)));
    QVERIFY(open("portrait", 3));
    QVERIFY(waitForDisplay(1));
    Ui::DocumentWidget *ui = m_widget->form();
    ui->lineEditSearch->setText(QStringLiteral("fox"));
    QTest::mouseClick(ui->pushButtonSearch, Qt::LeftButton);
    QTRY_COMPARE(highlightCount(), 1);

    // Another page gets its own hits.
    m_widget->navigator()->setCurrent(3);
    // Going to page 3 sends exactly one search for that page, and its hits replace those of page
    // 1.
    QTRY_COMPARE(m_store.requests(QStringLiteral("/documents/portrait/page/3/search")).size(), 1);
    QTRY_COMPARE(highlightCount(), 1);

    QVERIFY(ui->pushButtonCancelSearch->isEnabled());
    QTest::mouseClick(ui->pushButtonCancelSearch, Qt::LeftButton);
    // Cancelling removes the highlights at once, without waiting for any reply.
    QCOMPARE(highlightCount(), 0);
    QVERIFY(!ui->pushButtonCancelSearch->isEnabled());
    // The aborted search ends as an error item and gives the controls back.
    QTRY_VERIFY(ui->lineEditSearch->isEnabled());
    QCOMPARE(m_widget->searchResults()->rowCount(), 1);
    QVERIFY(m_widget->searchResults()->item(0)->text().startsWith(
        QStringLiteral("Error searching text. Server replied: ")));

    // After cancelling, page changes ask for no hits. The page comes back from memory without a
    // request; its display statistics, sent once it is shown, after a hit request would be, is the
    // barrier.
    QVERIFY(m_store.clearRequestLog());
    QSignalSpy displayed(m_widget, &DocumentWidget::pageDisplayed);
    m_widget->navigator()->setCurrent(1);
    QTRY_VERIFY(displayed.contains(QVariantList{1}));
    QTRY_VERIFY(
        !m_store.requests(QStringLiteral("/documents/portrait/page/1/display/statistics"), "POST").isEmpty());
    // The pattern matches the search path of every page, so no page asked for hits after
    // cancelling.
    QCOMPARE(m_store.requests(QStringLiteral("/documents/portrait/page/\\d+/search")).size(), 0);
    QCOMPARE(highlightCount(), 0);
}

// A 500 reply gives a single root item made of the fixed prefix and the reply's reason phrase,
// with no page children.
void TestDocumentSearch::errorAnswerShownAsText()
{
    StoreFault failure = StoreFault::status(QStringLiteral("/documents/portrait/search"), 500);
    QVERIFY(m_store.addFault(failure));
    QVERIFY(open("portrait", 3));
    Ui::DocumentWidget *ui = m_widget->form();
    QTRY_VERIFY(ui->lineEditSearch->isEnabled());
    ui->lineEditSearch->setText(QStringLiteral("fox"));
    m_widget->form()->pushButtonSearch->click();
    QTRY_COMPARE(m_widget->searchResults()->rowCount(), 1);
    QTRY_VERIFY(ui->lineEditSearch->isEnabled());
    QCOMPARE(m_widget->searchResults()->item(0)->text(),
             QStringLiteral("Error searching text. Server replied: Internal Server Error"));
    QCOMPARE(m_widget->searchResults()->item(0)->rowCount(), 0);
}

void TestDocumentSearch::hitLandsOnItsWord_data()
{
    // Runs the hit test at 100 % and at 200 %, so the box must follow the scale of the picture.
    QTest::addColumn<double>("zoom");
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("200 %") << 2.0;
}

void TestDocumentSearch::hitLandsOnItsWord()
{
    QFETCH(double, zoom);
    QVERIFY(open("portrait", 3));
    QVERIFY(waitForDisplay(1));
    // Only a changed scale draws page 1 again; at 1.0 there is no second display to wait for.
    if (!qFuzzyCompare(zoom, 1.0)) {
        m_widget->scaler()->setValue(zoom, false);
        QVERIFY(waitForDisplay(1));
    }
    Ui::DocumentWidget *ui = m_widget->form();
    ui->lineEditSearch->setText(QStringLiteral("fox"));
    ui->pushButtonSearch->click();
    QTRY_COMPARE(highlightCount(), 1);
    QVERIFY(m_widget->viewController()->highlightGroup()->isVisible());

    // The box in the pixels of the picture in view.
    QGraphicsPixmapItem *page = m_widget->viewController()->pageItem();
    QGraphicsItem *box = m_widget->viewController()->highlightGroup()->childItems().first();
    // Maps the box from scene coordinates into the page item, whose coordinates are the pixels of
    // the picture; toAlignedRect rounds outward to whole pixels.
    const QRect hit = page->mapRectFromScene(box->sceneBoundingRect()).toAlignedRect();
    const QImage picture = shownImage();
    QVERIFY(picture.rect().contains(hit));
    // Counts pixels whose gray level is below 128 inside the area, clipped to the picture so that
    // areas partly outside it can be probed.
    auto ink = [&picture](const QRect &area) {
        int dark = 0;
        const QRect inside = area.intersected(picture.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x)
                dark += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
        }
        return dark;
    };
    // The halves split odd widths unevenly: for w = 41 the left half is 20 px and the right one 21
    // px, so together they cover the box.
    const int w = hit.width();
    const int h = hit.height();
    // The word fills the box from its left to its right half; nothing is drawn right after it nor
    // in the blank line above it.
    QVERIFY(ink(QRect(hit.left(), hit.top(), w / 2, h)) > 0);
    QVERIFY(ink(QRect(hit.left() + w / 2, hit.top(), w - w / 2, h)) > 0);
    // Starting at right + 2 leaves a one-pixel gap after the box; the area above ends two pixels
    // over the box's top.
    QCOMPARE(ink(QRect(hit.right() + 2, hit.top(), w, h)), 0);
    QCOMPARE(ink(QRect(hit.left(), hit.top() - h - 2, w, h)), 0);
}

QTEST_MAIN(TestDocumentSearch)
#include "tst_documentsearch.moc"
