/*
 * Checks DocumentApi's request builders against the exact method, encoded URL, Accept header,
 * priority and two request markers of each store call, along with its helpers for joining paths
 * and writing page ranges. The answer parsers for access, page sizes and search hits are then fed
 * well-formed and broken JSON, which fixes which entries they keep and which they skip. The last
 * two tests send a request through DocumentApi::send, once to a closed port and once with no
 * manager. They check that the returned proxy reports finished exactly once with its error set,
 * and that it lets go of its inner reply.
 */
#include "document/service/documentapi.h"
#include "document/service/documentapianswers.h"
#include "document/service/webapiprotocolreply.h"
#include "network/networkaccessmanagerex.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <functional>

using Builder = std::function<DocumentApi::Request()>;
// Registering the std::function as a metatype lets a data column carry the call each row tests.
Q_DECLARE_METATYPE(Builder)

namespace {

// Doc and DocSlash differ only in the trailing slash, which some builders keep, as the session
// status rows show.
const QUrl Doc(QStringLiteral("https://localhost:8443/documents/42"));
const QUrl DocSlash(QStringLiteral("https://localhost:8443/documents/42/"));

QByteArray accept(const QNetworkRequest &request)
{
    return request.rawHeader("Accept");
}

// Compares the attribute's value, read as bytes, with the given marker.
bool marked(const QNetworkRequest &request, QNetworkRequest::Attribute attribute, const QByteArray &marker)
{
    return request.attribute(attribute).toByteArray() == marker;
}

} // namespace

class TestDocumentApi : public QObject
{
    Q_OBJECT

private slots:
    void builders_data();
    void builders();
    void joinPath_data();
    void joinPath();
    void queryValuesAreEncoded();
    void pageRangesText_data();
    void pageRangesText();
    void accessAnswer_data();
    void accessAnswer();
    void pageSizeAnswers();
    void searchHits();
    void failedRequestFinishesOnce();
    void noManagerFails();
};

// Each row: the builder, the expected operation, the full encoded URL, the Accept header, the
// priority, and whether the redirection and page-image markers are set.
void TestDocumentApi::builders_data()
{
    using namespace DocumentApi;
    QTest::addColumn<Builder>("build");
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("acceptHeader");
    QTest::addColumn<int>("priority");
    QTest::addColumn<bool>("redirection");
    QTest::addColumn<bool>("pageImage");

    const int get = QNetworkAccessManager::GetOperation;
    const int post = QNetworkAccessManager::PostOperation;
    // The priorities are stored as ints to fit the int column, and builders() casts back.
    const int high = QNetworkRequest::HighPriority, normal = QNetworkRequest::NormalPriority,
              low = QNetworkRequest::LowPriority;
    // The Accept value that builders of JSON answers set.
    const QByteArray json("application/json,text/plain,text/javascript");
    const QString base = Doc.toString();

    QTest::newRow("session status") << Builder([] { return sessionStatus(Doc); }) << get
                                    << base + "/session/status" << QByteArray() << low << false << false;
    QTest::newRow("session status, trailing slash")
        << Builder([] { return sessionStatus(DocSlash); }) << get << base + "//session/status" << QByteArray()
        << low << false << false;
    QTest::newRow("page sizes") << Builder([] { return pageSizes(Doc); }) << get << base + "/page/sizes"
                                << json << normal << true << false;
    // The displayed page is fetched at high priority and a thumbnail (next row) at low. Both carry
    // the page-image marker.
    QTest::newRow("page display") << Builder([] { return pageDisplay(Doc, 3, 150); }) << get
                                  << base + "/page/3/display?dpi=150" << QByteArray() << high << false
                                  << true;
    // A fractional dpi such as 28.8 is written unchanged.
    QTest::newRow("thumbnail display")
        << Builder([] { return thumbnailDisplay(Doc, 12, 28.8); }) << get
        << base + "/page/12/display?dpi=28.8" << QByteArray() << low << false << true;
    // The statistics call is the only POST among these rows and goes at low priority.
    QTest::newRow("display statistics")
        << Builder([] { return displayStatistics(Doc, 7); }) << post << base + "/page/7/display/statistics"
        << QByteArray() << low << false << false;
    QTest::newRow("page search") << Builder([] { return pageSearch(Doc, 2, QStringLiteral("fox")); }) << get
                                 << base + "/page/2/search?query=fox" << json << normal << true << false;
    QTest::newRow("document search") << Builder([] { return search(Doc, QStringLiteral("fox")); }) << get
                                     << base + "/search?query=fox" << json << normal << true << false;
    // true becomes mono=1, and the hash is added as customerHash.
    QTest::newRow("page print") << Builder([] {
        return pagePrint(Doc, 1, 2480, 3507.5, true, QStringLiteral("h1"));
    }) << get << base + "/page/1/print?width=2480&height=3507.5&mono=1&customerHash=h1"
                                << QByteArray() << normal << true << true;
    // 1e7 is written as "1e+07" with "+" escaped to "%2B", false gives mono=0, and a null hash
    // leaves customerHash out.
    QTest::newRow("page print, no hash")
        << Builder([] { return pagePrint(Doc, 1, 1e7, 72.5, false, QString()); }) << get
        << base + "/page/1/print?width=1e%2B07&height=72.5&mono=0" << QByteArray() << normal << true << true;
    QTest::newRow("page copy") << Builder([] { return pageCopy(Doc, 5, QStringLiteral("h2")); }) << get
                               << base + "/page/5/copy?customerHash=h2" << QByteArray() << normal << true
                               << false;
    QTest::newRow("page copy, no hash") << Builder([] { return pageCopy(Doc, 5, QString()); }) << get
                                        << base + "/page/5/copy" << QByteArray() << normal << true << false;
    // The document file is fetched from the document URL itself, trailing slash and all.
    QTest::newRow("document file") << Builder([] { return documentFile(DocSlash); }) << get
                                   << DocSlash.toString() << QByteArray() << normal << true << false;
    // The order description appends "/json" and carries no redirection marker.
    QTest::newRow("order description")
        << Builder([] { return orderJson(QUrl(QStringLiteral("https://localhost:8443/orders/1001"))); })
        << get << "https://localhost:8443/orders/1001/json" << QByteArray() << normal << false << false;
    // The pages {3, 1, 2, 5} become "1-3,5".
    QTest::newRow("print permission") << Builder([] {
        return printAccess(Doc, {3, 1, 2, 5}, QStringLiteral("h3"));
    }) << get << base + "/access/print?pageNumbers=1-3,5&customerHash=h3"
                                      << QByteArray() << normal << true << false;
    QTest::newRow("copy permission") << Builder([] { return copyAccess(Doc, {4}, QString()); }) << get
                                     << base + "/access/copy?pageNumbers=4" << QByteArray() << normal << true
                                     << false;
}

void TestDocumentApi::builders()
{
    QFETCH(Builder, build);
    QFETCH(int, operation);
    QFETCH(QString, url);
    QFETCH(QByteArray, acceptHeader);
    QFETCH(int, priority);
    QFETCH(bool, redirection);
    QFETCH(bool, pageImage);

    const DocumentApi::Request built = build();
    QCOMPARE(int(built.operation), operation);
    QCOMPARE(QString::fromLatin1(built.request.url().toEncoded()), url);
    QCOMPARE(accept(built.request), acceptHeader);
    QCOMPARE(int(built.request.priority()), priority);
    QCOMPARE(marked(built.request, NetworkAccessManagerEx::RedirectionAttribute,
                    NetworkAccessManagerEx::redirectionMarker()),
             redirection);
    QCOMPARE(marked(built.request, NetworkAccessManagerEx::PageImageAttribute,
                    NetworkAccessManagerEx::pageImageMarker()),
             pageImage);

    // Only the session status declares a content type; nothing else adds headers of its own.
    const bool session = QByteArray(QTest::currentDataTag()).startsWith("session");
    // Both rows whose tag starts with "session" must carry the form content type, and no other row
    // may.
    QCOMPARE(built.request.header(QNetworkRequest::ContentTypeHeader).toByteArray(),
             session ? QByteArray("application/x-www-form-urlencoded") : QByteArray());
    // The raw header count is the Accept header plus that content type, so a builder may add no
    // other header.
    QCOMPARE(built.request.rawHeaderList().size(), int(!acceptHeader.isEmpty()) + int(session));
}

// Exactly one slash joins the document path to the sub-path, whether either side brings one. Query
// and fragment stay after the new path, and a host with no path gets the sub-path alone.
void TestDocumentApi::joinPath_data()
{
    QTest::addColumn<QString>("doc");
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QString>("joined");
    QTest::newRow("no slash") << "https://localhost/d/1"
                              << "/page/sizes"
                              << "https://localhost/d/1/page/sizes";
    QTest::newRow("trailing slash") << "https://localhost/d/1/"
                                    << "/page/sizes"
                                    << "https://localhost/d/1/page/sizes";
    QTest::newRow("relative sub") << "https://localhost/d/1/"
                                  << "page/sizes"
                                  << "https://localhost/d/1/page/sizes";
    QTest::newRow("query stays") << "https://localhost/d/1?s=2#f"
                                 << "/search"
                                 << "https://localhost/d/1/search?s=2#f";
    QTest::newRow("empty path") << "https://localhost"
                                << "/json"
                                << "https://localhost/json";
}

void TestDocumentApi::joinPath()
{
    QFETCH(QString, doc);
    QFETCH(QString, sub);
    QFETCH(QString, joined);
    QCOMPARE(DocumentApi::joinPath(QUrl(doc), sub).toString(), joined);
}

// The text holds "+", a space, "&", "=", "%", a non-ASCII letter and "#". None may appear raw
// where the query would misread it, and full decoding must give the text back exactly.
void TestDocumentApi::queryValuesAreEncoded()
{
    const QString text = QStringLiteral("a+b &c=d%20ü#");
    const QNetworkRequest request = DocumentApi::search(Doc, text).request;
    const QByteArray encoded = request.url().toEncoded();
    QVERIFY2(!encoded.contains("a+b") && !encoded.contains("&c="), encoded.constData());
    QCOMPARE(QUrlQuery(request.url()).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded), text);
}

// pageRangesText sorts, drops duplicates, writes runs as "a-b" and lone pages alone, joined by
// commas. For example {7, 1, 2, 3, 5, 8} sorts to 1, 2, 3, 5, 7, 8 and gives "1-3,5,7-8".
void TestDocumentApi::pageRangesText_data()
{
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QList<int>{} << "";
    QTest::newRow("single") << QList<int>{9} << "9";
    QTest::newRow("gap") << QList<int>{1, 3} << "1,3";
    QTest::newRow("duplicates") << QList<int>{4, 4, 5} << "4-5";
    QTest::newRow("unsorted runs") << QList<int>{7, 1, 2, 3, 5, 8} << "1-3,5,7-8";
    QTest::newRow("one run") << QList<int>{3, 2, 1} << "1-3";
    QTest::newRow("duplicate single") << QList<int>{2, 2, 6} << "2,6";
}

void TestDocumentApi::pageRangesText()
{
    QFETCH(QList<int>, pages);
    QFETCH(QString, text);
    // The global-scope qualifier names the free pageRangesText function.
    QCOMPARE(::pageRangesText(pages), text);
}

// wellFormed is the parser's return value. denied holds the pages whose Access is false, and
// allowed is checked only for well-formed answers.
void TestDocumentApi::accessAnswer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QList<int>>("denied");

    QTest::newRow("allowed") << QByteArray(R"({"Allowed": true})") << true << true << QList<int>{};
    QTest::newRow("denied, no status")
        << QByteArray(R"({"Allowed": false})") << true << false << QList<int>{};
    QTest::newRow("denied, null status")
        << QByteArray(R"({"Allowed": false, "PageStatus": null})") << true << false << QList<int>{};
    // The bare 7 is skipped, page 1 is allowed, and pages 3 and 4 are denied in the order they
    // appear.
    QTest::newRow("denied pages") << QByteArray(
                                         R"({"Allowed": false, "PageStatus": [{"Page": 1, "Access": true},
        {"Page": 3, "Access": false}, 7, {"Page": 4, "Access": false}]})")
                                  << true << false << QList<int>{3, 4};
    // When Allowed is true, PageStatus is not read at all.
    QTest::newRow("allowed ignores status")
        << QByteArray(R"({"Allowed": true, "PageStatus": [{"Page": 2}]})") << true << true << QList<int>{};
    // Allowed must be a boolean: null, a missing key, a root array or non-JSON all make the answer
    // not well formed.
    QTest::newRow("null allowed") << QByteArray(R"({"Allowed": null})") << false << false << QList<int>{};
    QTest::newRow("missing allowed") << QByteArray(R"({"PageStatus": []})") << false << false << QList<int>{};
    QTest::newRow("root array") << QByteArray(R"([{"Allowed": true}])") << false << false << QList<int>{};
    QTest::newRow("not JSON") << QByteArray("<html>403</html>") << false << false << QList<int>{};
    // An entry without Access makes the whole answer not well formed, yet page 2, read before it,
    // is expected to stay in denied.
    QTest::newRow("element without Access") << QByteArray(R"({"Allowed": false, "PageStatus": [
        {"Page": 2, "Access": false}, {"Page": 5}]})")
                                            << false << false << QList<int>{2};
}

void TestDocumentApi::accessAnswer()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, wellFormed);
    QFETCH(bool, allowed);
    QFETCH(QList<int>, denied);

    bool readAllowed = false;
    QList<int> readDenied{99}; // must be cleared
    QCOMPARE(parseAccessAnswer(body, &readAllowed, &readDenied), wellFormed);
    QCOMPARE(readDenied, denied);
    if (wellFormed)
        QCOMPARE(readAllowed, allowed);
}

// Entries without Page or Size, and entries that are not objects, are dropped. Numbers given as
// strings, such as "4" and "420", are accepted, so pages 1, 2 and 4 remain in order.
void TestDocumentApi::pageSizeAnswers()
{
    const QList<PageSizeEntry> sizes = parsePageSizes(R"([
        {"Page": 1, "Size": {"Width": 595, "Height": 842}},
        {"Page": 2, "Size": {"Width": 842.5, "Height": 595}},
        {"Page": 3}, "text", {"Size": {"Width": 1, "Height": 1}},
        {"Page": "4", "Size": {"Width": "420", "Height": 595}}])");
    QCOMPARE(sizes.size(), 3);
    QCOMPARE(sizes.at(0).page, 1u);
    QCOMPARE(sizes.at(0).width, 595.0);
    QCOMPARE(sizes.at(1).width, 842.5);
    QCOMPARE(sizes.at(1).height, 595.0);
    QCOMPARE(sizes.at(2).page, 4u);
    QCOMPARE(sizes.at(2).width, 420.0);
    // Broken JSON and a root object both give an empty list.
    QVERIFY(parsePageSizes("{broken").isEmpty());
    QVERIFY(parsePageSizes(R"({"Page": 1})").isEmpty());
}

void TestDocumentApi::searchHits()
{
    // A rectangle missing Height is dropped and null is skipped. The all-zero rectangle is kept
    // and equals a null QRectF.
    const QList<QRectF> rects = parsePageSearchHits(R"([{"Left": 72, "Top": 133.5, "Width": 20, "Height": 12},
        {"Left": 1, "Top": 2, "Width": 3}, null, {"Left": 0, "Top": 0, "Width": 0, "Height": 0}])");
    QCOMPARE(rects, (QList<QRectF>{QRectF(72, 133.5, 20, 12), QRectF()}));

    // A hit needs both Page and Text, so {Page 2} and {Text x} are dropped.
    const QList<DocumentSearchHit> hits =
        parseDocumentSearchHits(R"([{"Page": 1, "Text": "quick brown fox"}, {"Page": 2}, {"Text": "x"},
        {"Page": 3, "Text": "the fox"}])");
    QCOMPARE(hits.size(), 2);
    QCOMPARE(hits.at(0).page, 1u);
    QCOMPARE(hits.at(0).text, QStringLiteral("quick brown fox"));
    QCOMPARE(hits.at(1).page, 3u);
    QVERIFY(parseDocumentSearchHits("").isEmpty());
}

void TestDocumentApi::failedRequestFinishesOnce()
{
    // A loopback port nobody listens on.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    QNetworkAccessManager manager;
    // Plain http, so the failure comes from the refused TCP connection.
    const QUrl doc(QStringLiteral("http://127.0.0.1:%1/documents/portrait").arg(port));
    WebApiProtocolProxy *reply = DocumentApi::send(&manager, DocumentApi::pageSizes(doc));
    QSignalSpy errors(reply, SIGNAL(error(QNetworkReply::NetworkError)));
    QSignalSpy finished(reply, &WebApiProtocolReply::finished);
    // object() returns the proxy itself, and reply() is its inner network reply while that still
    // exists.
    QCOMPARE(reply->object(), reply);
    QVERIFY(reply->reply());
    // Callers check isFinished() in their finished() handler: it must already say so, although the
    // error is reported before the inner reply is done.
    bool finishedWhenReported = false;
    // Records isFinished at the moment finished is emitted, not afterwards.
    connect(reply, &WebApiProtocolReply::finished, this, [&] { finishedWhenReported = reply->isFinished(); });

    // QTRY_COMPARE runs the event loop until the count matches or its timeout passes.
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(finishedWhenReported);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(reply->error(), QNetworkReply::ConnectionRefusedError);
    QVERIFY(!reply->errorString().isEmpty());
    // The inner reply's own finished() and its deletion follow; neither is reported again.
    QTRY_VERIFY(!reply->reply());
    // One more pass of events, so a late second finished would still be counted.
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 1);
    QVERIFY(reply->isFinished());
    // context returns a writable value per key: the value stored is read back, and a key never set
    // gives an invalid QVariant.
    reply->context(QStringLiteral("pageNumber")) = 4;
    QCOMPARE(reply->context(QStringLiteral("pageNumber")).toInt(), 4);
    QVERIFY(!reply->context(QStringLiteral("url")).isValid());
    // The caller owns the proxy and deletes it.
    delete reply;
}

void TestDocumentApi::noManagerFails()
{
    // Even without a manager a proxy is returned. It fails through the event loop, with
    // UnknownNetworkError, this exact message and no inner reply.
    WebApiProtocolProxy *reply = DocumentApi::send(nullptr, DocumentApi::pageSizes(Doc));
    QSignalSpy errors(reply, SIGNAL(error(QNetworkReply::NetworkError)));
    QSignalSpy finished(reply, &WebApiProtocolReply::finished);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(reply->error(), QNetworkReply::UnknownNetworkError);
    QCOMPARE(reply->errorString(), QStringLiteral("Application error : Undefined NAM"));
    QVERIFY(!reply->reply());
    delete reply;
}

QTEST_GUILESS_MAIN(TestDocumentApi)
#include "tst_documentapi.moc"
