// Text search in the document widget against the store emulator: the result tree, going to a page,
// cancelling, and the hit rectangles over the rendered page.
#include "documentwidgetfixture.h"

#include "support/storeemulator.h"
#include "viewer/documentwidget.h"
#include "viewer/graphicsviewprivate.h"
#include "viewer/navigator.h"
#include "viewer/pagedisplay.h"
#include "viewer/scaler.h"
#include "viewer/textsearch.h"

#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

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
    bool waitForDisplay(int page);
    QGraphicsItemGroup *highlights() const { return m_widget->pageDisplay()->view()->highlightGroup(); }
    int highlightCount() const { return highlights()->childItems().size(); }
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

void TestDocumentSearch::resultTreeByPage()
{
    StoreFault answer = StoreFault::status(QStringLiteral("/documents/long/search"), 200);
    answer.contentType = "application/json";
    answer.body = R"([{"Page": 7, "Text": "first on seven"}, {"Page": 2, "Text": "on two"},)"
                  R"( {"Page": 7, "Text": "<b>second</b> on seven"}, {"Text": "no page"}])";
    QVERIFY(m_store.addFault(answer));
    QVERIFY(open("long", 40));
    // The reader's way: the search line, Return, the cancel button while the search runs.
    auto *line = control<QLineEdit>("lineEditSearch");
    auto *cancel = control<QPushButton>("pushButtonCancelSearch");
    QTRY_VERIFY(line->isEnabled());
    line->setText(QStringLiteral("seven"));
    QTest::keyClick(line, Qt::Key_Return);
    QVERIFY(!line->isEnabled());
    QVERIFY(cancel->isEnabled());
    QStandardItemModel *results = m_widget->textSearch()->results();
    QTRY_COMPARE(results->rowCount(), 1);
    QTRY_VERIFY(line->isEnabled());
    QVERIFY(!cancel->isEnabled());

    QStandardItem *root = results->item(0);
    QCOMPARE(root->text(), QStringLiteral("Search result"));
    QCOMPARE(root->rowCount(), 2);
    QCOMPARE(root->child(0)->text(), QStringLiteral("2"));
    QCOMPARE(root->child(1)->text(), QStringLiteral("7"));
    QStandardItem *seven = root->child(1);
    QCOMPARE(seven->rowCount(), 2);
    QCOMPARE(seven->child(0)->text(), QStringLiteral("first on seven"));
    QCOMPARE(seven->child(1)->text(), QStringLiteral("<b>second</b> on seven"));

    // The root goes nowhere; a page or an excerpt goes to its page (the tree's current row).
    auto *tree = control<QTreeView>("treeViewSearchResult");
    tree->setCurrentIndex(root->index());
    QCOMPARE(m_widget->navigator()->current(), 1);
    tree->setCurrentIndex(seven->child(1)->index());
    QCOMPARE(m_widget->navigator()->current(), 7);
    m_widget->textSearch()->goToResult(root->child(0)->index());
    QCOMPARE(m_widget->navigator()->current(), 2);

    // Return in an empty line keeps the results and asks nothing.
    const int searches = m_store.requests(QStringLiteral("/documents/long/search")).size();
    line->clear();
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(results->rowCount(), 1);
    QCOMPARE(results->item(0)->rowCount(), 2);
    QCOMPARE(m_store.requests(QStringLiteral("/documents/long/search")).size(), searches);
}

void TestDocumentSearch::highlightsFollowPagesUntilCancelled()
{
    // A slow search keeps the cancel button available.
    QVERIFY(m_store.addFault(StoreFault::delay(QStringLiteral("/documents/portrait/search"), 20000, 1)));
    QVERIFY(open("portrait", 3));
    QVERIFY(waitForDisplay(1));
    TextSearch *search = m_widget->textSearch();
    QSignalSpy busy(search, &TextSearch::busyChanged);
    search->search(QStringLiteral("fox"));
    QCOMPARE(busy.size(), 1);
    QCOMPARE(busy.first().first().toBool(), true);
    QTRY_COMPARE(highlightCount(), 1);

    // Another page gets its own hits.
    m_widget->navigator()->setCurrent(3);
    QTRY_COMPARE(m_store.requests(QStringLiteral("/documents/portrait/page/3/search")).size(), 1);
    QTRY_COMPARE(highlightCount(), 1);

    QVERIFY(search->isRunning());
    search->cancel();
    QCOMPARE(highlightCount(), 0);
    QVERIFY(search->text().isEmpty());
    // The aborted search ends as an error item and gives the controls back.
    QTRY_COMPARE(busy.size(), 2);
    QCOMPARE(busy.last().first().toBool(), false);
    QCOMPARE(search->results()->rowCount(), 1);
    QVERIFY(search->results()->item(0)->text().startsWith(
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
    QCOMPARE(m_store.requests(QStringLiteral("/documents/portrait/page/\\d+/search")).size(), 0);
    QCOMPARE(highlightCount(), 0);
}

void TestDocumentSearch::errorAnswerShownAsText()
{
    StoreFault failure = StoreFault::status(QStringLiteral("/documents/portrait/search"), 500);
    QVERIFY(m_store.addFault(failure));
    QVERIFY(open("portrait", 3));
    TextSearch *search = m_widget->textSearch();
    QSignalSpy busy(search, &TextSearch::busyChanged);
    search->search(QStringLiteral("fox"));
    QTRY_COMPARE(busy.size(), 2);
    QCOMPARE(search->results()->rowCount(), 1);
    QCOMPARE(search->results()->item(0)->text(),
             QStringLiteral("Error searching text. Server replied: Internal Server Error"));
    QCOMPARE(search->results()->item(0)->rowCount(), 0);
}

void TestDocumentSearch::hitLandsOnItsWord_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("turned");
    QTest::newRow("100 %") << 1.0 << false;
    QTest::newRow("200 %") << 2.0 << false;
    // The hits turn with the page.
    QTest::newRow("turned right") << 1.0 << true;
}

void TestDocumentSearch::hitLandsOnItsWord()
{
    QFETCH(double, zoom);
    QFETCH(bool, turned);
    QVERIFY(open("portrait", 3));
    QVERIFY(waitForDisplay(1));
    if (!qFuzzyCompare(zoom, 1.0)) {
        m_widget->scaler()->setValue(zoom, false);
        QVERIFY(waitForDisplay(1));
    }
    if (turned) {
        m_widget->action(QStringLiteral("actionRotateRight"))->trigger();
        QTRY_COMPARE(m_widget->pageDisplay()->view()->pageGroup()->rotation(), 90.0);
    }
    m_widget->textSearch()->search(QStringLiteral("fox"));
    QTRY_COMPARE(highlightCount(), 1);
    QVERIFY(highlights()->isVisible());

    // The box in the pixels of the picture in view.
    QGraphicsPixmapItem *page = m_widget->pageDisplay()->view()->pageItem();
    QGraphicsItem *box = highlights()->childItems().first();
    const QRect hit = page->mapRectFromScene(box->sceneBoundingRect()).toAlignedRect();
    const QImage picture = shownImage();
    QVERIFY(picture.rect().contains(hit));
    auto ink = [&picture](const QRect &area) {
        int dark = 0;
        const QRect inside = area.intersected(picture.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x)
                dark += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
        }
        return dark;
    };
    const int w = hit.width();
    const int h = hit.height();
    // The word fills the box from its left to its right half; nothing is drawn right after it nor
    // in the blank line above it.
    QVERIFY(ink(QRect(hit.left(), hit.top(), w / 2, h)) > 0);
    QVERIFY(ink(QRect(hit.left() + w / 2, hit.top(), w - w / 2, h)) > 0);
    QCOMPARE(ink(QRect(hit.right() + 2, hit.top(), w, h)), 0);
    QCOMPARE(ink(QRect(hit.left(), hit.top() - h - 2, w, h)), 0);
}

QTEST_MAIN(TestDocumentSearch)
#include "tst_documentsearch.moc"
