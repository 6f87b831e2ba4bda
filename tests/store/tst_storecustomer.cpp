// The customer's side of the store emulator: login, bookmarks, cart, synchronised settings and the
// store's pages, over HTTPS with a real network manager and cookie jar.

#include "storehttpclient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

// All slots share one StoreEmulator that initTestCase starts, so what one slot leaves in the store
// (logins, bookmarks, cart, settings) is still there in later slots. bookmarksPersistAcrossRestart
// restarts the store on new ports, so every URL must be built from m_store at the time of use.
class TestStoreCustomer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void loginSetsPersistentCookie();
    void customerResourcesNeedLogin_data();
    void customerResourcesNeedLogin();
    void bookmarksPersistAcrossRestart();
    void bookmarkRequestsAreChecked_data();
    void bookmarkRequestsAreChecked();
    void cart();
    void settingsSynchronisation();
    void readingPage();
    void catalogueAndOtherPages();

private:
    // Resolves against the current baseUrl on every call, so it stays right after a restart. The
    // default null query leaves the URL's query unset. The empty strings in
    // customerResourcesNeedLogin_data are not null, so they still call setQuery.
    QUrl url(const QString &path, const QString &query = QString()) const
    {
        QUrl result = m_store.baseUrl().resolved(QUrl(path));
        if (!query.isNull())
            result.setQuery(query);
        return result;
    }
    // A client logged in as the customer through the login form.
    std::unique_ptr<StoreHttpClient> loggedIn(const QString &customer);
    // Each value is percent-encoded before it is added, so "fox & co" reaches the store as one
    // field rather than being split at the "&". Keys are used as given, which holds only for the
    // plain names these tests pass.
    QByteArray form(const QList<QPair<QString, QString>> &items) const
    {
        QUrlQuery query;
        for (const auto &item : items)
            query.addQueryItem(item.first, QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
        return query.toString(QUrl::FullyEncoded).toLatin1();
    }

    // Started once in initTestCase and restarted only in bookmarksPersistAcrossRestart.
    StoreEmulator m_store;
};

void TestStoreCustomer::initTestCase()
{
    // If the emulator cannot start, the whole test case stops here with the store's own error
    // text.
    QVERIFY2(m_store.start(), qPrintable(m_store.errorString()));
}

std::unique_ptr<StoreHttpClient> TestStoreCustomer::loggedIn(const QString &customer)
{
    // The customer name goes into the form body unescaped, so callers must pass names that are
    // already form-safe.
    std::unique_ptr<StoreHttpClient> client(new StoreHttpClient(m_store));
    const StoreAnswer answer =
        client->post(url("/login"), "user=" + customer.toUtf8(), "application/x-www-form-urlencoded");
    // QTest's checking macros return void, so they cannot be used in a function that returns a
    // value. A failed login is therefore only logged, and the caller's later status checks fail
    // instead.
    if (answer.status != 303)
        qWarning() << "login answered" << answer.status << answer.body;
    return client;
}

void TestStoreCustomer::loginSetsPersistentCookie()
{
    StoreHttpClient client(m_store);
    const StoreAnswer answer = client.post(url("/login"), "user=alice", "application/x-www-form-urlencoded");
    // A successful login answers with a 303 redirect.
    QCOMPARE(answer.status, 303);
    const QList<QNetworkCookie> cookies = client.cookieJar()->cookiesForUrl(m_store.baseUrl());
    QCOMPARE(cookies.size(), 1);
    QCOMPARE(cookies.at(0).name(), QByteArray("FedAuth"));
    // A persistent, secure cookie outlives the client session and is sent only over HTTPS.
    QVERIFY(!cookies.at(0).isSessionCookie());
    QVERIFY(cookies.at(0).isSecure());
    // The start page names the customer only when the cookie is sent with the request.
    QVERIFY(client.get(m_store.baseUrl()).body.contains("alice"));

    // Logging out ends the login on the store too, not only in this jar.
    const QNetworkCookie cookie = cookies.at(0);
    QCOMPARE(client.get(url("/logout")).status, 303);
    // A fresh client carrying the old cookie proves the token was dropped by the store itself, not
    // just removed from the first client's jar.
    StoreHttpClient replay(m_store);
    replay.cookieJar()->insertCookie(cookie);
    // Once the token is dropped, the store refuses the old cookie on a customer resource with 403.
    QCOMPARE(replay.get(url("/bookmarks/list", "documentUrl=x")).status, 403);

    // A user name containing a space is rejected with 400.
    QCOMPARE(client.post(url("/login"), "user=bad%20name", "application/x-www-form-urlencoded").status, 400);

    // The helper's cookie is one a jar accepts for the store.
    QNetworkCookieJar jar;
    // m_store.login gives a cookie without going through HTTP. The jar must accept it for the
    // store's URL, and it must also be sent for document URLs, not only for the base URL.
    QVERIFY(jar.setCookiesFromUrl({m_store.login("alice")}, m_store.baseUrl()));
    QCOMPARE(jar.cookiesForUrl(m_store.documentUrl("portrait")).size(), 1);
}

void TestStoreCustomer::customerResourcesNeedLogin_data()
{
    // Each row names one customer resource that must refuse a request that has no valid login.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::newRow("bookmark list") << QByteArray("GET") << "/bookmarks/list"
                                   << "documentUrl=x";
    QTest::newRow("bookmark add") << QByteArray("POST") << "/bookmarks/add"
                                  << "";
    QTest::newRow("bookmark delete") << QByteArray("POST") << "/bookmarks/delete"
                                     << "";
    QTest::newRow("cart list") << QByteArray("GET") << "/cart/list"
                               << "documentUrl=x";
    QTest::newRow("cart add") << QByteArray("POST") << "/cart/add"
                              << "";
    QTest::newRow("cart delete") << QByteArray("POST") << "/cart/item/delete"
                                 << "";
    QTest::newRow("settings") << QByteArray("GET") << "/settings/current"
                              << "";
    QTest::newRow("settings update") << QByteArray("POST") << "/settings/update"
                                     << "";
}

void TestStoreCustomer::customerResourcesNeedLogin()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, query);
    StoreHttpClient stranger(m_store);
    // A request with no cookie at all gets 403, whatever method or resource is used.
    QCOMPARE(stranger.send(method, url(path, query), QByteArray()).status, 403);
    // A made-up token is no login either.
    QNetworkCookie forged("FedAuth", "0123456789abcdef");
    // The domain is set so the jar really sends the forged cookie to the store on localhost,
    // making the 403 a rejection of the token itself.
    forged.setDomain("localhost");
    stranger.cookieJar()->insertCookie(forged);
    QCOMPARE(stranger.send(method, url(path, query), QByteArray()).status, 403);
}

void TestStoreCustomer::bookmarksPersistAcrossRestart()
{
    const QString document = m_store.documentUrl("portrait").toString();
    const QByteArray formType = "application/x-www-form-urlencoded";
    {
        // This scope destroys bob's client before the restart, so only the helper cookie from
        // m_store.login carries the login across it.
        auto bob = loggedIn("bob");
        // The comment contains "&", which exercises both form encoding and the HTML escaping
        // checked on the favourites page.
        QCOMPARE(bob->post(url("/bookmarks/add"),
                           form({{"documentUrl", document}, {"pageNumber", "3"}, {"comment", "fox & co"}}),
                           formType)
                     .status,
                 200);
        QCOMPARE(
            bob->post(url("/bookmarks/add"), form({{"documentUrl", document}, {"pageNumber", "1"}}), formType)
                .status,
            200);
        // Deleting page 1 leaves only the page-3 bookmark, which is what the list after the
        // restart must show.
        QCOMPARE(bob->post(url("/bookmarks/delete"), form({{"documentUrl", document}, {"pageNumber", "1"}}),
                           formType)
                     .status,
                 200);
    }
    const QNetworkCookie bobCookie = m_store.login("bob");
    // The cookie taken from the helper must hold a token longer than 16 characters.
    QVERIFY(bobCookie.value().size() > 16);

    // The cookie taken before the restart still works afterwards, so logins and bookmarks both
    // survive a restart.
    QVERIFY2(m_store.restart(), qPrintable(m_store.errorString()));
    // The store listens on new ports now; the bookmarks belong to the document, not to its old URL.
    const QString moved = m_store.documentUrl("portrait").toString();

    StoreHttpClient bob(m_store);
    bob.cookieJar()->insertCookie(bobCookie);
    const StoreAnswer list =
        bob.get(url("/bookmarks/list", "documentUrl=" + QString::fromLatin1(QUrl::toPercentEncoding(moved))));
    QCOMPARE(list.status, 200);
    const QJsonArray marks = list.json().array();
    QCOMPARE(marks.size(), 1);
    // The JSON keys are capitalised, as in the store's other JSON answers.
    QCOMPARE(marks.at(0).toObject().value("PageNumber").toInt(), 3);
    QCOMPARE(marks.at(0).toObject().value("Comment").toString(), QStringLiteral("fox & co"));
    // The favourites page HTML-escapes the comment, so "&" appears as "&amp;".
    QVERIFY(bob.get(url("/favorites")).body.contains("page 3: fox &amp; co"));

    // Bookmarks are the customer's own.
    StoreHttpClient carol(m_store);
    carol.cookieJar()->insertCookie(m_store.login("carol"));
    const StoreAnswer other = carol.get(
        url("/bookmarks/list", "documentUrl=" + QString::fromLatin1(QUrl::toPercentEncoding(moved))));
    // Another customer gets 200 with an empty list, not a refusal.
    QCOMPARE(other.status, 200);
    QCOMPARE(other.json().array().size(), 0);
}

void TestStoreCustomer::bookmarkRequestsAreChecked_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("status");
    // An unknown document gets 404 whether its URL looks like a store URL or not.
    QTest::newRow("unknown document") << "https://localhost/documents/nothing"
                                      << "1" << 404;
    QTest::newRow("not a store document") << "file:///etc/passwd"
                                          << "1" << 404;
    // "DOC" is replaced in the test body with the real portrait URL, which depends on the running
    // store's port. Portrait has three pages, so page 4 is 404, while page 0 and a non-number are
    // malformed input and get 400.
    QTest::newRow("page past the end") << "DOC"
                                       << "4" << 404;
    QTest::newRow("page zero") << "DOC"
                               << "0" << 400;
    QTest::newRow("page not a number") << "DOC"
                                       << "two" << 400;
}

void TestStoreCustomer::bookmarkRequestsAreChecked()
{
    QFETCH(QString, document);
    QFETCH(QString, page);
    QFETCH(int, status);
    if (document == QLatin1String("DOC"))
        document = m_store.documentUrl("portrait").toString();
    // A fresh login is made for every data row.
    auto dave = loggedIn("dave");
    QCOMPARE(dave->post(url("/bookmarks/add"), form({{"documentUrl", document}, {"pageNumber", page}}),
                        "application/x-www-form-urlencoded")
                 .status,
             status);
}

void TestStoreCustomer::cart()
{
    auto erin = loggedIn("erin");
    const QString document = m_store.documentUrl("long").toString();
    // The client puts the document URL into the query as it is, without further escaping.
    const auto change = [&](const char *resource, const char *urlItem, const QByteArray &pages) {
        // fromEncoded keeps the bytes exactly as written. Adding uses the "url" parameter,
        // deleting uses "documentUrl", and both requests are posted with no body.
        return erin
            ->post(m_store.baseUrl().resolved(QUrl::fromEncoded(
                QByteArray(resource) + '?' + urlItem + '=' + document.toLatin1() + "&pageNumbers=" + pages)))
            .status;
    };
    // "1-3,5" adds pages 1, 2, 3 and 5; removing page 2 next leaves 1, 3 and 5.
    QCOMPARE(change("/cart/add", "url", "1-3,5"), 200);
    QCOMPARE(change("/cart/item/delete", "documentUrl", "2"), 200);
    const StoreAnswer list =
        erin->get(url("/cart/list", "documentUrl=" + QString::fromLatin1(QUrl::toPercentEncoding(document))));
    QCOMPARE(list.status, 200);
    QJsonArray pages;
    // Pages are gathered from every entry, so the check holds however the store groups cart
    // entries.
    for (const QJsonValue &entry : list.json().array())
        for (const QJsonValue &page : entry.toObject().value("PageNumbers").toArray())
            pages.append(page);
    QCOMPARE(pages, (QJsonArray{1, 3, 5}));
    QVERIFY(erin->get(url("/cart")).body.contains("pages 1,3,5"));

    // A malformed range gets 400. The document called "long" has forty pages, so 40-41 reaches
    // past the end and gets 404. An empty page list gets 400.
    QCOMPARE(change("/cart/add", "url", "1-"), 400);
    QCOMPARE(change("/cart/add", "url", "40-41"), 404);
    QCOMPARE(change("/cart/add", "url", ""), 400);
}

void TestStoreCustomer::settingsSynchronisation()
{
    // Before the customer logs in, store pages turn synchronisation off.
    StoreHttpClient stranger(m_store);
    StoreAnswer page = stranger.get(m_store.baseUrl());
    QCOMPARE(page.header("X-Folv-Synchronization"), QByteArray("disallowed"));
    // Without a login the settings URL header is left out altogether.
    QVERIFY(!page.hasHeader("X-Folv-Settings-Url"));

    auto frank = loggedIn("frank");
    page = frank->get(m_store.baseUrl());
    QCOMPARE(page.header("X-Folv-Synchronization"), QByteArray("allowed"));
    // The header appears only once settings have been stored.
    QVERIFY(!page.hasHeader("X-Folv-Settings-Url")); // nothing stored yet

    // These settings are not strict JSON (unquoted keys, single quotes). The byte-for-byte
    // comparison below shows the store keeps the text exactly as posted.
    const QByteArray text = "{language:'ru',leftSideDocPanelIsVisible:true,selectedToolBoxItem:0,"
                            "pushedScaleButton:2,colorIsInverted:false}";
    QCOMPARE(frank->post(url("/settings/update"), text).status, 200);
    QCOMPARE(m_store.storedSettings("frank"), text);

    // A second client of the same customer learns where the settings are and reads them.
    StoreHttpClient second(m_store);
    // The second client shares frank's login but has never posted settings. It learns the settings
    // URL only from the reading page's header.
    second.cookieJar()->insertCookie(m_store.login("frank"));
    page = second.get(m_store.readingPageUrl("portrait"));
    QCOMPARE(page.header("X-Folv-Synchronization"), QByteArray("allowed"));
    const QUrl settingsUrl(QString::fromLatin1(page.header("X-Folv-Settings-Url")));
    QCOMPARE(settingsUrl.scheme(), QStringLiteral("https"));
    QCOMPARE(settingsUrl.host(), QStringLiteral("localhost"));
    // Reading the settings URL gives back exactly the bytes frank posted.
    QCOMPARE(second.get(settingsUrl).body, text);

    // A 70 KiB body is refused with 413, and the stored settings stay the previous text.
    QCOMPARE(frank->post(url("/settings/update"), QByteArray(70 * 1024, 'x')).status, 413);
    QCOMPARE(m_store.storedSettings("frank"), text);
}

void TestStoreCustomer::readingPage()
{
    // The reading page needs no login.
    StoreHttpClient client(m_store);
    const StoreAnswer answer = client.get(m_store.readingPageUrl("portrait"));
    QCOMPARE(answer.status, 200);
    const QString html = QString::fromUtf8(answer.body);
    const QString documentUrl = m_store.documentUrl("portrait").toString();
    // The document object's data attribute is the document URL, inserted without escaping.
    QVERIFY(html.contains(
        QStringLiteral("<object id=\"document\" type=\"application/x-folvane-document\" data=\"%1\"")
            .arg(documentUrl)));
    // These are the portrait document's parameters: three pages, all three permissions, opening at
    // page 1.
    const QList<QPair<QString, QString>> params{
        {"pagesCount", "3"},      {"printAllowed", "true"}, {"copyAllowed", "true"},
        {"orderAllowed", "true"}, {"pageNumber", "1"},      {"sessionStatusQueryPeriodInMinutes", "1"}};
    for (const auto &param : params)
        QVERIFY2(
            html.contains(QStringLiteral("<param name=\"%1\" value=\"%2\">").arg(param.first, param.second)),
            qPrintable(param.first));
    // Denied page 3 is left out of the print and copy buttons' page lists.
    QVERIFY(html.contains(
        QStringLiteral("FolvaneOrderDesk.print({url: &quot;%1&quot;, pages: [1,2]})").arg(documentUrl)));
    QVERIFY(html.contains(QStringLiteral("FolvaneOrderDesk.copy(")));
    QVERIFY(
        html.contains(QStringLiteral("FolvaneOrderDesk.download({url: &quot;%1&quot;})").arg(documentUrl)));
    // Order 1001's button passes the order number and the order's URL.
    QVERIFY(html.contains(QStringLiteral("FolvaneOrderDesk.executeOrder(&quot;1001&quot;, &quot;%1&quot;)")
                              .arg(m_store.orderUrl("1001").toString())));
    // The link is relative and asks for the file with download=1, the form documentFile checks for
    // the attachment header.
    QVERIFY(html.contains(QStringLiteral("href=\"/documents/portrait?download=1\"")));

    // Without a permission, no button for it.
    const QString landscape = QString::fromUtf8(client.get(m_store.readingPageUrl("landscape")).body);
    // Landscape forbids printing: the parameter says false and the print button is missing.
    QVERIFY(landscape.contains(QStringLiteral("<param name=\"printAllowed\" value=\"false\">")));
    QVERIFY(!landscape.contains(QStringLiteral("FolvaneOrderDesk.print(")));
    // An unknown document id has no reading page and gets 404.
    QCOMPARE(client.get(m_store.readingPageUrl("nothing")).status, 404);

    // Viewer tests change or drop parameters through the query.
    QUrl custom = m_store.readingPageUrl("many");
    // pagesCount=none drops that parameter. pageNumber decodes to a double quote and ">", which
    // must come back HTML-escaped. printAllowed overrides the document's own permission.
    custom.setQuery("pagesCount=none&pageNumber=%22%3E&printAllowed=false");
    const QString changed = QString::fromUtf8(client.get(custom).body);
    QVERIFY(!changed.contains(QStringLiteral("name=\"pagesCount\"")));
    QVERIFY(changed.contains(QStringLiteral("<param name=\"pageNumber\" value=\"&quot;&gt;\">")));
    QVERIFY(changed.contains(QStringLiteral("<param name=\"printAllowed\" value=\"false\">")));
}

void TestStoreCustomer::catalogueAndOtherPages()
{
    StoreHttpClient client(m_store);
    const QString catalogue = QString::fromUtf8(client.get(m_store.baseUrl()).body);
    // The catalogue must link the reading page of each of the eight documents.
    for (const QString id : {"portrait", "landscape", "rotated", "mixed", "image", "vector", "long", "many"})
        QVERIFY2(catalogue.contains(QStringLiteral("href=\"/read/%1\"").arg(id)), qPrintable(id));

    const QString pages = QString::fromUtf8(client.get(m_store.pagesPageUrl("mixed")).body);
    // The mixed document has four pages and gets one embedded page object per page; the last one
    // points at page 4's display URL.
    QCOMPARE(pages.count(QStringLiteral("type=\"application/x-folvane-page\"")), 4);
    QVERIFY(pages.contains(m_store.documentUrl("mixed").toString() + "/page/4/display"));

    // These pages answer 200 without a login.
    for (const QString path : {"/cart", "/favorites", "/support", "/login", "/help/"})
        QCOMPARE(client.get(url(path)).status, 200);
    QCOMPARE(client.get(url("/no/such/page")).status, 404);

    // The update manifest, over plain http as well.
    const StoreAnswer manifest = client.get(m_store.httpBaseUrl().resolved(QUrl("/win/manifest.ini")));
    QCOMPARE(manifest.status, 200);
    QVERIFY(manifest.body.contains("[LatestVersion]"));
    QVERIFY(manifest.body.contains("Version=2.4.4"));
    // The port is chosen at start-up, so only the https scheme and host are fixed and the port is
    // matched by any digits.
    QVERIFY(QRegularExpression("Url=https://localhost:\\d+/")
                .match(QString::fromLatin1(manifest.body))
                .hasMatch());
}

// A core application without a GUI is created, giving the network code the event loop it runs in.
QTEST_GUILESS_MAIN(TestStoreCustomer)
#include "tst_storecustomer.moc"
