// The document interface of the store emulator, spoken to over HTTPS by a real network manager.

#include "storehttpclient.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <poppler-document.h>
#include <poppler-page.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <memory>

// One emulator and one client serve every test, so responses reflect store state left by earlier
// tests. init clears the store's faults before each test function and data row. expiredSession
// ends by opening a new session, leaving "long" usable for the tests after it.
class TestStoreDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void pageSizes_data();
    void pageSizes();
    void onePagePdf_data();
    void onePagePdf();
    void onePagePdfKeepsImageStreams();
    void missingPagesAndDocuments_data();
    void missingPagesAndDocuments();
    void pageSearch();
    void documentSearch();
    void access_data();
    void access();
    void pagesForPrintAndCopy_data();
    void pagesForPrintAndCopy();
    void documentFile();
    void expiredSession();
    void order();
    void answersMatchFixtures_data();
    void answersMatchFixtures();

private:
    // Plain string concatenation keeps the document id. QUrl::resolved would replace the id's
    // segment with a relative path, or the whole path with an absolute one. It also keeps a
    // doubled "/", as expiredSession needs.
    QUrl api(const QString &id, const QString &path) const
    {
        return QUrl(m_store.documentUrl(id).toString() + path);
    }

    StoreEmulator m_store;
    // Created in initTestCase once the store has started, so it is held by pointer.
    std::unique_ptr<StoreHttpClient> m_client;
};

void TestStoreDocuments::initTestCase()
{
    QVERIFY2(m_store.start(), qPrintable(m_store.errorString()));
    m_client.reset(new StoreHttpClient(m_store));
}

void TestStoreDocuments::init()
{
    // A failure to clear faults fails the test before it runs.
    QVERIFY(m_store.clearFaults());
}

void TestStoreDocuments::pageSizes_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QList<QSizeF>>("sizes");
    // Sizes are in points and per displayed page: rotated's second page is 842 by 595, the size
    // onePagePdf expects it to show at.
    QTest::newRow("rotated") << "rotated" << QList<QSizeF>{{595, 842}, {842, 595}};
    QTest::newRow("mixed") << "mixed" << QList<QSizeF>{{595, 842}, {612, 792}, {420, 595}, {1191, 842}};
    QTest::newRow("landscape") << "landscape" << QList<QSizeF>{{842, 595}, {842, 595}};
}

void TestStoreDocuments::pageSizes()
{
    QFETCH(QString, id);
    QFETCH(QList<QSizeF>, sizes);
    const StoreAnswer answer = m_client->get(api(id, "/page/sizes"));
    QCOMPARE(answer.status, 200);
    // Only a prefix is checked, so a charset parameter may follow the media type.
    QVERIFY(answer.header("Content-Type").startsWith("application/json"));
    const QJsonArray array = answer.json().array();
    QCOMPARE(array.size(), sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        const QJsonObject entry = array.at(i).toObject();
        // Entries are in page order and numbered from 1, so index i holds page i + 1.
        QCOMPARE(entry.value("Page").toInt(), i + 1);
        // QCOMPARE on doubles compares fuzzily.
        QCOMPARE(entry.value("Size").toObject().value("Width").toDouble(), sizes.at(i).width());
        QCOMPARE(entry.value("Size").toObject().value("Height").toDouble(), sizes.at(i).height());
    }
}

void TestStoreDocuments::onePagePdf_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("page");
    QTest::addColumn<QSizeF>("size"); // as displayed
    QTest::addColumn<QString>("text");
    QTest::newRow("rotated page") << "rotated" << 2 << QSizeF(842, 595) << "Page 2";
    QTest::newRow("small page") << "mixed" << 3 << QSizeF(420, 595) << "Page 3";
    QTest::newRow("last of forty") << "long" << 40 << QSizeF(612, 792) << "Page 40";
}

void TestStoreDocuments::onePagePdf()
{
    QFETCH(QString, id);
    QFETCH(int, page);
    QFETCH(QSizeF, size);
    QFETCH(QString, text);
    // The display resource must answer with a PDF holding just that page.
    const StoreAnswer answer = m_client->get(api(id, QStringLiteral("/page/%1/display").arg(page)));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.header("Content-Type"), QByteArray("application/pdf"));
    // The declared length must match the bytes actually received.
    QCOMPARE(answer.header("Content-Length").toInt(), answer.body.size());

    // poppler returns null for data it cannot parse, which the QVERIFY below catches; unique_ptr
    // frees the document and page.
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(answer.body.constData(), answer.body.size()));
    QVERIFY(document);
    QCOMPARE(document->pages(), 1);
    std::unique_ptr<poppler::page> onePage(document->create_page(0));
    // page_rect gives the page's own box. For landscape or seascape orientation the sides are
    // swapped, so the compared size is the one a viewer shows; for example, 595 by 842 turned
    // becomes 842 by 595.
    QSizeF shown(onePage->page_rect().width(), onePage->page_rect().height());
    if (onePage->orientation() == poppler::page::landscape ||
        onePage->orientation() == poppler::page::seascape)
        shown.transpose();
    QCOMPARE(shown, size);
    // The extracted text proves the right page was cut out, for example "Page 40" for the last
    // page of long.
    const poppler::byte_array utf8 = onePage->text().to_utf8();
    QVERIFY(QString::fromUtf8(utf8.data(), int(utf8.size())).contains(text));
}

void TestStoreDocuments::onePagePdfKeepsImageStreams()
{
    // The image travels as it is in the document: same filter, same compressed bytes.
    const StoreAnswer answer = m_client->get(api("image", "/page/1/display"));
    QCOMPARE(answer.status, 200);
    // Takes the first page, the first image in its image map, and the image's raw stream (still
    // compressed) with its unparsed Filter entry.
    const auto imageData = [](QPDF &pdf) {
        QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
        QPDFObjectHandle image = page.getImages().begin()->second;
        const std::shared_ptr<Buffer> raw = image.getRawStreamData();
        return std::make_pair(
            image.getDict().getKey("/Filter").unparse(),
            QByteArray(reinterpret_cast<const char *>(raw->getBuffer()), int(raw->getSize())));
    };
    QPDF original;
    // FOLVANE_FIXTURES_DIR must be a string literal, since it is joined to the file name by
    // literal concatenation.
    original.processFile(FOLVANE_FIXTURES_DIR "/image.pdf");
    QPDF served;
    // The document is read from the received bytes; "served" is only the name used in error
    // messages.
    served.processMemoryFile("served", answer.body.constData(), size_t(answer.body.size()));
    const auto expected = imageData(original);
    const auto actual = imageData(served);
    QCOMPARE(actual.first, expected.first);
    QCOMPARE(actual.second, expected.second);
}

void TestStoreDocuments::missingPagesAndDocuments_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("page 0") << "/documents/portrait/page/0/display" << 404;
    QTest::newRow("page past the end") << "/documents/portrait/page/4/display" << 404;
    // A page that is not a number is a path that matches nothing, so it gets 404 rather than 400.
    // The same goes for a number too large to parse.
    QTest::newRow("page not a number") << "/documents/portrait/page/one/display" << 404;
    QTest::newRow("huge page") << "/documents/portrait/page/99999999999/display" << 404;
    QTest::newRow("search past the end") << "/documents/portrait/page/4/search?query=fox" << 404;
    // Statistics are posted, and mixed has only four pages.
    QTest::newRow("statistics past the end") << "/documents/mixed/page/5/display/statistics" << 404;
    QTest::newRow("unknown document") << "/documents/nothing/page/sizes" << 404;
    // The "%2F" must reach the store still encoded so an encoded slash cannot step out of the
    // documents path.
    QTest::newRow("path outside the catalogue") << "/documents/..%2Fcatalogue.json" << 404;
    QTest::newRow("file name instead of id") << "/documents/portrait.pdf" << 404;
    // Page sizes are only served to GET, so a POST gets 405.
    QTest::newRow("wrong method") << "/documents/portrait/page/sizes" << 405;
}

void TestStoreDocuments::missingPagesAndDocuments()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    // fromEncoded leaves escapes such as "%2F" as written instead of decoding them.
    const QUrl url = m_store.baseUrl().resolved(QUrl::fromEncoded(path.toLatin1()));
    // POST is used for the wrong-method row and for the statistics resource; every other row uses
    // GET.
    const bool post = status == 405 || path.endsWith(QLatin1String("statistics"));
    const StoreAnswer answer = post ? m_client->post(url) : m_client->get(url);
    QCOMPARE(answer.status, status);
}

void TestStoreDocuments::pageSearch()
{
    // The search ignores case: "FOX" finds "fox".
    StoreAnswer answer = m_client->get(api("portrait", "/page/1/search?query=FOX"));
    QCOMPARE(answer.status, 200);
    QJsonArray hits = answer.json().array();
    QCOMPARE(hits.size(), 1);
    const QJsonObject hit = hits.at(0).toObject();
    // "fox" in 12 pt Helvetica after "The quick brown " at x 72, baseline 144 pt below the top.
    QVERIFY2(qAbs(hit.value("Left").toDouble() - 163.4) < 1.0,
             qPrintable(QString::number(hit.value("Left").toDouble())));
    QVERIFY(qAbs(hit.value("Top").toDouble() - 135.4) < 1.5);
    QVERIFY(qAbs(hit.value("Width").toDouble() - 16.0) < 1.0);
    QVERIFY(hit.value("Height").toDouble() > 8 && hit.value("Height").toDouble() < 14);

    // On the rotated page the hit is where the text is shown: a tall, narrow box.
    answer = m_client->get(api("rotated", "/page/2/search?query=Turned"));
    hits = answer.json().array();
    QCOMPARE(hits.size(), 1);
    const QJsonObject turned = hits.at(0).toObject();
    // On the turned page the box is taller than it is wide and stays inside the 842 pt displayed
    // width.
    QVERIFY(turned.value("Height").toDouble() > turned.value("Width").toDouble());
    QVERIFY(turned.value("Left").toDouble() + turned.value("Width").toDouble() <= 842);

    // No hits on a page is an empty array, not an error.
    QCOMPARE(m_client->get(api("portrait", "/page/2/search?query=fox")).json().array().size(), 0);
    // A search without a query is rejected with 400.
    QCOMPARE(m_client->get(api("portrait", "/page/1/search")).status, 400);
}

void TestStoreDocuments::documentSearch()
{
    // Hits come in page order, and page 2 lacks the phrase.
    StoreAnswer answer = m_client->get(api("portrait", "/search?query=quick%20brown"));
    QCOMPARE(answer.status, 200);
    const QJsonArray hits = answer.json().array();
    QCOMPARE(hits.size(), 2);
    QCOMPARE(hits.at(0).toObject().value("Page").toInt(), 1);
    QCOMPARE(hits.at(1).toObject().value("Page").toInt(), 3);
    // The excerpt starts with the page's text and marks the match with <b>.
    QCOMPARE(hits.at(0).toObject().value("Text").toString(),
             QStringLiteral("Page 1 The <b>quick brown</b> fox"));

    // Page text is escaped inside the excerpt: only the store's own markup is markup.
    answer = m_client->get(api("portrait", "/search?query=%3Cb%3E"));
    // Searching for the tag itself finds nothing, since the store's markup is not part of the page
    // text.
    QCOMPARE(answer.json().array().size(), 0);
    QCOMPARE(m_client->get(api("portrait", "/search")).status, 400);
}

void TestStoreDocuments::access_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QList<int>>("denied");
    // PageStatus lists the denied pages and is present only when Allowed is false. A customerHash
    // grants only its order's operation and pages: hash-1002 grants copying mixed's pages 2 and 4,
    // while hash-1001 grants printing rotated's page 1.
    QTest::newRow("print allowed pages") << "portrait/access/print"
                                         << "pageNumbers=1-2" << 200 << true << QList<int>{};
    QTest::newRow("print with a denied page") << "portrait/access/print"
                                              << "pageNumbers=1-3" << 200 << false << QList<int>{3};
    QTest::newRow("copy denied pages") << "mixed/access/copy"
                                       << "pageNumbers=1-4" << 200 << false << QList<int>{2, 4};
    QTest::newRow("print not permitted") << "landscape/access/print"
                                         << "pageNumbers=1,2" << 200 << false << QList<int>{1, 2};
    QTest::newRow("copy not permitted") << "rotated/access/copy"
                                        << "pageNumbers=2" << 200 << false << QList<int>{2};
    QTest::newRow("order hash grants its pages")
        << "mixed/access/copy"
        << "pageNumbers=2,4&customerHash=hash-1002" << 200 << true << QList<int>{};
    QTest::newRow("order hash grants only its operation")
        << "mixed/access/print"
        << "pageNumbers=2&customerHash=hash-1002" << 200 << false << QList<int>{2};
    QTest::newRow("another order's hash")
        << "portrait/access/print"
        << "pageNumbers=3&customerHash=hash-1002" << 200 << false << QList<int>{3};
    QTest::newRow("order hash, page of the order")
        << "rotated/access/print"
        << "pageNumbers=1&customerHash=hash-1001" << 200 << true << QList<int>{};
    QTest::newRow("forged hash") << "portrait/access/print"
                                 << "pageNumbers=1&customerHash=forged" << 200 << false << QList<int>{1};
    // Bad ranges get 400 and a page past the end gets 404, as in PageRange's Malformed and
    // OutOfRange results.
    QTest::newRow("malformed range") << "portrait/access/print"
                                     << "pageNumbers=1-" << 400 << false << QList<int>{};
    QTest::newRow("reversed range") << "portrait/access/copy"
                                    << "pageNumbers=3-1" << 400 << false << QList<int>{};
    QTest::newRow("missing pageNumbers") << "portrait/access/print"
                                         << "" << 400 << false << QList<int>{};
    QTest::newRow("page past the end") << "portrait/access/print"
                                       << "pageNumbers=2-4" << 404 << false << QList<int>{};
}

void TestStoreDocuments::access()
{
    QFETCH(QString, resource);
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(bool, allowed);
    QFETCH(QList<int>, denied);
    QUrl url = m_store.baseUrl().resolved(QUrl("documents/" + resource));
    url.setQuery(query);
    const StoreAnswer answer = m_client->get(url);
    QCOMPARE(answer.status, status);
    // Non-200 answers are only checked for their status.
    if (status != 200)
        return;
    const QJsonObject object = answer.json().object();
    QCOMPARE(object.value("Allowed").toBool(), allowed);
    QList<int> deniedPages;
    // Denied pages are collected in the order the store lists them.
    for (const QJsonValue &entry : object.value("PageStatus").toArray()) {
        if (!entry.toObject().value("Access").toBool())
            deniedPages.append(entry.toObject().value("Page").toInt());
    }
    QCOMPARE(deniedPages, denied);
    // PageStatus must be present exactly when access is refused.
    QCOMPARE(object.contains("PageStatus"), !allowed);
}

void TestStoreDocuments::pagesForPrintAndCopy_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("print allowed") << "portrait/page/1/print" << 200;
    // Page 3 of portrait is denied for printing, matching the reading page, whose print button
    // lists only pages 1 and 2.
    QTest::newRow("print denied page") << "portrait/page/3/print" << 403;
    QTest::newRow("print not permitted") << "landscape/page/1/print" << 403;
    QTest::newRow("print with order hash") << "rotated/page/1/print?customerHash=hash-1001" << 200;
    QTest::newRow("copy allowed") << "mixed/page/1/copy" << 200;
    QTest::newRow("copy denied page") << "mixed/page/2/copy" << 403;
    QTest::newRow("copy with order hash") << "mixed/page/2/copy?customerHash=hash-1002" << 200;
    // A forged hash takes away nothing from the pages a plain request may copy, but it grants
    // nothing either. This row expects 403 for page 1 of mixed, the same page the "copy allowed"
    // row gets with 200.
    QTest::newRow("copy with forged hash") << "mixed/page/1/copy?customerHash=forged" << 403;
    QTest::newRow("copy past the end") << "mixed/page/5/copy" << 404;
}

void TestStoreDocuments::pagesForPrintAndCopy()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    const StoreAnswer answer = m_client->get(m_store.baseUrl().resolved(QUrl("documents/" + path)));
    QCOMPARE(answer.status, status);
    if (status == 200)
        QVERIFY(answer.body.startsWith("%PDF-"));
}

void TestStoreDocuments::documentFile()
{
    QFile file(FOLVANE_FIXTURES_DIR "/portrait.pdf");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    StoreAnswer answer = m_client->get(m_store.documentUrl("portrait"));
    QCOMPARE(answer.status, 200);
    // Without download=1 the file is served byte for byte with no Content-Disposition header.
    QCOMPARE(answer.body, bytes);
    QCOMPARE(answer.header("Content-Length").toInt(), bytes.size());
    QVERIFY(!answer.hasHeader("Content-Disposition"));

    // The reading page's download link asks for the file as an attachment.
    answer = m_client->get(QUrl(m_store.documentUrl("portrait").toString() + "?download=1"));
    QCOMPARE(answer.body, bytes);
    // With download=1 the same bytes come as an attachment named after the document.
    QCOMPARE(answer.header("Content-Disposition"), QByteArray("attachment; filename=\"portrait.pdf\""));
}

void TestStoreDocuments::expiredSession()
{
    // A document URL with a trailing "/" makes the client ask for "//session/status".
    QCOMPARE(m_client->get(api("long", "/session/status")).status, 200);
    // The doubled slash is accepted as the same resource.
    QCOMPARE(m_client->get(api("long", "//session/status")).status, 200);
    // After the expiry both the session status and page content are refused, while the portrait
    // document's session is unaffected.
    QVERIFY(m_store.expireSession("long"));
    QCOMPARE(m_client->get(api("long", "/session/status")).status, 403);
    QCOMPARE(m_client->get(api("long", "/page/1/display")).status, 403);
    QCOMPARE(m_client->get(api("portrait", "/session/status")).status, 200);
    // Loading the reading page again starts a new session.
    QCOMPARE(m_client->get(m_store.readingPageUrl("long")).status, 200);
    QCOMPARE(m_client->get(api("long", "/session/status")).status, 200);
}

void TestStoreDocuments::order()
{
    // An order's JSON is read at the order URL plus "/json".
    StoreAnswer answer = m_client->get(QUrl(m_store.orderUrl("1001").toString() + "/json"));
    QCOMPARE(answer.status, 200);
    const QJsonObject order = answer.json().object();
    QCOMPARE(order.value("number").toString(), QStringLiteral("1001"));
    QCOMPARE(order.value("operation").toString(), QStringLiteral("print"));
    QCOMPARE(order.value("customerHash").toString(), QStringLiteral("hash-1001"));
    const QJsonArray documents = order.value("documents").toArray();
    QCOMPARE(documents.size(), 2);
    QCOMPARE(documents.at(0).toObject().value("url").toString(), m_store.documentUrl("portrait").toString());
    // Order 1001 prints portrait's pages 1 and 2, the pages access_data shows as printable.
    QCOMPARE(documents.at(0).toObject().value("pages").toArray(), (QJsonArray{1, 2}));
    QCOMPARE(documents.at(1).toObject().value("url").toString(), m_store.documentUrl("rotated").toString());

    // An unknown order number gets 404.
    QCOMPARE(m_client->get(QUrl(m_store.orderUrl("9999").toString() + "/json")).status, 404);
}

void TestStoreDocuments::answersMatchFixtures_data()
{
    // The recorded answers in tests/fixtures/answers serve unit tests that run without the emulator;
    // they must stay what the emulator really answers.
    QTest::addColumn<QString>("fixture");
    // Each row pairs a recorded answer file with the resource it was recorded from.
    QTest::addColumn<QString>("path");
    QTest::newRow("rotated sizes") << "page-sizes-rotated.json"
                                   << "rotated/page/sizes";
    QTest::newRow("mixed sizes") << "page-sizes-mixed.json"
                                 << "mixed/page/sizes";
    QTest::newRow("page search") << "page-search-portrait-1-fox.json"
                                 << "portrait/page/1/search?query=fox";
    QTest::newRow("search") << "search-portrait-fox.json"
                            << "portrait/search?query=fox";
    QTest::newRow("access allowed") << "access-print-portrait-1-2.json"
                                    << "portrait/access/print?pageNumbers=1-2";
    QTest::newRow("access denied") << "access-print-portrait-1-3.json"
                                   << "portrait/access/print?pageNumbers=1-3";
    QTest::newRow("rotated page") << "rotated-page-2.pdf"
                                  << "rotated/page/2/display";
    QTest::newRow("small page") << "mixed-page-3.pdf"
                                << "mixed/page/3/display";
    QTest::newRow("image page") << "image-page-1.pdf"
                                << "image/page/1/display";
}

void TestStoreDocuments::answersMatchFixtures()
{
    QFETCH(QString, fixture);
    QFETCH(QString, path);
    // QStringLiteral needs one string literal, so FOLVANE_FIXTURES_DIR must expand to a literal
    // that joins the "/answers/" literal.
    QFile file(QStringLiteral(FOLVANE_FIXTURES_DIR "/answers/") + fixture);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const StoreAnswer answer = m_client->get(m_store.baseUrl().resolved(QUrl("documents/" + path)));
    QCOMPARE(answer.status, 200);
    // The comparison is byte for byte. Any change in JSON layout, number formatting or PDF output
    // needs the recorded file updated.
    QCOMPARE(answer.body, file.readAll());
}

// Like the customer tests, these run with a core application and no GUI.
QTEST_GUILESS_MAIN(TestStoreDocuments)
#include "tst_storedocuments.moc"
