// The registries of mark sets: one set per document URL, shared by its users, of the registry's kind.
#include "document/marks/distanceditems.h"
#include "document/marks/favoritesclientapi.h"

#include <QPointer>
#include <QtTest>

class TestMarkRegistry : public QObject
{
    Q_OBJECT

private slots:
    void oneSetPerUrlWhileUsed();
    void eachRegistryMakesItsKind();
    void setsStillHeldGoWithTheRegistry();
};

namespace {

const QUrl Store(QStringLiteral("https://store.example/"));
const QUrl First(QStringLiteral("https://store.example/documents/first"));
const QUrl Second(QStringLiteral("https://store.example/documents/second"));

} // namespace

// acquire hands out one set per URL and counts each call as a user. release counts one user down,
// and the test expects the set to be deleted when the count reaches zero, which the QPointer shows
// by turning null.
void TestMarkRegistry::oneSetPerUrlWhileUsed()
{
    FavoritesClientAPI registry;
    QPointer<MarkSet> set = registry.acquire(First, nullptr, Store);
    QCOMPARE(registry.acquire(First, nullptr, Store), set.data());
    QCOMPARE(set->users, 2);
    QVERIFY(registry.acquire(Second, nullptr, Store) != set);
    QCOMPARE(registry.find(First), set.data());

    registry.release(First);
    QVERIFY(set);
    registry.release(First);
    // The second release drops the last user, so the set is gone and find no longer knows the URL.
    QVERIFY(!set);
    QVERIFY(!registry.find(First));
    // A URL nobody holds is released without effect; the next user gets a new set.
    registry.release(First);
    QVERIFY(registry.acquire(First, nullptr, Store));
    QCOMPARE(registry.find(First)->users, 1);
}

// Two registries given the same URL each make a distinct set of their own class, and qobject_cast
// checks the kind.
void TestMarkRegistry::eachRegistryMakesItsKind()
{
    FavoritesClientAPI bookmarks;
    DistancedItemsUrlController cart;
    MarkSet *bookmarkSet = bookmarks.acquire(First, nullptr, Store);
    MarkSet *cartSet = cart.acquire(First, nullptr, Store);
    QVERIFY(qobject_cast<DocumentBookmarks *>(bookmarkSet));
    QVERIFY(qobject_cast<DistancedItems *>(cartSet));
    QVERIFY(bookmarkSet != cartSet);
    QCOMPARE(bookmarkSet->url(), First);
}

// The set still has one user when the registry is destroyed, yet the test expects it to be deleted
// along with the registry.
void TestMarkRegistry::setsStillHeldGoWithTheRegistry()
{
    auto registry = std::make_unique<DistancedItemsUrlController>();
    QPointer<MarkSet> set = registry->acquire(First, nullptr, Store);
    registry.reset();
    QVERIFY(!set);
}

QTEST_MAIN(TestMarkRegistry)
#include "tst_markregistry.moc"
