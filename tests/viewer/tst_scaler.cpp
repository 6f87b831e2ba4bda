/*
 * Tests the Scaler's zoom value: clamping and truncating set values, stepping through the base
 * scales, which signals fire and when, and how its fit, free-value and base-scale actions follow
 * the value. Each slot builds its own Scaler, so no state carries between tests. Data-driven slots
 * pair a _data table with a body that fetches each row.
 */
#include "viewer/scaler.h"

#include <QAction>
#include <QActionGroup>
#include <QStringListModel>
#include <QtTest>

class TestScaler : public QObject
{
    Q_OBJECT

private slots:
    void baseScaleTexts();
    void setValue_data();
    void setValue();
    void steps_data();
    void steps();
    void stepLimitsEmitNothing();
    void sameValueIsQuiet();
    void enabledSignals();
    void freeValueAndFitActions();
    void baseScaleActions();
};

void TestScaler::baseScaleTexts()
{
    Scaler scaler;
    QCOMPARE(scaler.baseScaleTexts()->stringList(),
             (QStringList{"50%", "75%", "100%", "125%", "150%", "200%", "250%", "300%"}));
    // A scaler that has never been set reports -1.
    QCOMPARE(scaler.value(), -1.0);
}

void TestScaler::setValue_data()
{
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    // Any value at or below zero becomes the 0.0001 floor, which reads as "0.01%".
    QTest::newRow("zero is raised to the minimum") << 0.0 << 0.0001 << "0.01%";
    QTest::newRow("negative is raised to the minimum") << -2.0 << 0.0001 << "0.01%";
    // 1.23456 is cut to 1.2345, not rounded to 1.2346. The text drops trailing zeros, so 1.125
    // reads "112.5%".
    QTest::newRow("rounded down to four decimals") << 1.23456 << 1.2345 << "123.45%";
    QTest::newRow("half-way value") << 1.125 << 1.125 << "112.5%";
    // 0.29 has no exact binary form, so this row checks that cutting to four decimals does not
    // leave 0.2899.
    QTest::newRow("typed 29 percent stays 29 percent") << 0.29 << 0.29 << "29%";
    QTest::newRow("fit value") << 795.0 / 600.0 << 1.325 << "132.5%";
    QTest::newRow("beyond the base scales") << 5.0 << 5.0 << "500%";
}

void TestScaler::setValue()
{
    QFETCH(double, input);
    QFETCH(double, value);
    QFETCH(QString, text);

    Scaler scaler;
    // scaleChanged is overloaded for qreal and QString, so each spy has to pick its overload
    // through QOverload.
    QSignalSpy values(&scaler, QOverload<qreal>::of(&Scaler::scaleChanged));
    QSignalSpy texts(&scaler, QOverload<QString>::of(&Scaler::scaleChanged));
    scaler.setValue(input);
    QVERIFY(qAbs(scaler.value() - value) < 1e-12);
    QCOMPARE(values.count(), 1);
    QCOMPARE(texts.count(), 1);
    QCOMPARE(texts.first().first().toString(), text);

    // The same value again: only the text is announced.
    scaler.setValue(input);
    // Repeating a value leaves the numeric signal silent but sends the text signal again.
    QCOMPARE(values.count(), 1);
    QCOMPARE(texts.count(), 2);
}

void TestScaler::steps_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QList<double>>("expected");

    // From 100% each step is 0.125 up to 150%, then 0.25 up to 300%. At either end the last value
    // repeats, because stepping past a limit leaves the value unchanged.
    QTest::newRow("up from 100%") << 1.0 << true
                                  << QList<double>{1.125, 1.25, 1.375, 1.5, 1.75, 2, 2.25, 2.5, 2.75, 3, 3};
    QTest::newRow("down from 100%") << 1.0 << false << QList<double>{0.875, 0.75, 0.625, 0.5, 0.5};
    // Below the smallest base scale, an upward step lands on 50%. From 5.0, a downward step lands
    // on 300%.
    QTest::newRow("up from below the smallest goes straight to it")
        << 0.3 << true << QList<double>{0.5, 0.625};
    QTest::newRow("down from above the largest goes to it") << 5.0 << false << QList<double>{3, 2.75};
    // A value between base scales steps to the nearest base scale in that direction: 1.2 goes up
    // to 1.25, and 1.1 goes down to 1.0.
    QTest::newRow("up from between two scales, past the middle") << 1.2 << true << QList<double>{1.25, 1.375};
    QTest::newRow("down from between two scales, past the middle")
        << 1.1 << false << QList<double>{1.0, 0.875};
    QTest::newRow("down from below the smallest stays") << 0.3 << false << QList<double>{0.3};
}

void TestScaler::steps()
{
    QFETCH(double, start);
    QFETCH(bool, up);
    QFETCH(QList<double>, expected);

    Scaler scaler;
    // The start value is passed as a fit result, so that rows such as 0.3 and 5.0 can begin off
    // the base scales.
    scaler.setValue(start, true);
    for (double value : expected) {
        up ? scaler.increase() : scaler.decrease();
        QCOMPARE(scaler.value(), value);
    }
}

void TestScaler::stepLimitsEmitNothing()
{
    Scaler scaler;
    scaler.setValue(3.0);
    QSignalSpy values(&scaler, QOverload<qreal>::of(&Scaler::scaleChanged));
    QSignalSpy texts(&scaler, QOverload<QString>::of(&Scaler::scaleChanged));
    QSignalSpy increase(&scaler, &Scaler::increaseEnabledChanged);
    scaler.increase();
    QCOMPARE(scaler.value(), 3.0);
    // At the 300% limit, increase() changes nothing and emits nothing, not even
    // increaseEnabledChanged.
    QCOMPARE(values.count() + texts.count() + increase.count(), 0);

    scaler.setValue(0.5);
    values.clear();
    texts.clear();
    scaler.decrease();
    QCOMPARE(values.count() + texts.count(), 0);
}

void TestScaler::sameValueIsQuiet()
{
    // A fit that lands on the scale in force renders nothing again through the scaler: whoever
    // refits asks for the rendering itself.
    Scaler scaler;
    scaler.setValue(1.0, true);
    QSignalSpy values(&scaler, QOverload<qreal>::of(&Scaler::scaleChanged));
    scaler.setValue(1.0, true);
    // 1.00001 is cut to 1.0, which equals the value already in force, so no numeric signal is
    // sent.
    scaler.setValue(1.00001, true);
    QCOMPARE(values.count(), 0);
    scaler.setValue(2.0, true);
    QCOMPARE(values.count(), 1);
}

void TestScaler::enabledSignals()
{
    Scaler scaler;
    QSignalSpy increase(&scaler, &Scaler::increaseEnabledChanged);
    QSignalSpy decrease(&scaler, &Scaler::decreaseEnabledChanged);

    scaler.setValue(3.0);
    // takeLast reads the newest emission. At 300% stepping up is disabled.
    QCOMPARE(increase.takeLast().first().toBool(), false);
    QCOMPARE(decrease.takeLast().first().toBool(), true);
    scaler.setValue(0.5);
    QCOMPARE(increase.takeLast().first().toBool(), true);
    QCOMPARE(decrease.takeLast().first().toBool(), false);
    // At 0.4, below 50%, decrease stays disabled. At 2.9999, just under 300%, increase is enabled
    // again.
    scaler.setValue(0.4);
    QCOMPARE(decrease.takeLast().first().toBool(), false);
    scaler.setValue(2.9999);
    QCOMPARE(increase.takeLast().first().toBool(), true);
}

void TestScaler::freeValueAndFitActions()
{
    Scaler scaler;
    QAction fitWidth(nullptr);
    fitWidth.setCheckable(true);
    scaler.fitGroup()->addAction(&fitWidth);
    QSignalSpy triggered(scaler.fitGroup(), &QActionGroup::triggered);

    fitWidth.setChecked(true);
    scaler.setValue(1.5, true); // a fit result keeps the fit action pushed
    QVERIFY(fitWidth.isChecked());
    QVERIFY(!scaler.freeValueAction()->isChecked());
    QCOMPARE(triggered.count(), 0);

    scaler.setValue(1.25, false); // a free value releases it and reports the free-value action
    QVERIFY(!fitWidth.isChecked());
    QVERIFY(scaler.freeValueAction()->isChecked());
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(triggered.first().first().value<QAction *>(), scaler.freeValueAction());

    fitWidth.setChecked(true);
    // A step up is a free value too, so it releases the pushed fit action and moves 1.25 to 1.375.
    scaler.increase();
    QVERIFY(!fitWidth.isChecked());
    QCOMPARE(scaler.value(), 1.375);
}

void TestScaler::baseScaleActions()
{
    Scaler scaler;
    const QList<QAction *> actions = scaler.baseScaleGroup()->actions();
    // There is one action per base scale text, and all start disabled until
    // setBaseScalesActionsEnabled(true).
    QCOMPARE(actions.size(), 8);
    for (QAction *action : actions)
        QVERIFY(!action->isEnabled());
    scaler.setBaseScalesActionsEnabled(true);
    for (QAction *action : actions)
        QVERIFY(action->isEnabled());

    // Index 5 is "200%". Index 8 is past the eight scales, so the value is unchanged. Index 1 is
    // "75%".
    actions.at(5)->trigger();
    QCOMPARE(scaler.value(), 2.0);
    scaler.activateBaseScale(8); // outside the list
    QCOMPARE(scaler.value(), 2.0);
    scaler.activateBaseScale(1);
    QCOMPARE(scaler.value(), 0.75);
}

QTEST_MAIN(TestScaler)
#include "tst_scaler.moc"
