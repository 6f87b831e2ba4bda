/*
 * Checks which page a navigator moves to and the exact signals it emits, in emission order, for
 * moves, typed page numbers, a changed page count and a refresh. A recorder turns each emission
 * into one text such as "first:0", "changed:2" or "left:10", and each test compares the whole log.
 * The table rows pin the order: flag changes come before the three change signals, a move that
 * stays on the current page emits only leftUnchanged, and refresh re-announces every value.
 */
#include "viewer/navigator.h"

#include <QStringList>
#include <QtTest>

// Records every signal of a navigator as one text per emission, in order.
class NavigatorRecorder : public QObject
{
public:
    // Each signal is written as a tagged text: the bool flags become 0 or 1, the three overloads
    // of changed become "changed", "changed:N" and "text:N", and leftUnchanged and maxChanged
    // carry their text.
    explicit NavigatorRecorder(Navigator *n)
    {
        connect(n, &Navigator::isFirstChanged, this,
                [this](bool b) { log << QStringLiteral("first:%1").arg(b); });
        connect(n, &Navigator::isLastChanged, this,
                [this](bool b) { log << QStringLiteral("last:%1").arg(b); });
        connect(n, QOverload<>::of(&Navigator::changed), this, [this] { log << QStringLiteral("changed"); });
        connect(n, QOverload<int>::of(&Navigator::changed), this,
                [this](int c) { log << QStringLiteral("changed:%1").arg(c); });
        connect(n, QOverload<QString>::of(&Navigator::changed), this,
                [this](const QString &c) { log << QStringLiteral("text:") + c; });
        connect(n, &Navigator::leftUnchanged, this,
                [this](const QString &c) { log << QStringLiteral("left:") + c; });
        connect(n, &Navigator::maxChanged, this,
                [this](const QString &m) { log << QStringLiteral("max:") + m; });
    }
    QStringList log;
};

class TestNavigator : public QObject
{
    Q_OBJECT

private slots:
    void moves_data();
    void moves();
    void setMaxDoesNotClamp();
    void refreshAnnouncesEverything_data();
    void refreshAnnouncesEverything();
};

void TestNavigator::moves_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("expectedCurrent");
    QTest::addColumn<QStringList>("expectedSignals");

    QTest::newRow("next at the last page stays") << 10 << 10 << "next" << 10 << QStringList{"left:10"};
    QTest::newRow("prev at the first page stays") << 1 << 10 << "prev" << 1 << QStringList{"left:1"};
    // Leaving page 1 clears the first flag before the page change is announced; the last flag does
    // not change, so nothing is logged for it.
    QTest::newRow("next from the first page")
        << 1 << 10 << "next" << 2 << QStringList{"first:0", "changed", "changed:2", "text:2"};
    QTest::newRow("next onto the last page")
        << 9 << 10 << "next" << 10 << QStringList{"last:1", "changed", "changed:10", "text:10"};
    QTest::newRow("last from the first page")
        << 1 << 10 << "last" << 10 << QStringList{"first:0", "last:1", "changed", "changed:10", "text:10"};
    // Both flags flip, the last flag cleared before the first flag is set, and only then come the
    // three change signals.
    QTest::newRow("first from the last page")
        << 10 << 10 << "first" << 1 << QStringList{"last:0", "first:1", "changed", "changed:1", "text:1"};
    // Typed "0" is below the range and moves to page 1 from page 5, which sets the first flag.
    QTest::newRow("text 0 clamps to the first page")
        << 5 << 10 << "set:0" << 1 << QStringList{"first:1", "changed", "changed:1", "text:1"};
    QTest::newRow("text beyond the end clamps to the last page")
        << 5 << 10 << "set:99" << 10 << QStringList{"last:1", "changed", "changed:10", "text:10"};
    // Text that is not a number, and negative text, leave the page alone and emit nothing, not
    // even leftUnchanged.
    QTest::newRow("text that is no number changes nothing") << 5 << 10 << "set:abc" << 5 << QStringList{};
    QTest::newRow("negative text changes nothing") << 5 << 10 << "set:-3" << 5 << QStringList{};
    QTest::newRow("one-page document") << 1 << 1 << "next" << 1 << QStringList{"left:1"};
    // Without a known page count (max -1) the upper bound wins first, then the lower bound.
    QTest::newRow("unknown page count holds page 1") << 1 << -1 << "next" << 1 << QStringList{"left:1"};
    QTest::newRow("not yet shown page 0 moves to page 1")
        << 0 << 10 << "set:1" << 1 << QStringList{"first:1", "changed", "changed:1", "text:1"};
}

void TestNavigator::moves()
{
    QFETCH(int, current);
    QFETCH(int, max);
    QFETCH(QString, call);
    QFETCH(int, expectedCurrent);
    QFETCH(QStringList, expectedSignals);

    Navigator navigator(nullptr, current, max);
    NavigatorRecorder recorder(&navigator);
    // The call text chooses the move; any other text is "set:" followed by what is typed, and
    // mid(4) strips the prefix.
    if (call == QLatin1String("next"))
        navigator.moveNext();
    else if (call == QLatin1String("prev"))
        navigator.movePrev();
    else if (call == QLatin1String("first"))
        navigator.moveFirst();
    else if (call == QLatin1String("last"))
        navigator.moveLast();
    else
        navigator.setCurrent(call.mid(4));

    QCOMPARE(navigator.current(), expectedCurrent);
    QCOMPARE(recorder.log, expectedSignals);
}

// setMax moves no page: the same max emits nothing, and max 5 with the current page 8 emits max:5
// and clears the last flag while the page stays at 8.
void TestNavigator::setMaxDoesNotClamp()
{
    Navigator navigator(nullptr, 8, 10);
    NavigatorRecorder recorder(&navigator);
    navigator.setMax(10);
    QVERIFY(recorder.log.isEmpty());

    navigator.setMax(5);
    QCOMPARE(navigator.current(), 8);
    QCOMPARE(recorder.log, (QStringList{"max:5", "last:0"}));

    recorder.log.clear();
    navigator.setMax(8);
    // With the current page equal to the new max of 8, the last flag is set again.
    QCOMPARE(recorder.log, (QStringList{"max:8", "last:1"}));
}

void TestNavigator::refreshAnnouncesEverything_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("expectedCurrent");
    QTest::addColumn<QStringList>("expectedSignals");

    // Refresh emits each flag and the max, then all three change signals, even though page 3 of 10
    // does not move.
    QTest::newRow("middle page") << 3 << 10 << 3 << QStringList{"first:0", "max:10",    "last:0",
                                                                "changed", "changed:3", "text:3"};
    // Page 12 is clamped to 10, which emits last:1 before the refresh sequence repeats it.
    QTest::newRow("page beyond the count is clamped")
        << 12 << 10 << 10
        << QStringList{"first:0", "last:1", "max:10", "last:1", "changed", "changed:10", "text:10"};
    // The single page re-announces both flags twice, first cleared and then set, before the max
    // and the change signals.
    QTest::newRow("single page") << 1 << 1 << 1
                                 << QStringList{"first:0", "last:0",  "first:1",   "last:1", "max:1",
                                                "last:1",  "changed", "changed:1", "text:1"};
    // Page 4 with an unknown count becomes page 1, and with max -1 the last flag is announced as
    // cleared.
    QTest::newRow("unknown count") << 4 << -1 << 1 << QStringList{"first:0", "first:1",   "max:-1", "last:0",
                                                                  "changed", "changed:1", "text:1"};
}

void TestNavigator::refreshAnnouncesEverything()
{
    QFETCH(int, current);
    QFETCH(int, max);
    QFETCH(int, expectedCurrent);
    QFETCH(QStringList, expectedSignals);

    Navigator navigator(nullptr, current, max);
    NavigatorRecorder recorder(&navigator);
    navigator.refresh();
    QCOMPARE(navigator.current(), expectedCurrent);
    QCOMPARE(recorder.log, expectedSignals);
}

QTEST_GUILESS_MAIN(TestNavigator)
#include "tst_navigator.moc"
