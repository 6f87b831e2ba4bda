// The requests of the store's bookmark and cart resources, and the readers of their lists.
#include "document/marks/markrequests.h"

#include <QUrlQuery>
#include <QtTest>

class TestMarkRequests : public QObject
{
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void lists_data();
    void lists();
};

namespace {

const QUrl Store(QStringLiteral("https://store.example/"));
// The document URL holds a space and a query with "&" and "=", so every row shows how these
// characters are escaped.
const QUrl Document(QStringLiteral("https://store.example/documents/a%20b?x=1&y=2"));

} // namespace

// kind picks the builder in requests(): 0 list, 1 add with a comment, 2 add with a null comment, 3
// remove, 4 cart add, 5 cart remove. An empty contentType means the request has no form body.
void TestMarkRequests::requests_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("post");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");

    const QByteArray form = "application/x-www-form-urlencoded";
    // The list is a GET with documentUrl fully percent-encoded in the query: ":", "/", "?", "="
    // and "&" are escaped, and the space stays "%20".
    QTest::newRow("bookmark list")
        << 0 << false
        << "https://store.example/bookmarks/list?documentUrl=https%3A%2F%2Fstore.example"
           "%2Fdocuments%2Fa%20b%3Fx%3D1%26y%3D2"
        << QByteArray() << QByteArray();
    // "a+b & c=d" becomes "a%2Bb%20%26%20c%3Dd", so the store's form decoder can neither read "+"
    // as a space nor split the value at "&" or "=".
    QTest::newRow("bookmark add, comment with + & =")
        << 1 << true << "https://store.example/bookmarks/add"
        << QByteArray(
               "documentUrl=https%3A%2F%2Fstore.example%2Fdocuments%2Fa%20b%3Fx%3D1%26y%3D2&pageNumber=7"
               "&comment=a%2Bb%20%26%20c%3Dd")
        << form;
    // A null comment leaves the comment field out of the body altogether.
    QTest::newRow("bookmark add, null comment")
        << 2 << true << "https://store.example/bookmarks/add"
        << QByteArray(
               "documentUrl=https%3A%2F%2Fstore.example%2Fdocuments%2Fa%20b%3Fx%3D1%26y%3D2&pageNumber=7")
        << form;
    QTest::newRow("bookmark remove")
        << 3 << true << "https://store.example/bookmarks/delete"
        << QByteArray(
               "documentUrl=https%3A%2F%2Fstore.example%2Fdocuments%2Fa%20b%3Fx%3D1%26y%3D2&pageNumber=7")
        << form;
    // Bookmarks name the document by its URL as text; the cart by its encoded form, in which only
    // what would end the value is escaped.
    QTest::newRow("cart add")
        << 4 << true
        << "https://store.example/cart/add?url=https://store.example/documents/a%20b?x%3D1%26y%3D2"
           "&pageNumbers=1-3,5"
        << QByteArray() << QByteArray();
    // Cart removal uses the cart/item/delete path and names the document documentUrl instead of
    // url. The pages {5, 1, 3, 2} become "1-3,5", sorted with consecutive pages joined.
    QTest::newRow("cart remove")
        << 5 << true
        << "https://store.example/cart/item/delete?documentUrl=https://store.example/documents/"
           "a%20b?x%3D1%26y%3D2&pageNumbers=1-3,5"
        << QByteArray() << QByteArray();
}

void TestMarkRequests::requests()
{
    QFETCH(int, kind);
    QFETCH(bool, post);
    QFETCH(QString, url);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    // The pages are unsorted on purpose, to show that the cart builders sort them and join their
    // runs.
    const QList<int> pages{5, 1, 3, 2};
    MarkRequests::Request request;
    switch (kind) {
    case 0:
        request = MarkRequests::bookmarkList(Store, Document);
        break;
    case 1:
        request = MarkRequests::bookmarkAdd(Store, Document, 7, QStringLiteral("a+b & c=d"));
        break;
    case 2:
        request = MarkRequests::bookmarkAdd(Store, Document, 7, QString());
        break;
    case 3:
        request = MarkRequests::bookmarkRemove(Store, Document, 7);
        break;
    case 4:
        request = MarkRequests::cartAdd(Store, Document, pages);
        break;
    default:
        request = MarkRequests::cartRemove(Store, Document, pages);
        break;
    }
    QCOMPARE(request.post, post);
    // The URL is compared in its encoded form, so the escaping itself is what is checked.
    QCOMPARE(QString::fromLatin1(request.request.url().toEncoded()), url);
    QCOMPARE(request.body, body);
    QCOMPARE(request.request.rawHeader("Content-Type"), contentType);
    // Content-Length must be set exactly when there is a form body, and it must equal the body's
    // size.
    QCOMPARE(request.request.header(QNetworkRequest::ContentLengthHeader).isValid(), !contentType.isEmpty());
    if (!contentType.isEmpty())
        QCOMPARE(request.request.header(QNetworkRequest::ContentLengthHeader).toInt(), body.size());
    // Every mark request goes out at low priority.
    QCOMPARE(request.request.priority(), QNetworkRequest::LowPriority);
    // What the store decodes is what was meant.
    if (kind == 1)
        QCOMPARE(QUrlQuery(QString::fromLatin1(body))
                     .queryItemValue(QStringLiteral("comment"), QUrl::FullyDecoded),
                 QStringLiteral("a+b & c=d"));
}

// ok is whether the body is read as a JSON list. Entries that lack the page key, or are not
// objects, are skipped without failing the read, and an empty body counts as an empty list.
void TestMarkRequests::lists_data()
{
    QTest::addColumn<bool>("cart");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<int>>("pages");

    QTest::newRow("bookmarks") << false
                               << QByteArray(R"([{"PageNumber": 3, "Comment": "x"}, {"PageNumber": 7}])")
                               << true << QList<int>{3, 7};
    QTest::newRow("bookmark without a page")
        << false << QByteArray(R"([{"Comment": "x"}, 4])") << true << QList<int>();
    QTest::newRow("empty body") << false << QByteArray("") << true << QList<int>();
    QTest::newRow("object, not a list")
        << false << QByteArray(R"({"PageNumber": 1})") << false << QList<int>();
    // JavaScript that merely starts like an array is not JSON and is refused.
    QTest::newRow("script, not data")
        << false << QByteArray("[1,2].map(function(x){return x})") << false << QList<int>();
    // The cart's PageNumbers arrays are joined in order: [1, 2, 5] then [9] give 1, 2, 5, 9.
    QTest::newRow("cart") << true << QByteArray(R"([{"PageNumbers": [1, 2, 5]}, {"PageNumbers": [9]}])")
                          << true << QList<int>{1, 2, 5, 9};
    QTest::newRow("cart, no numbers") << true << QByteArray(R"([{"Pages": [1]}])") << true << QList<int>();
    QTest::newRow("cart, not a list") << true << QByteArray("<html>login</html>") << false << QList<int>();
}

// The pages are compared only when the read succeeds; what read holds after a failure is not
// checked.
void TestMarkRequests::lists()
{
    QFETCH(bool, cart);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QList<int>, pages);
    QList<int> read;
    QCOMPARE(cart ? MarkRequests::readCartList(body, &read) : MarkRequests::readBookmarkList(body, &read),
             ok);
    if (ok)
        QCOMPARE(read, pages);
}

QTEST_GUILESS_MAIN(TestMarkRequests)
#include "tst_markrequests.moc"
