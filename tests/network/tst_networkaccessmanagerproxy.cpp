/*
 * Tests a proxy network access manager that sends its requests through a shared manager owned by a
 * test client, and hands the main-frame reply to a page object. initTestCase starts the client
 * once. init builds a fresh PageDouble and proxy before every test, attaches the client's manager
 * and sets the page. cleanupTestCase drops the proxy before stopping the client. The tests check
 * that only one request to the set main-frame URL is watched, that TLS failures reach the page,
 * that requests and cookies go to the shared manager, and that a proxy with no page still answers.
 */
#include "support/testclient.h"

#include "network/networkaccessmanagerex.h"
#include "network/networkaccessmanagerproxy.h"
#include "network/networkcookiejarex.h"
#include "network/networkcookiejarproxy.h"

#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Stands in for the web page: it records what the watched reply reports.
class PageDouble : public MainFrameReplyWatcher
{
public:
    QList<QNetworkReply::NetworkError> failures;
    int sslErrorReports = 0;

    // The lambdas have no context object, so they stay connected for the reply's whole life and
    // write into this double; a test reads failures and sslErrorReports only after the reply has
    // finished.
    void watchMainFrameReply(QNetworkReply *reply) override
    {
        QObject::connect(reply, &QNetworkReply::errorOccurred,
                         [this](QNetworkReply::NetworkError error) { failures.append(error); });
        QObject::connect(reply, &QNetworkReply::sslErrors,
                         [this](const QList<QSslError> &) { ++sslErrorReports; });
    }
};

namespace {

// A reply that has already finished is accepted at once, because a spy created after the finished
// signal would wait the full 15 s and then report failure.
bool finish(QNetworkReply *reply)
{
    QSignalSpy finished(reply, &QNetworkReply::finished);
    return reply->isFinished() || finished.wait(15000);
}

} // namespace

class TestNetworkAccessManagerProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void onlyTheFirstMainFrameRequestIsWatched();
    void certificateErrorsOfTheMainFrameReachThePage();
    void requestsAndCookiesGoToTheSharedManager();
    void withoutPageTheProxyWorksAlone();

private:
    TestClient m_client;
    std::unique_ptr<PageDouble> m_page;
    std::unique_ptr<NetworkAccessManagerProxy> m_proxy;
};

void TestNetworkAccessManagerProxy::initTestCase()
{
    // QSignalSpy can only record arguments of registered types; the finished spy later reads its
    // QNetworkReply pointer back with value<QNetworkReply *>().
    qRegisterMetaType<QNetworkReply::NetworkError>();
    qRegisterMetaType<QNetworkReply *>();
    QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
}

void TestNetworkAccessManagerProxy::init()
{
    m_page = std::make_unique<PageDouble>();
    m_proxy = std::make_unique<NetworkAccessManagerProxy>();
    m_proxy->attachManager(m_client.manager());
    m_proxy->setPage(m_page.get());
}

void TestNetworkAccessManagerProxy::cleanupTestCase()
{
    // The proxy is destroyed first, so it goes away while the manager it was attached to still
    // exists.
    m_proxy.reset();
    m_client.stop();
}

void TestNetworkAccessManagerProxy::onlyTheFirstMainFrameRequestIsWatched()
{
    // Two different missing paths let a sub-resource fail without matching the URL set as the main
    // frame.
    const QUrl missing = m_client.store()->baseUrl().resolved(QUrl("/no-such-page"));
    const QUrl other = m_client.store()->baseUrl().resolved(QUrl("/also-missing"));
    m_proxy->setMainFrameUrl(missing);

    // A sub-resource that fails before the main document is not the page's business.
    std::unique_ptr<QNetworkReply> subResource(m_proxy->get(QNetworkRequest(other)));
    QVERIFY(finish(subResource.get()));
    QVERIFY(m_page->failures.isEmpty());
    QCOMPARE(m_proxy->mainFrameUrl(), missing);

    // Two passes over the same URL: the first is watched, records ContentNotFoundError and clears
    // mainFrameUrl; the second is no longer watched, so failures still holds exactly one entry.
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<QNetworkReply> reply(m_proxy->get(QNetworkRequest(missing)));
        QVERIFY(finish(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::ContentNotFoundError);
        QCOMPARE(m_page->failures, QList<QNetworkReply::NetworkError>{QNetworkReply::ContentNotFoundError});
        QVERIFY(m_proxy->mainFrameUrl().isEmpty());
    }
}

void TestNetworkAccessManagerProxy::certificateErrorsOfTheMainFrameReachThePage()
{
    StoreEmulator wrongHost({"--cert-mode", "wrong-host"});
    QVERIFY2(wrongHost.start(), qPrintable(wrongHost.errorString()));
    const QUrl url = wrongHost.baseUrl().resolved(QUrl("/support"));
    // The spy listens on the proxy through the QNetworkAccessManager signal, which is what page
    // code connected to its own manager would see.
    QSignalSpy forwarded(m_proxy.get(), &QNetworkAccessManager::sslErrors);
    m_proxy->setMainFrameUrl(url);

    std::unique_ptr<QNetworkReply> reply(m_proxy->get(QNetworkRequest(url)));
    QVERIFY(finish(reply.get()));
    QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
    QCOMPARE(m_page->sslErrorReports, 1);
    QCOMPARE(m_page->failures, QList<QNetworkReply::NetworkError>{QNetworkReply::SslHandshakeFailedError});
    QCOMPARE(forwarded.count(), 1); // seen as coming from the page's own manager, once
}

void TestNetworkAccessManagerProxy::requestsAndCookiesGoToTheSharedManager()
{
    QSignalSpy finishedOnProxy(m_proxy.get(), &QNetworkAccessManager::finished);
    // Counting requests on the shared manager before and after shows that the proxy passed exactly
    // one request on.
    const int before = m_client.manager()->requestCount();
    std::unique_ptr<QNetworkReply> reply(
        m_proxy->get(QNetworkRequest(m_client.store()->baseUrl().resolved(QUrl("/support")))));
    QVERIFY(finish(reply.get()));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(m_client.manager()->requestCount() - before, 1);
    // The reply reports the proxy as its manager, so code holding the proxy still recognises its
    // own replies.
    QCOMPARE(reply->manager(), m_proxy.get());
    QCOMPARE(finishedOnProxy.count(), 1);

    // Replies of the shared manager that came from elsewhere are passed on as well.
    std::unique_ptr<QNetworkReply> foreign(
        m_client.manager()->get(QNetworkRequest(m_client.store()->baseUrl().resolved(QUrl("/")))));
    QVERIFY(finish(foreign.get()));
    QCOMPARE(finishedOnProxy.count(), 2);
    QCOMPARE(finishedOnProxy.last().at(0).value<QNetworkReply *>(), foreign.get());

    // The proxy's cookie jar is a NetworkCookieJarProxy over the client's jar, so a cookie set
    // through it shows up in the shared jar.
    auto *jar = qobject_cast<NetworkCookieJarProxy *>(m_proxy->cookieJar());
    QVERIFY(jar);
    QCOMPARE(jar->sharedJar(), m_client.manager()->cookieJar());
    const QUrl site("https://shop.example.com/");
    QVERIFY(jar->setCookiesFromUrl(QNetworkCookie::parseCookies("viewer=1"), site));
    QCOMPARE(m_client.manager()->cookieJarEx()->cookiesForUrl(site).size(), 1);
    QCOMPARE(jar->cookiesForUrl(site).constFirst().name(), QByteArray("viewer"));
    // The client outlives this test, so its cookies are cleared here to keep them out of later
    // tests.
    m_client.manager()->cookieJarEx()->clearAll();
}

void TestNetworkAccessManagerProxy::withoutPageTheProxyWorksAlone()
{
    // No setPage call is made on this local proxy, and it is requested over plain http through
    // httpBaseUrl.
    NetworkAccessManagerProxy proxy;
    proxy.attachManager(m_client.manager());
    const int before = m_client.manager()->requestCount();
    std::unique_ptr<QNetworkReply> reply(
        proxy.get(QNetworkRequest(m_client.store()->httpBaseUrl().resolved(QUrl("/support")))));
    QVERIFY(finish(reply.get()));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(m_client.manager()->requestCount(), before);
    QCOMPARE(reply->manager(), &proxy);
}

QTEST_MAIN(TestNetworkAccessManagerProxy)
#include "tst_networkaccessmanagerproxy.moc"
