/*
 * Checks PageRange::parse and PageRange::format against a table of inputs. parse_data lists each
 * text with the Result and the sorted page list parse must give for a 10-page document. parse runs
 * one row per call and also proves the output list is replaced, not appended to.
 * formatIsTheInverse checks that format collapses pages into runs and that parse reads its output
 * back unchanged.
 */
#include "pagerange.h"

#include <QtTest>

// Lets the Result enum be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(PageRange::Result)

class TestPageRange : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void formatIsTheInverse();
};

void TestPageRange::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<PageRange::Result>("result");
    QTest::addColumn<QList<int>>("pages");
    using R = PageRange::Result;
    // Each row gives the text, the expected Result and the pages parse must leave in the list;
    // failing rows expect an empty list.
    QTest::newRow("single") << "5" << R::Ok << QList<int>{5};
    QTest::newRow("runs") << "1-3,5,7-8" << R::Ok << QList<int>{1, 2, 3, 5, 7, 8};
    // The output is sorted and has no duplicates: page 2 lies inside 1-3 and is listed only once.
    QTest::newRow("unsorted, overlapping") << "7-8,1-3,2" << R::Ok << QList<int>{1, 2, 3, 7, 8};
    // Page 10 is the last valid page, because parse is called with a page count of 10.
    QTest::newRow("last page") << "10" << R::Ok << QList<int>{10};
    QTest::newRow("empty") << "" << R::Malformed << QList<int>{};
    QTest::newRow("empty run") << "1,,2" << R::Malformed << QList<int>{};
    QTest::newRow("trailing comma") << "1," << R::Malformed << QList<int>{};
    QTest::newRow("open run") << "1-" << R::Malformed << QList<int>{};
    QTest::newRow("double dash") << "1--2" << R::Malformed << QList<int>{};
    QTest::newRow("reversed") << "3-1" << R::Malformed << QList<int>{};
    QTest::newRow("page zero") << "0-2" << R::Malformed << QList<int>{};
    QTest::newRow("negative") << "-2" << R::Malformed << QList<int>{};
    QTest::newRow("space") << "1, 2" << R::Malformed << QList<int>{};
    QTest::newRow("letters") << "a" << R::Malformed << QList<int>{};
    QTest::newRow("overflow") << "99999999999999" << R::Malformed << QList<int>{};
    // Page 11 is past the 10-page document, so no partial list {9, 10} is returned.
    QTest::newRow("beyond the document") << "9-11" << R::OutOfRange << QList<int>{};
    // A malformed run anywhere wins over a page that is only out of range.
    QTest::newRow("out of range, then malformed") << "11,x" << R::Malformed << QList<int>{};
    // A huge range is refused without expanding it.
    QTest::newRow("huge range") << "1-999999999" << R::OutOfRange << QList<int>{};
}

void TestPageRange::parse()
{
    QFETCH(QString, text);
    QFETCH(PageRange::Result, result);
    QFETCH(QList<int>, pages);
    // The list starts with a stray 42, so every row, failing ones included, proves parse clears
    // the list before filling it.
    QList<int> parsed{42};
    QCOMPARE(PageRange::parse(text, 10, &parsed), result);
    QCOMPARE(parsed, pages);
}

void TestPageRange::formatIsTheInverse()
{
    // Input order does not matter: {7,1,2,3,5,8} is sorted and consecutive numbers become runs,
    // giving "1-3,5,7-8".
    QCOMPARE(PageRange::format({7, 1, 2, 3, 5, 8}), QStringLiteral("1-3,5,7-8"));
    QCOMPARE(PageRange::format({}), QString());
    QList<int> pages;
    // Following the rule shown above, the text here would be "2,4,9-11". The page count of 20
    // keeps 11 in range, so the round trip must give back the sorted list.
    QCOMPARE(PageRange::parse(PageRange::format({4, 9, 10, 11, 2}), 20, &pages), PageRange::Result::Ok);
    QCOMPARE(pages, (QList<int>{2, 4, 9, 10, 11}));
}

// No QApplication is needed, since nothing here uses events or widgets.
QTEST_APPLESS_MAIN(TestPageRange)
#include "tst_pagerange.moc"
