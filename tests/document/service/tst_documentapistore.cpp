/*
 * Tests the document-interface request builders against the store emulator that TestClient starts.
 * Each case builds a request, sends it through the client's network manager, waits for the answer,
 * then checks the parsed result and the store's log of requests. init() clears faults and the log
 * before every case, so logged counts and injected failures belong to the running case alone.
 * wait() turns the proxy's error() and finished() signals into an Answer that later checks can
 * read after the reply is gone.
 */
#include "support/testclient.h"

#include "document/service/documentapi.h"
#include "document/service/documentapianswers.h"
#include "document/service/webapiprotocolreply.h"
#include "network/networkaccessmanagerex.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The request builders against the store emulator, through the client's network manager.
class TestDocumentApiStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void jsonAnswers();
    void permissions();
    void statisticsAndSession();
    void failedRequestFinishesOnce();

private:
    // What a caller saw: how often each signal fired, plus the error, HTTP status and body
    // captured on the first finished().
    struct Answer
    {
        int finished = 0;
        int errors = 0;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        int status = 0;
        QByteArray body;
    };
    // Waits for the reply and reads it in its finished() handler, as callers do.
    Answer wait(WebApiProtocolProxy *proxy);

    TestClient m_client;
};

void TestDocumentApiStore::initTestCase()
{
    qRegisterMetaType<QNetworkReply::NetworkError>();
    QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
}

void TestDocumentApiStore::init()
{
    // Without this reset, a fault or logged request from an earlier case would change the counts
    // checked below, such as the three requests in jsonAnswers.
    QVERIFY(m_client.store()->clearFaults());
    QVERIFY(m_client.store()->clearRequestLog());
}

void TestDocumentApiStore::cleanupTestCase()
{
    m_client.stop();
}

TestDocumentApiStore::Answer TestDocumentApiStore::wait(WebApiProtocolProxy *proxy)
{
    Answer answer;
    // Destroying this context object at return drops both connections, so no late signal writes
    // into the dead local answer.
    QObject context;
    connect(proxy, QOverload<QNetworkReply::NetworkError>::of(&WebApiProtocolReply::error), &context,
            [&answer] { ++answer.errors; });
    connect(proxy, &WebApiProtocolReply::finished, &context, [&answer, proxy] {
        // Post-increment: the first call sees 0 and records the reply; any later call only raises
        // the count, so a duplicate finished() shows as finished == 2 while the first data stays.
        if (answer.finished++)
            return;
        answer.error = proxy->error();
        // With no inner reply left, status stays 0 and body empty.
        if (QNetworkReply *reply = proxy->reply()) {
            answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer.body = reply->readAll();
        }
    });
    if (!QTest::qWaitFor([&answer] { return answer.finished > 0; }, 20000))
        return answer; // finished stays 0: the caller's check fails
    // A second report could only come before the inner reply is gone: it deletes itself last.
    QTest::qWaitFor([proxy] { return !proxy->reply(); }, 20000);
    return answer;
}

void TestDocumentApiStore::jsonAnswers()
{
    const QUrl doc = m_client.store()->documentUrl(QStringLiteral("mixed"));
    std::unique_ptr<WebApiProtocolProxy> sizes(
        DocumentApi::send(m_client.manager(), DocumentApi::pageSizes(doc)));
    const Answer sizesAnswer = wait(sizes.get());
    QCOMPARE(sizesAnswer.finished, 1);
    QCOMPARE(sizesAnswer.status, 200);
    const QList<PageSizeEntry> pages = parsePageSizes(sizesAnswer.body);
    // Page numbers are 1-based, so index 2 holds page 3.
    QCOMPARE(pages.size(), 4);
    QCOMPARE(pages.at(2).page, 3u);
    QCOMPARE(QSizeF(pages.at(2).width, pages.at(2).height), QSizeF(420, 595));

    const QUrl portrait = m_client.store()->documentUrl(QStringLiteral("portrait"));
    std::unique_ptr<WebApiProtocolProxy> search(
        DocumentApi::send(m_client.manager(), DocumentApi::search(portrait, QStringLiteral("fox"))));
    const QList<DocumentSearchHit> hits = parseDocumentSearchHits(wait(search.get()).body);
    QCOMPARE(hits.size(), 2);
    QCOMPARE(hits.at(0).page, 1u);
    QCOMPARE(hits.at(1).page, 3u);

    std::unique_ptr<WebApiProtocolProxy> pageSearch(
        DocumentApi::send(m_client.manager(), DocumentApi::pageSearch(portrait, 1, QStringLiteral("fox"))));
    const QList<QRectF> rects = parsePageSearchHits(wait(pageSearch.get()).body);
    QCOMPARE(rects.size(), 1);
    QVERIFY(qAbs(rects.first().left() - 163) < 3);

    // The JSON requests asked for JSON.
    const QList<StoreRequest> logged = m_client.store()->requests(QStringLiteral("/documents/.*"));
    // The pattern matches the sizes, search and page-search requests above, one each.
    QCOMPARE(logged.size(), 3);
    for (const StoreRequest &request : logged)
        QCOMPARE(request.header("Accept"), QByteArray("application/json,text/plain,text/javascript"));
}

void TestDocumentApiStore::permissions()
{
    const QUrl doc = m_client.store()->documentUrl(QStringLiteral("mixed"));
    std::unique_ptr<QNetworkReply> reply(
        m_client.manager()->get(DocumentApi::printAccess(doc, {4, 1, 2, 3}, QString()).request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(20000));
    // Starts true so the check below proves the parser set it to false.
    bool allowed = true;
    QList<int> denied;
    QVERIFY(parseAccessAnswer(reply->readAll(), &allowed, &denied));
    QVERIFY(!allowed);
    // The denied pages are expected in ascending order, whatever order the request listed them in.
    QCOMPARE(denied, (QList<int>{2, 4}));
    const QList<StoreRequest> logged =
        m_client.store()->requests(QStringLiteral("/documents/mixed/access/print"));
    QCOMPARE(logged.size(), 1);
    QCOMPARE(logged.first().queryItem(QStringLiteral("pageNumbers")), QStringLiteral("1-4"));

    // The order's customer hash grants the pages of that order.
    std::unique_ptr<QNetworkReply> granted(
        m_client.manager()->get(DocumentApi::copyAccess(doc, {2, 4}, QStringLiteral("hash-1002")).request));
    QSignalSpy grantedFinished(granted.get(), &QNetworkReply::finished);
    QVERIFY(grantedFinished.wait(20000));
    // Reuses allowed and denied from the first request; the parser must now set allowed to true.
    QVERIFY(parseAccessAnswer(granted->readAll(), &allowed, &denied));
    QVERIFY(allowed);
}

void TestDocumentApiStore::statisticsAndSession()
{
    const QUrl doc = m_client.store()->documentUrl(QStringLiteral("portrait"));
    std::unique_ptr<WebApiProtocolProxy> statistics(
        DocumentApi::send(m_client.manager(), DocumentApi::displayStatistics(doc, 2)));
    QCOMPARE(wait(statistics.get()).status, 200);
    const QList<StoreRequest> posts =
        m_client.store()->requests(QStringLiteral("/documents/portrait/page/2/display/statistics"));
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().method, QByteArray("POST"));

    std::unique_ptr<WebApiProtocolProxy> session(
        DocumentApi::send(m_client.manager(), DocumentApi::sessionStatus(doc)));
    QCOMPARE(wait(session.get()).status, 200);
    // From here the store answers session checks for this document with 403 until the session is
    // renewed.
    QVERIFY(m_client.store()->expireSession(QStringLiteral("portrait")));
    std::unique_ptr<WebApiProtocolProxy> expired(
        DocumentApi::send(m_client.manager(), DocumentApi::sessionStatus(doc)));
    const Answer answer = wait(expired.get());
    QCOMPARE(answer.status, 403);
    // HTTP 403 surfaces as ContentAccessDenied while the status itself stays readable.
    QCOMPARE(answer.error, QNetworkReply::ContentAccessDenied);
    // init() does not renew sessions, so without this step later cases would still see the expired
    // session.
    QVERIFY(m_client.store()->renewSession(QStringLiteral("portrait")));
}

void TestDocumentApiStore::failedRequestFinishesOnce()
{
    // Through the redirection-following route, which reports error() and then finished().
    QVERIFY(m_client.store()->addFault(
        StoreFault::status(QStringLiteral("/documents/portrait/page/sizes"), 500)));
    std::unique_ptr<WebApiProtocolProxy> proxy(
        DocumentApi::send(m_client.manager(),
                          DocumentApi::pageSizes(m_client.store()->documentUrl(QStringLiteral("portrait")))));
    const Answer answer = wait(proxy.get());
    QCOMPARE(answer.finished, 1);
    // Exactly one error() next to one finished() shows the failure is reported once, not once per
    // route.
    QCOMPARE(answer.errors, 1);
    QCOMPARE(answer.error, QNetworkReply::InternalServerError);
    QCOMPARE(answer.status, 500);
    // The 500 body is not a page-size list, so parsing yields nothing.
    QVERIFY(parsePageSizes(answer.body).isEmpty());
}

QTEST_MAIN(TestDocumentApiStore)
#include "tst_documentapistore.moc"
