/*
 * Runs NetworkAccessManagerEx against a local test store started by TestClient, whose faults shape
 * each answer and whose request log shows what reached the wire. Most cases use the client's
 * shared manager after init resets the store; others build their own manager on the client's
 * settings directory and add the store's CA file so https works. Attribute markers choose the
 * route: the redirection marker yields a NetworkReplyEx that follows redirects, and the page-image
 * marker sends the request to a PageImageReplyFactory. Further cases cover the synchronisation
 * header signals, the memory and disk caches, and login cookies kept across manager instances.
 */
#include "support/testclient.h"

#include "network/memorynetworkcache.h"
#include "network/networkaccessmanagerex.h"
#include "network/networkcookiejarex.h"
#include "network/networkdualcache.h"
#include "network/networkreplyex.h"
#include "network/pageimagereplyfactory.h"
#include "network/storeaddress.h"
#include "network/webpageforuseragent.h"

#include <QNetworkCacheMetaData>
#include <QNetworkCookieJar>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using SyncSignal = QPair<bool, QByteArray>;
using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

namespace {

// Returns at once for a reply that already finished, since its finished signal will not come
// again; otherwise waits up to 15 seconds and reports whether it came.
bool waitForFinished(QNetworkReply *reply)
{
    if (reply->isFinished())
        return true;
    QSignalSpy finished(reply, &QNetworkReply::finished);
    return finished.wait(15000);
}

// Turns each recorded syncDataAppeared emission into a (flag, data) pair so whole sequences
// compare with QCOMPARE.
QList<SyncSignal> syncSignals(const QSignalSpy &spy)
{
    QList<SyncSignal> result;
    for (const QList<QVariant> &arguments : spy)
        result.append({arguments.at(0).toBool(), arguments.at(1).toByteArray()});
    return result;
}

// Builds a request carrying one marker attribute, the way callers ask the manager for a special
// route.
QNetworkRequest marked(const QUrl &url, QNetworkRequest::Attribute attribute, const QByteArray &marker)
{
    QNetworkRequest request(url);
    request.setAttribute(attribute, marker);
    return request;
}

// Records the requests routed to it and answers them with an ordinary reply of the manager.
class RecordingPageReplies : public PageImageReplyFactory
{
public:
    // Each request the manager hands over, in arrival order.
    QList<QNetworkRequest> requests;

    QNetworkReply *createPageImageReply(NetworkAccessManagerEx *manager,
                                        const QNetworkRequest &request) override
    {
        requests.append(request);
        // The reply comes from the manager's usual get with whatever attributes the request still
        // carries, so the caller can wait on it and check it succeeded.
        return manager->get(request);
    }
};

} // namespace

class TestNetworkAccessManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void redirectionRoute_data();
    void redirectionRoute();
    void routingByMarker_data();
    void routingByMarker();
    void pageImageRouteWithoutFactoryFails();
    void internalSchemeIsNotServed();
    void managerGoesWithRepliesInFlight();
    void userAgentOfTheWebEngine();
    void defaultPortRemoved_data();
    void defaultPortRemoved();
    void synchronisationHeaders_data();
    void synchronisationHeaders();
    void settingsUrlFetchedAndForwarded();
    void canCheckUpdatesOnce();
    void apiRequests_data();
    void apiRequests();
    void loginSurvivesRestart();
    void noSaveAnswerStaysInMemory();
    void ordinaryAnswerIsOnDisk();
    void failureAfterCachedAnswer_data();
    void failureAfterCachedAnswer();

private:
    // Resolves a path against the store's https base URL.
    QUrl storeUrl(const QString &path) const { return m_client.store()->baseUrl().resolved(QUrl(path)); }
    QByteArray fetch(const QUrl &url);

    // Starts and stops the store and owns the shared manager most cases use.
    TestClient m_client;
};

void TestNetworkAccessManager::initTestCase()
{
    // Registered so signals carrying a NetworkError can be recorded or queued.
    qRegisterMetaType<QNetworkReply::NetworkError>();
    QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
    // The address the code under test treats as the store must be this test store's, or the
    // routing and synchronisation checks would look at the wrong host.
    QCOMPARE(storeBaseUrl(), m_client.store()->baseUrl());
    QVERIFY(isStoreHttpsUrl(storeUrl("/support")));
}

void TestNetworkAccessManager::init()
{
    // Every case fetches afresh.
    QVERIFY(m_client.reset());
}

void TestNetworkAccessManager::cleanupTestCase()
{
    m_client.stop();
}

QByteArray TestNetworkAccessManager::fetch(const QUrl &url)
{
    QNetworkRequest request(url);
    // AlwaysNetwork makes the store answer again even when a cached copy exists, so each fetch
    // appears in the request log.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    std::unique_ptr<QNetworkReply> reply(m_client.manager()->get(request));
    // An empty array stands for a timeout or any error.
    return waitForFinished(reply.get()) && reply->error() == QNetworkReply::NoError ? reply->readAll()
                                                                                    : QByteArray();
}

void TestNetworkAccessManager::redirectionRoute_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("tooMany");

    // steps is the number of redirections before the final answer; chains of five or more end with
    // the too-many error.
    QTest::newRow("no redirection") << 0 << false;
    QTest::newRow("3-step chain") << 3 << false;
    QTest::newRow("4-step chain") << 4 << false;
    QTest::newRow("5-step chain") << 5 << true;
    QTest::newRow("6-step chain") << 6 << true;
}

void TestNetworkAccessManager::redirectionRoute()
{
    QFETCH(int, steps);
    QFETCH(bool, tooMany);

    // The page fetched directly is the body the followed chain must end with.
    const QByteArray expectedBody = fetch(storeUrl("/support"));
    QVERIFY(!expectedBody.isEmpty());
    // Cleared after that fetch so the log holds only this case's hops.
    QVERIFY(m_client.store()->clearRequestLog());
    // Makes /support redirect steps times before it answers.
    if (steps > 0)
        QVERIFY(m_client.store()->addFault(StoreFault::redirectChain("/support", steps, 1)));

    const int countBefore = m_client.manager()->requestCount();
    std::unique_ptr<QNetworkReply> reply(
        m_client.manager()->get(marked(storeUrl("/support"), NetworkAccessManagerEx::RedirectionAttribute,
                                       NetworkAccessManagerEx::redirectionMarker())));
    QVERIFY(qobject_cast<NetworkReplyEx *>(reply.get()));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);

    // The store answers at most MaxResponses + 1 times; for example, 3 steps give 4 answers, and
    // the manager's counter must grow by one more than the answers.
    const int responses = qMin(steps + 1, NetworkReplyEx::MaxResponses + 1);
    QCOMPARE(m_client.manager()->requestCount() - countBefore, 1 + responses);
    if (tooMany) {
        // Compared as an int, together with the exact message.
        QCOMPARE(int(reply->error()), 399);
        QCOMPARE(reply->errorString(), QStringLiteral("Error : Too many redirections"));
    } else {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->readAll(), expectedBody);
    }

    // The marker is the client's own business: it never reaches the wire, and every hop is a GET
    // that carries the web engine's user agent.
    const QList<StoreRequest> log = m_client.store()->requestLog();
    // One logged request per answer, none beyond the cap.
    QCOMPARE(log.size(), responses);
    // The expected agent comes from a web page object for the same URL, and every hop must carry
    // it.
    const QByteArray userAgent = WebPageForUserAgent().userAgentForUrl(storeUrl("/support")).toLocal8Bit();
    for (const StoreRequest &request : log) {
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.header("User-Agent"), userAgent);
        // Neither header names nor header values may mention the redirection marker.
        for (const auto &header : request.headers) {
            QVERIFY2(!header.first.contains("X-Folv-Redirection-Required") &&
                         !header.second.contains("X-Folv-Redirection-Required"),
                     header.first.constData());
        }
    }
}

void TestNetworkAccessManager::routingByMarker_data()
{
    QTest::addColumn<QVariant>("redirection");
    QTest::addColumn<QVariant>("pageImage");
    QTest::addColumn<QString>("route");

    // An invalid QVariant leaves the attribute unset.
    const QVariant none;
    const QVariant redirection = NetworkAccessManagerEx::redirectionMarker();
    const QVariant page = NetworkAccessManagerEx::pageImageMarker();
    QTest::newRow("no marker") << none << none << "plain";
    QTest::newRow("redirection marker") << redirection << none << "redirection";
    QTest::newRow("page marker") << none << page << "page";
    // With both markers the page route wins.
    QTest::newRow("both markers") << redirection << page << "page";
    // Only the exact marker of each attribute counts: a different byte array, or the redirection
    // marker put in the page attribute, leaves the plain route.
    QTest::newRow("other values are no marker")
        << QVariant(QByteArray("yes")) << QVariant(redirection) << "plain";
}

void TestNetworkAccessManager::routingByMarker()
{
    QFETCH(QVariant, redirection);
    QFETCH(QVariant, pageImage);
    QFETCH(QString, route);

    // A manager of its own, with a factory that shows what reaches it.
    NetworkAccessManagerEx manager(m_client.settingsDirectory(), nullptr);
    // The store uses its own CA, so each separately built manager must be told to trust it.
    manager.addExtraCaCertificates(m_client.store()->caFile());
    RecordingPageReplies factory;
    manager.setPageImageReplyFactory(&factory);
    // A reference, so reading its size after the reply finished sees what the factory recorded
    // meanwhile.
    const QList<QNetworkRequest> &factoryRequests = factory.requests;

    QNetworkRequest request(storeUrl("/support"));
    request.setAttribute(NetworkAccessManagerEx::RedirectionAttribute, redirection);
    request.setAttribute(NetworkAccessManagerEx::PageImageAttribute, pageImage);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QVERIFY(waitForFinished(reply.get()));
    QCOMPARE(reply->error(), QNetworkReply::NoError);

    // Only the page route reaches the factory.
    QCOMPARE(factoryRequests.size(), route == "page" ? 1 : 0);
    if (route == "page") {
        // The factory gets the stamped request without the page marker (a redirection marker stays
        // for the page reply's own download).
        const QNetworkRequest &given = factoryRequests.constFirst();
        QVERIFY(!given.attribute(NetworkAccessManagerEx::PageImageAttribute).isValid());
        QCOMPARE(given.attribute(NetworkAccessManagerEx::RedirectionAttribute), redirection);
        QVERIFY(given.hasRawHeader("User-Agent"));
    } else {
        // Off the page route, a NetworkReplyEx comes back exactly when the redirection marker is
        // set.
        QCOMPARE(qobject_cast<NetworkReplyEx *>(reply.get()) != nullptr, route == "redirection");
    }
}

void TestNetworkAccessManager::pageImageRouteWithoutFactoryFails()
{
    NetworkAccessManagerEx manager(m_client.settingsDirectory(), nullptr);
    manager.addExtraCaCertificates(m_client.store()->caFile());
    // The page-image marker with no factory set must fail before anything is sent.
    std::unique_ptr<QNetworkReply> reply(manager.get(marked(storeUrl("/documents/portrait/page/1/display"),
                                                            NetworkAccessManagerEx::PageImageAttribute,
                                                            NetworkAccessManagerEx::pageImageMarker())));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(reply->error(), QNetworkReply::ProtocolUnknownError);
    QVERIFY(reply->errorString().contains("Page images are not available"));
    // The empty log shows the failure was decided without contacting the store.
    QVERIFY(m_client.store()->requestLog().isEmpty());
}

void TestNetworkAccessManager::internalSchemeIsNotServed()
{
    // Internal pages fill themselves in after their load failed with this error.
    std::unique_ptr<QNetworkReply> reply(
        m_client.manager()->get(QNetworkRequest(QUrl("folvane://localhost/settings"))));
    QVERIFY(waitForFinished(reply.get()));
    QCOMPARE(reply->error(), QNetworkReply::ProtocolUnknownError);
}

void TestNetworkAccessManager::managerGoesWithRepliesInFlight()
{
    // The first /support request is held back two seconds so it is still in flight when the
    // manager is deleted.
    QVERIFY(m_client.store()->addFault(StoreFault::delay("/support", 2000, 1)));
    // The redirected reply meanwhile follows a two-step chain on /help/.
    QVERIFY(m_client.store()->addFault(StoreFault::redirectChain("/help/", 2, 1)));
    auto *manager = new NetworkAccessManagerEx(m_client.settingsDirectory(), nullptr);
    manager->addExtraCaCertificates(m_client.store()->caFile());
    QPointer<QNetworkReply> redirected =
        manager->get(marked(storeUrl("/help/"), NetworkAccessManagerEx::RedirectionAttribute,
                            NetworkAccessManagerEx::redirectionMarker()));
    QPointer<QNetworkReply> slow = manager->get(QNetworkRequest(storeUrl("/support")));
    // Waits until the store has received the slow request, so the deletion really happens
    // mid-transfer.
    QTRY_VERIFY(m_client.store()->requests("/support").size() == 1);
    delete manager; // owns every reply it made, the followed ones included
    // QPointer becomes null once its object is destroyed, showing both replies went with the
    // manager.
    QVERIFY(redirected.isNull());
    QVERIFY(slow.isNull());
}

void TestNetworkAccessManager::userAgentOfTheWebEngine()
{
    QNetworkRequest request(storeUrl("/support"));
    // Set by the caller but replaced: the store must see the web engine's agent instead.
    request.setRawHeader("User-Agent", "caller's own agent");
    std::unique_ptr<QNetworkReply> reply(m_client.manager()->get(request));
    QVERIFY(waitForFinished(reply.get()));

    const QString expected = WebPageForUserAgent().userAgentForUrl(storeUrl("/support"));
    QVERIFY(expected.contains("WebKit"));
    const QList<StoreRequest> log = m_client.store()->requests("/support");
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.constFirst().header("User-Agent"), expected.toLocal8Bit());
}

void TestNetworkAccessManager::defaultPortRemoved_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QUrl>("sent");

    // Only the URL handed to the wire matters here; nothing listens on the loopback ports 80 and 443.
    QTest::newRow("https 443") << QUrl("https://localhost:443/a?b=1") << QUrl("https://localhost/a?b=1");
    QTest::newRow("http 80") << QUrl("http://127.0.0.1:80/a") << QUrl("http://127.0.0.1/a");
    QTest::newRow("https 8443 kept") << QUrl("https://localhost:8443/a") << QUrl("https://localhost:8443/a");
    QTest::newRow("http 443 kept") << QUrl("http://127.0.0.1:443/a") << QUrl("http://127.0.0.1:443/a");
    QTest::newRow("no port") << QUrl("https://localhost/a") << QUrl("https://localhost/a");
}

void TestNetworkAccessManager::defaultPortRemoved()
{
    QFETCH(QUrl, url);
    QFETCH(QUrl, sent);
    // The reply is inspected at once and then aborted, since only the URL it was given matters.
    std::unique_ptr<QNetworkReply> reply(m_client.manager()->get(QNetworkRequest(url)));
    QCOMPARE(reply->url(), sent);
    // QUrl::port() is -1 when no port is set, so the https 443 row must report -1 while the 8443
    // row keeps 8443.
    QCOMPARE(reply->url().port(), sent.port());
    reply->abort();
}

void TestNetworkAccessManager::synchronisationHeaders_data()
{
    QTest::addColumn<QString>("base"); // "store", "http" (plain port) or "ip" (https, another host name)
    QTest::addColumn<RawHeaders>("headers");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<SyncSignal>>("expected");

    const RawHeaders allowed{{"X-Folv-Synchronization", "allowed"}};
    const RawHeaders disallowed{{"X-Folv-Synchronization", "disallowed"}};
    // An allowed header is expected to give one signal with true and no data, a disallowed one a
    // signal with false.
    const QList<SyncSignal> on{{true, QByteArray()}};
    const QList<SyncSignal> off{{false, QByteArray()}};

    QTest::newRow("allowed") << "store" << allowed << 0 << on;
    QTest::newRow("disallowed") << "store" << disallowed << 0 << off;
    // Any other value gives no signal.
    QTest::newRow("other value") << "store" << RawHeaders{{"X-Folv-Synchronization", "maybe"}} << 0
                                 << QList<SyncSignal>();
    // A 403 from the store counts as disallowed even with no header at all.
    QTest::newRow("403 from the store") << "store" << RawHeaders() << 403 << off;
    QTest::newRow("allowed over plain http") << "http" << allowed << 0 << QList<SyncSignal>();
    QTest::newRow("allowed from another host") << "ip" << allowed << 0 << QList<SyncSignal>();
    QTest::newRow("403 from another host") << "ip" << RawHeaders() << 403 << QList<SyncSignal>();
}

void TestNetworkAccessManager::synchronisationHeaders()
{
    QFETCH(QString, base);
    QFETCH(RawHeaders, headers);
    QFETCH(int, status);
    QFETCH(QList<SyncSignal>, expected);

    // A non-zero status replaces the answer's status; otherwise the row's headers are added to a
    // normal 200 answer.
    StoreFault fault =
        status ? StoreFault::status("/support", status) : StoreFault::headers("/support", headers);
    QVERIFY(m_client.store()->addFault(fault));
    QUrl url = storeUrl("/support");
    // The http row moves to the store's plain port with the same path; the ip row keeps https and
    // the port but reaches the server as 127.0.0.1.
    if (base == "http")
        url = m_client.store()->httpBaseUrl().resolved(QUrl("/support"));
    else if (base == "ip")
        url.setHost("127.0.0.1");

    QSignalSpy sync(m_client.manager(), &NetworkAccessManagerEx::syncDataAppeared);
    std::unique_ptr<QNetworkReply> reply(m_client.manager()->get(QNetworkRequest(url)));
    QVERIFY(waitForFinished(reply.get()));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status ? status : 200);
    QCOMPARE(syncSignals(sync), expected);
}

void TestNetworkAccessManager::settingsUrlFetchedAndForwarded()
{
    // The store's login yields a FedAuth cookie, placed in the shared jar so the following
    // requests are authenticated.
    const QNetworkCookie login = m_client.store()->login("alice");
    QVERIFY(login.name() == "FedAuth");
    m_client.manager()->cookieJar()->setCookiesFromUrl({login}, m_client.store()->baseUrl());
    // The settings the store is expected to hand back verbatim later.
    const QByteArray settings = "{language:'ru',subTabNum:2}";
    QNetworkRequest update(storeUrl("/settings/update"));
    update.setHeader(QNetworkRequest::ContentTypeHeader, "text/javascript");
    std::unique_ptr<QNetworkReply> stored(m_client.manager()->post(update, settings));
    QVERIFY(waitForFinished(stored.get()));
    QCOMPARE(stored->error(), QNetworkReply::NoError);

    // From the store: the settings are fetched and forwarded after the header's own signal.
    QVERIFY(m_client.store()->addFault(
        StoreFault::synchronization("/support", true, storeUrl("/settings/current"), 1)));
    QSignalSpy sync(m_client.manager(), &NetworkAccessManagerEx::syncDataAppeared);
    std::unique_ptr<QNetworkReply> reply(m_client.manager()->get(QNetworkRequest(storeUrl("/support"))));
    QTRY_COMPARE_WITH_TIMEOUT(sync.count(), 2, 15000);
    // The second signal carries the body fetched from the address the header names, byte for byte
    // what was posted.
    QCOMPARE(syncSignals(sync), (QList<SyncSignal>{{true, QByteArray()}, {true, settings}}));

    // A settings address outside the https store site is not followed.
    sync.clear();
    // Same path, but on plain http and so outside the store site.
    const QUrl plain = m_client.store()->httpBaseUrl().resolved(QUrl("/settings/current"));
    QVERIFY(m_client.store()->addFault(StoreFault::synchronization("/support", true, plain, 1)));
    const int countBefore = m_client.manager()->requestCount();
    reply.reset(m_client.manager()->get(QNetworkRequest(storeUrl("/support"))));
    QVERIFY(waitForFinished(reply.get()));
    // Only the /support request went out; the settings address was not fetched.
    QCOMPARE(m_client.manager()->requestCount() - countBefore, 1);
    QCOMPARE(syncSignals(sync), (QList<SyncSignal>{{true, QByteArray()}}));
    m_client.manager()->cookieJarEx()->clearAll(); // log out for the tests that follow
}

void TestNetworkAccessManager::canCheckUpdatesOnce()
{
    NetworkAccessManagerEx manager(m_client.settingsDirectory(), nullptr);
    manager.addExtraCaCertificates(m_client.store()->caFile());
    QSignalSpy canCheck(&manager, &NetworkAccessManagerEx::canCheckUpdates);

    // Nothing answers on loopback port 1, and a failed request must not emit canCheckUpdates.
    std::unique_ptr<QNetworkReply> failed(manager.get(QNetworkRequest(QUrl("https://127.0.0.1:1/"))));
    QVERIFY(waitForFinished(failed.get()));
    QVERIFY(failed->error() != QNetworkReply::NoError);
    QCOMPARE(canCheck.count(), 0);

    // Two successful store answers, yet the count stays at one after the second.
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(storeUrl("/support"))));
        QVERIFY(waitForFinished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(canCheck.count(), 1);
    }
}

void TestNetworkAccessManager::apiRequests_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QByteArray>("method");

    QTest::newRow("post") << int(QNetworkAccessManager::PostOperation) << QByteArray("POST");
    QTest::newRow("get") << int(QNetworkAccessManager::GetOperation) << QByteArray("GET");
    // Any operation other than post or get is expected to go out as HEAD.
    QTest::newRow("anything else") << int(QNetworkAccessManager::PutOperation) << QByteArray("HEAD");
}

void TestNetworkAccessManager::apiRequests()
{
    QFETCH(int, operation);
    QFETCH(QByteArray, method);

    // A QPointer, because the reply deletes itself and a plain pointer would dangle.
    QPointer<QNetworkReply> reply =
        m_client.manager()->sendApiRequest(QNetworkAccessManager::Operation(operation),
                                           QNetworkRequest(storeUrl("/documents/portrait/page/sizes")));
    QVERIFY(reply);

    // The reply deletes itself once it has finished.
    QTRY_VERIFY_WITH_TIMEOUT(reply.isNull(), 15000);
    const QList<StoreRequest> log = m_client.store()->requests("/documents/portrait/page/sizes");
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.constFirst().method, method);
    // No body is sent, even for POST.
    QVERIFY(log.constFirst().body.isEmpty());
}

void TestNetworkAccessManager::loginSurvivesRestart()
{
    const QUrl privateResource = storeUrl("/settings/current");
    // Takes ownership of the started reply and gives its HTTP status, or -1 when it did not finish
    // in time.
    const auto statusOf = [](QNetworkReply *started) {
        std::unique_ptr<QNetworkReply> reply(started);
        return waitForFinished(reply.get())
                   ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                   : -1;
    };
    {
        NetworkAccessManagerEx first(m_client.settingsDirectory(), nullptr);
        first.addExtraCaCertificates(m_client.store()->caFile());
        // Starts logged out, whatever an earlier case left in the shared settings directory.
        first.cookieJarEx()->clearAll();
        QCOMPARE(statusOf(first.get(QNetworkRequest(privateResource))), 403);
        QNetworkRequest login(storeUrl("/login"));
        login.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // Any 3xx answer counts as a successful login: 302 / 100 is 3.
        QVERIFY(statusOf(first.post(login, QByteArray("user=bob"))) / 100 == 3);
        QCOMPARE(statusOf(first.get(QNetworkRequest(privateResource))), 200);
    }
    {
        // A new manager on the same directory reloads the stored login cookie, so the private
        // resource answers 200.
        NetworkAccessManagerEx afterRestart(m_client.settingsDirectory(), nullptr);
        afterRestart.addExtraCaCertificates(m_client.store()->caFile());
        QCOMPARE(statusOf(afterRestart.get(QNetworkRequest(privateResource))), 200);
        // The logout must also reach the disk, since a third manager is refused afterwards.
        QVERIFY(statusOf(afterRestart.get(QNetworkRequest(storeUrl("/logout")))) / 100 == 3);
    }
    NetworkAccessManagerEx afterLogout(m_client.settingsDirectory(), nullptr);
    afterLogout.addExtraCaCertificates(m_client.store()->caFile());
    QCOMPARE(statusOf(afterLogout.get(QNetworkRequest(privateResource))), 403);
}

void TestNetworkAccessManager::noSaveAnswerStaysInMemory()
{
    const QUrl url = storeUrl("/support");
    // The answer may be cached for an hour but carries the No-Save extension, so it must be kept
    // in memory only.
    QVERIFY(m_client.store()->addFault(StoreFault::headers(
        "/support", {{"Cache-Control", "public, max-age=3600"}, {"cache-extension", "No-Save"}})));
    QVERIFY(!fetch(url).isEmpty());
    QVERIFY(m_client.manager()->dualCache()->memoryCache()->metaData(url).isValid());
    QVERIFY(!m_client.manager()->dualCache()->diskCache()->metaData(url).isValid());

    QNetworkRequest request(url);
    // PreferCache lets the memory copy answer, and the source attribute shows no new request was
    // needed.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    std::unique_ptr<QNetworkReply> cached(m_client.manager()->get(request));
    QVERIFY(waitForFinished(cached.get()));
    QVERIFY(cached->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool());

    // A new manager starts with an empty memory cache and has nothing on disk, so it does not know
    // the URL.
    NetworkAccessManagerEx restarted(m_client.settingsDirectory(), nullptr);

    restarted.addExtraCaCertificates(m_client.store()->caFile());
    QVERIFY(!restarted.dualCache()->contains(url));
}

void TestNetworkAccessManager::ordinaryAnswerIsOnDisk()
{
    const QUrl url = storeUrl("/support");
    // Plain cacheable headers make a normal answer, stored on disk and not in memory.
    QVERIFY(m_client.store()->addFault(StoreFault::cacheable("/support")));
    QVERIFY(!fetch(url).isEmpty());
    QVERIFY(!m_client.manager()->dualCache()->memoryCache()->metaData(url).isValid());

    NetworkAccessManagerEx restarted(m_client.settingsDirectory(), nullptr);

    restarted.addExtraCaCertificates(m_client.store()->caFile());
    QVERIFY(restarted.dualCache()->diskCache()->metaData(url).isValid());
    bool cached = false;
    // reportStatusOfUrlCache fills the bool out-parameter; a restarted manager finds the disk
    // entry.
    restarted.reportStatusOfUrlCache(url, cached);
    QVERIFY(cached);
}

void TestNetworkAccessManager::failureAfterCachedAnswer_data()
{
    // Neither load control lets the cached copy answer without asking the store, and the third row
    // goes through NetworkReplyEx.
    QTest::addColumn<int>("loadControl");
    QTest::addColumn<bool>("followRedirections");
    QTest::newRow("prefer network") << int(QNetworkRequest::PreferNetwork) << false;
    QTest::newRow("always network") << int(QNetworkRequest::AlwaysNetwork) << false;
    QTest::newRow("following redirections") << int(QNetworkRequest::PreferNetwork) << true;
}

void TestNetworkAccessManager::failureAfterCachedAnswer()
{
    // The store's earlier answer is on disk and must be asked again; the store now fails. The
    // caller sees the failure as the store sent it, not the cached answer's status.
    QFETCH(int, loadControl);
    QFETCH(bool, followRedirections);
    const QUrl url = storeUrl("/support");
    // no-cache with Last-Modified stores the answer but requires it to be checked with the store
    // before reuse.
    QVERIFY(m_client.store()->addFault(StoreFault::headers(
        "/support", {{"Cache-Control", "no-cache"}, {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}})));
    QVERIFY(!fetch(url).isEmpty());
    QVERIFY(m_client.manager()->dualCache()->diskCache()->metaData(url).isValid());
    // The cache headers are dropped and every following answer becomes a 500.
    QVERIFY(m_client.store()->clearFaults());
    QVERIFY(m_client.store()->addFault(StoreFault::status("/support", 500)));

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, loadControl);
    if (followRedirections)
        request.setAttribute(NetworkAccessManagerEx::RedirectionAttribute,
                             NetworkAccessManagerEx::redirectionMarker());
    std::unique_ptr<QNetworkReply> reply(m_client.manager()->get(request));
    QVERIFY(waitForFinished(reply.get()));
    // Two GETs: the first fetch and the revalidation.
    QCOMPARE(m_client.store()->requests("/support", "GET").size(), 2);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
    QCOMPARE(reply->error(), QNetworkReply::InternalServerError);
    // The reply must not be marked as coming from the cache even though a cached copy existed.
    QVERIFY(!reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool());
}

QTEST_MAIN(TestNetworkAccessManager)
#include "tst_networkaccessmanager.moc"
