/*
 * Tests how MemoryManager::requestResources asks registered users to free memory. It uses a fake
 * manager whose free memory is a plain counter, and fake users that raise that counter and log
 * each freeMemory call as "name:requested". The data rows fix several things: the order in which
 * users are asked (lower priority value first, registration order within one priority), how the
 * amount asked for shrinks by what was already freed, when a first pass ends and a second,
 * full-size pass starts, and what FreeEverything does. Separate tests check that a destroyed user
 * is skipped and that the real manager measures against system memory.
 */
#include "document/service/memorymanager.h"

#include <QPointer>
#include <QtTest>

namespace {

// A manager whose free memory is a counter the users raise when they free something.
class FakeBudgetManager : public MemoryManager
{
public:
    // FreeEverything is never enough here, so such a request cannot end early because of the
    // counter and has to run through every pass.
    bool enoughMemory(quint64 size) const override { return size != FreeEverything && available >= size; }
    quint64 available = 0;
};

// Frees the amounts it was given, one per call (0 when they run out), and logs each call.
class FakeUser : public QObject, public MemoryUser
{
public:
    FakeUser(const QString &name, int priority, QList<unsigned> amounts, FakeBudgetManager *manager,
             QStringList *log)
        : m_name(name), m_priority(priority), m_amounts(amounts), m_manager(manager), m_log(log)
    {
    }

    int priority() override { return m_priority; }

    unsigned freeMemory(unsigned requested) override
    {
        // The call is logged before anything is freed, so each row can compare both the calling
        // order and the amount each user was asked for.
        m_log->append(m_name + QLatin1Char(':') + QString::number(requested));
        const unsigned freed = m_amounts.isEmpty() ? 0 : m_amounts.takeFirst();
        // Raising the shared counter is what lets enoughMemory turn true between two calls.
        m_manager->available += freed;
        return freed;
    }

private:
    QString m_name;
    int m_priority;
    QList<unsigned> m_amounts;
    FakeBudgetManager *m_manager;
    QStringList *m_log;
};

} // namespace

class TestMemoryManager : public QObject
{
    Q_OBJECT

private slots:
    void passes_data();
    void passes();
    void destroyedUserDropsOut();
    void comparesWithAvailableMemory();
};

void TestMemoryManager::passes_data()
{
    QTest::addColumn<unsigned>("size");
    QTest::addColumn<quint64>("available");
    // Users are registered in the order other tab (priority 2), current tab (1), current tab (1).
    QTest::addColumn<QList<unsigned>>("otherTab");
    QTest::addColumn<QList<unsigned>>("current1");
    QTest::addColumn<QList<unsigned>>("current2");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("calls");

    using L = QList<unsigned>;
    // Available memory already covers the size, so no user may be called at all.
    QTest::newRow("enough already") << 100u << quint64(100) << L{50} << L{50} << L{50} << true
                                    << QStringList();
    // cur1 frees 30 of 100, so cur2 is asked for the remaining 70. Its 90 lifts the counter to
    // 120, and the other tab, with its higher priority value, is never asked.
    QTest::newRow("current tab first, remaining shrinks")
        << 100u << quint64(0) << L{} << L{30} << L{90} << true << QStringList{"cur1:100", "cur2:70"};
    // Frees of 30, 20 and 50 add up to exactly 100, so every user is reached in the first pass and
    // the request succeeds.
    QTest::newRow("partial frees walk every user") << 100u << quint64(0) << L{50} << L{30} << L{20} << true
                                                   << QStringList{"cur1:100", "cur2:70", "other:50"};
    // cur1 freeing 0 ends the first pass at once. In the second pass each user is asked for the
    // full 100 again, even after a zero, until other frees it.
    QTest::newRow("zero ends the first pass; second asks for the full size")
        << 100u << quint64(0) << L{100} << L{0, 0} << L{0} << true
        << QStringList{"cur1:100", "cur1:100", "cur2:100", "other:100"};
    QTest::newRow("second pass stops once enough") << 100u << quint64(0) << L{0, 0} << L{0, 100} << L{0, 0}
                                                   << true << QStringList{"cur1:100", "cur1:100"};
    // With nothing freed, the first pass stops at cur1 and the second pass reaches all three users
    // before failing.
    QTest::newRow("nothing to free") << 100u << quint64(0) << L{} << L{} << L{} << false
                                     << QStringList{"cur1:100", "cur1:100", "cur2:100", "other:100"};
    // FreeEverything is never counted as enough, so both passes run to the end and the call
    // reports false.
    QTest::newRow("free everything") << MemoryManager::FreeEverything << quint64(1) << L{} << L{5} << L{}
                                     << false
                                     << QStringList{"cur1:4294967295", "cur2:4294967290", "cur1:4294967295",
                                                    "cur2:4294967295", "other:4294967295"};
}

void TestMemoryManager::passes()
{
    QFETCH(unsigned, size);
    QFETCH(quint64, available);
    QFETCH(QList<unsigned>, otherTab);
    QFETCH(QList<unsigned>, current1);
    QFETCH(QList<unsigned>, current2);
    QFETCH(bool, result);
    QFETCH(QStringList, calls);

    FakeBudgetManager manager;
    manager.available = available;
    QStringList log;
    FakeUser other(QStringLiteral("other"), 2, otherTab, &manager, &log);
    FakeUser cur1(QStringLiteral("cur1"), 1, current1, &manager, &log);
    FakeUser cur2(QStringLiteral("cur2"), 1, current2, &manager, &log);
    // other registers first, yet it is asked last because of its higher priority value.
    manager.registerUser(&other);
    manager.registerUser(&cur1);
    manager.registerUser(&cur2);

    QCOMPARE(manager.requestResources(size), result);
    QCOMPARE(log, calls);
}

void TestMemoryManager::destroyedUserDropsOut()
{
    FakeBudgetManager manager;
    QStringList log;
    FakeUser kept(QStringLiteral("kept"), 2, {}, &manager, &log);
    {
        // gone is destroyed at the end of this block while still registered; the log must show
        // that it was never called.
        FakeUser gone(QStringLiteral("gone"), 1, {}, &manager, &log);
        manager.registerUser(&gone);
    }
    manager.registerUser(&kept);
    QVERIFY(!manager.requestResources(10));
    // kept frees nothing, so it is asked once in each pass and the request fails.
    QCOMPARE(log, (QStringList{"kept:10", "kept:10"}));
}

void TestMemoryManager::comparesWithAvailableMemory()
{
    const qint64 available = MemoryManager::availableMemory();
    QVERIFY(available > 0);
    QVERIFY(MemoryManager::canAllocate(1024));
    // A heap probe of this size would succeed under overcommit; the check must not.
    QVERIFY(!MemoryManager::canAllocate(quint64(available) * 4));
    QVERIFY(!MemoryManager::canAllocate(MemoryManager::FreeEverything));
    MemoryManager manager;
    // With no users, the real manager cannot satisfy FreeEverything, while a 1024-byte request
    // passes on available memory alone.
    QVERIFY(!manager.requestResources(MemoryManager::FreeEverything));
    QVERIFY(manager.requestResources(1024));
}

QTEST_GUILESS_MAIN(TestMemoryManager)
#include "tst_memorymanager.moc"
