// The store emulator as a program: command line, data folder, certificates, fault rules and the
// journal of requests that client tests rely on.

#include "storehttpclient.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A single emulator, started once in initTestCase, serves every slot; init clears its fault rules
// and request journal before each slot, so counts such as the four journal entries in
// redirectChain only see that slot's own traffic. Slots that need other arguments or another root
// start a StoreEmulator of their own, which ends with the slot.
class TestStoreServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void commandLine_data();
    void commandLine();
    void portInUseIsRefused();
    void dataFolder();
    void servesAnyFolderOfPdfs();
    void controlOnlyOnRequest();
    void scenarioAndCatalogueSettings();
    void certificateModes_data();
    void certificateModes();

    void statusFaults_data();
    void statusFaults();
    void faultsCountAndClear();
    void redirectChain();
    void connectionCutMidBody();
    void slowBody();
    void extraHeaders();
    void journalRecordsTheWire();
    void concurrentRequests();

private:
    // The path is appended to the document URL as text because QUrl::resolved with an absolute
    // path would drop the document's own segments; api("long", "/page/sizes") reaches the path
    // that faults written as "/documents/long/page/sizes" match.
    QUrl api(const QString &id, const QString &path) const
    {
        return QUrl(m_store.documentUrl(id).toString() + path);
    }

    StoreEmulator m_store;
    // Held by pointer so that dataFolder can build a new client after the store restarts.
    std::unique_ptr<StoreHttpClient> m_client;
};

// The client is built only after a successful start, since it is made from the running store; a
// failed start ends the whole run with the store's error text.
void TestStoreServer::initTestCase()
{
    QVERIFY2(m_store.start(), qPrintable(m_store.errorString()));
    m_client.reset(new StoreHttpClient(m_store));
}

// Without this, a rule with no count or a journal entry left by an earlier slot would change the
// answers and counts the next slot checks.
void TestStoreServer::init()
{
    QVERIFY(m_store.clearFaults());
    QVERIFY(m_store.clearRequestLog());
}

// DATA and ROOT are placeholders that commandLine replaces with a fresh temporary folder and the
// samples folder; each row expects an exit code and a piece of the program's combined output.
// 70000 is above the largest TCP port, 65535, and "missing value" passes --root with nothing after
// it.
void TestStoreServer::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: folvane-store --root DIR --data DIR";
    QTest::newRow("no root") << QStringList{"--data", "DATA"} << 1 << "--root and --data are required";
    QTest::newRow("unknown option") << QStringList{"--root", "ROOT", "--data", "DATA", "--bogus", "1"} << 1
                                    << "unknown option --bogus";
    QTest::newRow("bad port") << QStringList{"--root", "ROOT", "--data", "DATA", "--https-port", "70000"} << 1
                              << "invalid https port";
    QTest::newRow("bad cert mode") << QStringList{"--root", "ROOT", "--data", "DATA", "--cert-mode", "odd"}
                                   << 1 << "unknown certificate mode odd";
    QTest::newRow("missing root") << QStringList{"--root", "/nonexistent/folder", "--data", "DATA"} << 1
                                  << "does not exist";
    QTest::newRow("missing value") << QStringList{"--root"} << 1 << "missing value";
}

void TestStoreServer::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QTemporaryDir data;
    // The anchored patterns replace only whole arguments equal to a placeholder, so option names
    // such as "--data" stay as they are.
    arguments.replaceInStrings(QRegularExpression("^DATA$"), data.path());
    arguments.replaceInStrings(QRegularExpression("^ROOT$"), StoreEmulator::samplesDir());
    QProcess process;
    process.start(StoreEmulator::executable(), arguments);
    // A program that does not exit within 20 seconds fails the row instead of hanging the run.
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), exitCode);
    // Usage text and errors may go to either stream, so both are searched together.
    const QString text =
        QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
    QVERIFY2(text.contains(output), qPrintable(text));
}

void TestStoreServer::portInUseIsRefused()
{
    // A second store on the same port must fail, not share the port with the first.
    QTemporaryDir data;
    QProcess process;
    // The running store's HTTPS port is passed and the HTTP port is 0, so the HTTPS port is the
    // only one that can collide.
    process.start(StoreEmulator::executable(),
                  {"--root", StoreEmulator::samplesDir(), "--data", data.path(), "--https-port",
                   QString::number(m_store.httpsPort()), "--http-port", "0"});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("cannot listen on 127.0.0.1 port"));
}

void TestStoreServer::dataFolder()
{
    const QFileInfo folder(m_store.dataDir());
    // The data folder must give no read to group or others and no write to others.
    QCOMPARE(int(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther)), 0);
    for (const char *key : {"ca.key", "server.key"}) {
        const QFileInfo file(QDir(m_store.dataDir()).filePath(key));
        QVERIFY2(file.exists(), key);
        // Each key file must carry exactly the owner's read and write bits, nothing for group or
        // others.
        QCOMPARE(file.permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
    QCOMPARE(m_store.caCertificates().size(), 1);

    // A restart keeps the CA: clients that trust it go on trusting the store.
    const QByteArray before = m_store.caCertificates().at(0).toDer();
    QVERIFY2(m_store.restart(), qPrintable(m_store.errorString()));
    QCOMPARE(m_store.caCertificates().at(0).toDer(), before);
    // The old client was built from the store before the restart, so it is replaced before the
    // check that the restarted store is reached without SSL errors.
    m_client.reset(new StoreHttpClient(m_store));
    const StoreAnswer answer = m_client->get(m_store.baseUrl());
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.sslErrors.isEmpty());
    // The certificate names localhost and 127.0.0.1.
    QCOMPARE(m_client->get(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(m_store.httpsPort()))).status,
             200);
}

void TestStoreServer::servesAnyFolderOfPdfs()
{
    // The fixtures folder has no catalogue: every PDF is served under its base name.
    StoreEmulator fixtures({}, QStringLiteral(FOLVANE_FIXTURES_DIR));
    QVERIFY2(fixtures.start(), qPrintable(fixtures.errorString()));
    StoreHttpClient client(fixtures);
    const StoreAnswer sizes = client.get(QUrl(fixtures.documentUrl("rotated").toString() + "/page/sizes"));
    QCOMPARE(sizes.status, 200);
    // The rotated fixture must report two page sizes.
    QCOMPARE(sizes.json().array().size(), 2);
    const StoreAnswer access =
        client.get(QUrl(fixtures.documentUrl("portrait").toString() + "/access/print?pageNumbers=1-3"));
    QCOMPARE(access.json().object().value("Allowed").toBool(), true);
    // The generator script beside the PDFs is no document.
    QCOMPARE(client.get(fixtures.documentUrl("make_fixtures")).status, 404);
}

void TestStoreServer::controlOnlyOnRequest()
{
    QTemporaryDir data;
    QProcess process;
    // Unlike StoreEmulator, this launch passes only the root, data and ports, and the test expects
    // the control paths to answer 404 under these arguments.
    process.start(StoreEmulator::executable(), {"--root", StoreEmulator::samplesDir(), "--data", data.path(),
                                                "--https-port", "0", "--http-port", "0"});
    QVERIFY(process.waitForStarted());
    // The program's first line on standard output announces the ports it got; the wait gives it up
    // to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 20000);
    const QRegularExpressionMatch match =
        QRegularExpression("^folvane-store listening https=(\\d+) http=(\\d+)\n$")
            .match(QString::fromLatin1(process.readLine()));
    QVERIFY(match.hasMatch());
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.post(
        QNetworkRequest(
            QUrl(QStringLiteral("http://127.0.0.1:%1/__control/faults/clear").arg(match.captured(2)))),
        QByteArray());
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(20000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    // The reply is deleted by hand because the manager keeps its replies until it is destroyed
    // itself.
    delete reply;
    // The program does not exit by itself, so it is killed and reaped before the slot ends.
    process.kill();
    process.waitForFinished();
}

void TestStoreServer::scenarioAndCatalogueSettings()
{
    QTemporaryDir root;
    QVERIFY(QFile::copy(FOLVANE_FIXTURES_DIR "/long.pdf", root.filePath("long.pdf")));
    QFile catalogue(root.filePath("catalogue.json"));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    // One entry maps the id "book" to long.pdf and sets the title, saving, start page and
    // printing, so each setting can be checked in the answers below; the angle brackets in the
    // title test escaping in the reading page.
    catalogue.write(R"({"documents": [{"id": "book", "file": "long.pdf", "title": "A <book>", "noSave": true,
                        "startPage": 7, "print": false}]})");
    catalogue.close();
    QFile scenario(root.filePath("scenario.json"));
    QVERIFY(scenario.open(QIODevice::WriteOnly));
    // A fault with "times": 1 answers only the first matching request, so the first page-sizes
    // request gets 500 and the second the real 200.
    scenario.write(R"({"faults": [{"path": "/documents/book/page/sizes", "status": 500, "times": 1}]})");
    scenario.close();

    StoreEmulator store({"--scenario", scenario.fileName()}, root.path());
    QVERIFY2(store.start(), qPrintable(store.errorString()));
    StoreHttpClient client(store);
    QCOMPARE(client.get(QUrl(store.documentUrl("book").toString() + "/page/sizes")).status, 500);
    QCOMPARE(client.get(QUrl(store.documentUrl("book").toString() + "/page/sizes")).status, 200);
    const StoreAnswer page = client.get(QUrl(store.documentUrl("book").toString() + "/page/7/display"));
    // "noSave" in the catalogue shows up as this header on page answers.
    QCOMPARE(page.header("cache-extension"), QByteArray("no-save"));
    const QString html = QString::fromUtf8(client.get(store.readingPageUrl("book")).body);
    QVERIFY(html.contains("<param name=\"pageNumber\" value=\"7\">"));
    QVERIFY(html.contains("<param name=\"printAllowed\" value=\"false\">"));
    // The title must appear escaped, with the brackets as entities, not as raw markup.
    QVERIFY(html.contains("A &lt;book&gt;"));
}

void TestStoreServer::certificateModes_data()
{
    QTest::addColumn<QString>("mode");
    // Each mode must make the handshake fail, and the expected error must be among those reported.
    QTest::addColumn<QSslError::SslError>("error");
    QTest::newRow("wrong host") << "wrong-host" << QSslError::HostNameMismatch;
    QTest::newRow("self-signed") << "self-signed" << QSslError::SelfSignedCertificate;
    QTest::newRow("expired") << "expired" << QSslError::CertificateExpired;
}

void TestStoreServer::certificateModes()
{
    QFETCH(QString, mode);
    QFETCH(QSslError::SslError, error);
    StoreEmulator store({"--cert-mode", mode});
    QVERIFY2(store.start(), qPrintable(store.errorString()));
    StoreHttpClient client(store);
    const StoreAnswer answer = client.get(store.baseUrl());
    QCOMPARE(answer.error, QNetworkReply::SslHandshakeFailedError);
    QStringList seen;
    bool found = false;
    // All reported errors are collected so a failure message shows which ones came instead.
    for (const QSslError &sslError : answer.sslErrors) {
        seen << sslError.errorString();
        found = found || sslError.error() == error;
    }
    QVERIFY2(found, qPrintable(seen.join("; ")));
}

void TestStoreServer::statusFaults_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("401") << 401 << QByteArray("text/html; charset=utf-8");
    QTest::newRow("403") << 403 << QByteArray("text/html; charset=utf-8");
    QTest::newRow("404 bare") << 404 << QByteArray();
    QTest::newRow("405") << 405 << QByteArray("text/html; charset=utf-8");
    QTest::newRow("500") << 500 << QByteArray("text/html; charset=utf-8");
}

void TestStoreServer::statusFaults()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    // "\\d+" in the C++ source is the pattern \d+, so the rule matches any page number's display
    // path.
    QVERIFY(m_store.addFault(StoreFault::status("/documents/portrait/page/\\d+/display", status)));
    const StoreAnswer answer = m_client->get(api("portrait", "/page/2/display"));
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.header("Content-Type"), contentType);
    QCOMPARE(answer.body.isEmpty(), contentType.isEmpty());
    // Only the matching paths fail.
    QCOMPARE(m_client->get(api("portrait", "/page/sizes")).status, 200);
}

void TestStoreServer::faultsCountAndClear()
{
    // The first rule answers two times; the second has no count and stays until cleared.
    QVERIFY(m_store.addFault(StoreFault::status("/documents/long/page/sizes", 500, 2)));
    QVERIFY(m_store.addFault(StoreFault::status("/documents/long/.*", 403)));
    // Both rules match this path; the first added answers while it has uses left: two 500s, then
    // the 403 rule takes over.
    QCOMPARE(m_client->get(api("long", "/page/sizes")).status, 500);
    QCOMPARE(m_client->get(api("long", "/page/sizes")).status, 500);
    // Used up: the next rule in order answers.
    QCOMPARE(m_client->get(api("long", "/page/sizes")).status, 403);
    QVERIFY(m_store.clearFaults());
    QCOMPARE(m_client->get(api("long", "/page/sizes")).status, 200);

    // A status 200 with a body replaces the answer, e.g. another manifest.
    StoreFault manifest = StoreFault::status("/win/manifest.ini", 200, 1);
    manifest.contentType = "text/plain";
    manifest.body = "[LatestVersion]\nVersion=2.5.0\nUrl=https://localhost/new\n";
    QVERIFY(m_store.addFault(manifest));
    // The manifest is read over the HTTP base URL; resolving the absolute path replaces any path
    // the base has.
    QCOMPARE(m_client->get(m_store.httpBaseUrl().resolved(QUrl("/win/manifest.ini"))).body, manifest.body);

    StoreFault post = StoreFault::status("/documents/long/page/1/display/statistics", 500);
    // With a method set, the rule matches only POST requests.
    post.method = "POST";
    QVERIFY(m_store.addFault(post));
    QCOMPARE(m_client->post(api("long", "/page/1/display/statistics")).status, 500);
    QCOMPARE(m_client->get(api("long", "/page/1/display")).status, 200);
}

void TestStoreServer::redirectChain()
{
    // The rule sends three redirects on the first request only: the first answer plus two in the
    // loop are 302, the fourth request gets the data, and the journal holds four entries for the
    // path.
    QVERIFY(m_store.addFault(StoreFault::redirectChain("/documents/portrait/page/sizes", 3, 1)));
    StoreAnswer answer = m_client->get(api("portrait", "/page/sizes"));
    QCOMPARE(answer.status, 302);
    const QByteArray location = answer.header("Location");
    // The Location is relative, the same path with a query added, so each next URL is resolved
    // against the base URL.
    QVERIFY2(location.startsWith("/documents/portrait/page/sizes?"), location.constData()); // relative
    for (int step = 1; step < 3; ++step) {
        answer = m_client->get(m_store.baseUrl().resolved(QUrl::fromEncoded(answer.header("Location"))));
        QCOMPARE(answer.status, 302);
    }
    answer = m_client->get(m_store.baseUrl().resolved(QUrl::fromEncoded(answer.header("Location"))));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.json().array().size(), 3);
    QCOMPARE(m_store.requests("/documents/portrait/page/sizes").size(), 4);
    // The rule was for one request only.
    QCOMPARE(m_client->get(api("portrait", "/page/sizes")).status, 200);
}

void TestStoreServer::connectionCutMidBody()
{
    // The client must see the reply end with an error and fewer body bytes than the declared
    // Content-Length.
    QVERIFY(m_store.addFault(StoreFault::cutMidBody("/documents/long", -1, 1)));
    const StoreAnswer answer = m_client->get(m_store.documentUrl("long"));
    QVERIFY(answer.finished);
    QVERIFY(answer.error != QNetworkReply::NoError);
    const int declared = answer.header("Content-Length").toInt();
    QVERIFY(declared > 0);
    QVERIFY(answer.body.size() < declared);
    // The journal records status 0 for the cut request; QTRY polls because the entry may be
    // completed after the client has already seen the end.
    QTRY_COMPARE(m_store.requests("/documents/long").value(0).status, 0);
}

void TestStoreServer::slowBody()
{
    // The body arrives in pieces: a client sees progress before the end and can cancel midway.
    QVERIFY(m_store.addFault(StoreFault::slowBody("/documents/long", 1000, 50, 1)));
    QNetworkAccessManager manager;
    QNetworkRequest request(m_store.documentUrl("long"));
    request.setSslConfiguration(m_store.sslConfiguration());
    QNetworkReply *reply = manager.get(request);
    QSignalSpy progress(reply, &QNetworkReply::downloadProgress);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(30000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QFile file(FOLVANE_FIXTURES_DIR "/long.pdf");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(reply->readAll(), file.readAll());
    // Only reports strictly between zero and the full size count as partial progress; at least
    // three show that the body arrived in pieces.
    int partial = 0;
    for (const QList<QVariant> &report : progress)
        partial += report.at(0).toLongLong() > 0 && report.at(0).toLongLong() < file.size() ? 1 : 0;
    QVERIFY2(partial >= 3, qPrintable(QString::number(partial)));
    delete reply;

    // A client that gives up in the middle does not take the store down.
    QVERIFY(m_store.addFault(StoreFault::slowBody("/documents/long", 500, 100, 2)));
    for (int i = 0; i < 2; ++i) {
        // The request built above still carries the store's SSL configuration.
        reply = manager.get(request);
        QSignalSpy someData(reply, &QNetworkReply::downloadProgress);
        // The abort comes after the first progress report, so the store is in the middle of the
        // body.
        QVERIFY(someData.wait(20000));
        reply->abort();
        delete reply;
    }
    // The journal holds the first slow request and the two aborted ones; the last must get a
    // finish time, so the store closed it out after the client left.
    QTRY_COMPARE(m_store.requests("/documents/long").size(), 3);
    QTRY_COMPARE(m_store.requests("/documents/long").last().finishedMs > 0, true);
    QVERIFY(m_store.isRunning());
    // Both slow-body rules are used up, so the document comes back normally.
    QCOMPARE(m_client->get(m_store.documentUrl("long")).status, 200);
}

void TestStoreServer::extraHeaders()
{
    QVERIFY(m_store.addFault(StoreFault::noSave("/documents/image/page/1/display")));
    QVERIFY(m_store.addFault(StoreFault::cacheable("/documents/image/page/sizes")));
    // The path "/" is used here for the base URL, whose answer must carry the synchronization
    // headers.
    QVERIFY(
        m_store.addFault(StoreFault::synchronization("/", true, QUrl("https://localhost/settings/current"))));
    StoreAnswer answer = m_client->get(api("image", "/page/1/display"));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.header("cache-extension"), QByteArray("no-save"));
    QVERIFY(answer.body.startsWith("%PDF-"));
    answer = m_client->get(api("image", "/page/sizes"));
    QCOMPARE(answer.header("Cache-Control"), QByteArray("public, max-age=3600"));
    QVERIFY(answer.hasHeader("Last-Modified"));
    answer = m_client->get(m_store.baseUrl());
    QCOMPARE(answer.header("X-Folv-Synchronization"), QByteArray("allowed"));
    QCOMPARE(answer.header("X-Folv-Settings-Url"), QByteArray("https://localhost/settings/current"));

    // Headers must stay single lines.
    QVERIFY(!m_store.addFault(StoreFault::headers("/", {{"X-Split", "a\r\nSet-Cookie: x=1"}})));
}

void TestStoreServer::journalRecordsTheWire()
{
    QNetworkAccessManager manager;
    // customerHash carries an encoded space so the journal can be checked for both the raw query
    // and its decoded value.
    QNetworkRequest request(api("portrait", "/access/copy?pageNumbers=1-2&customerHash=a%20b"));
    request.setSslConfiguration(m_store.sslConfiguration());
    request.setRawHeader("User-Agent", "Folvane test agent");
    QNetworkReply *reply = manager.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(20000));
    delete reply;
    QVERIFY(m_client->post(api("portrait", "/page/1/display/statistics"), "").status == 200);

    QList<StoreRequest> log;
    // The assignment inside QTRY keeps the journal snapshot from the last poll, which is then
    // inspected.
    QTRY_COMPARE((log = m_store.requestLog()).size(), 2);
    QCOMPARE(log.at(0).method, QByteArray("GET"));
    QCOMPARE(log.at(0).path, QStringLiteral("/documents/portrait/access/copy"));
    QCOMPARE(log.at(0).rawQuery, QStringLiteral("pageNumbers=1-2&customerHash=a%20b"));
    // queryItem decodes the value: "a%20b" in the raw query gives "a b".
    QCOMPARE(log.at(0).queryItem("customerHash"), QStringLiteral("a b"));
    // The header was sent as "User-Agent" and is found under its lowercase name.
    QCOMPARE(log.at(0).header("user-agent"), QByteArray("Folvane test agent"));
    QVERIFY(log.at(0).https);
    QCOMPARE(log.at(0).status, 200);
    QVERIFY(log.at(0).finishedMs >= log.at(0).startedMs);
    QCOMPARE(log.at(1).method, QByteArray("POST"));
    // requests takes a path pattern and an optional method; the same pattern with GET must find
    // nothing.
    QCOMPARE(m_store.requests("/documents/.*/statistics", "POST").size(), 1);
    QCOMPARE(m_store.requests("/documents/.*/statistics", "GET").size(), 0);
}

void TestStoreServer::concurrentRequests()
{
    // Slow page answers overlap; the journal shows how many were in flight together.
    QVERIFY(m_store.addFault(StoreFault::delay("/documents/long/page/\\d+/display", 400)));
    QNetworkAccessManager manager;
    QList<QNetworkReply *> replies;
    // All four requests are sent before any is awaited, so the delayed answers can overlap in the
    // store.
    for (int page = 1; page <= 4; ++page) {
        QNetworkRequest request(api("long", QStringLiteral("/page/%1/display").arg(page)));
        request.setSslConfiguration(m_store.sslConfiguration());
        replies.append(manager.get(request));
    }
    for (QNetworkReply *reply : replies) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // A reply that has already finished emits no further finished signal, so the spy's wait
        // would time out; isFinished covers that case.
        QVERIFY(reply->isFinished() || finished.wait(20000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
    }
    qDeleteAll(replies);
    // maxConcurrent reports the largest number of requests to matching paths that were in flight
    // at once; all four overlapped, and a path with no requests gives 0.
    QTRY_COMPARE(m_store.maxConcurrent("/documents/long/page/\\d+/display"), 4);
    QCOMPARE(m_store.maxConcurrent("/documents/long/page/sizes"), 0);
}

// The test needs an event loop for networking but no GUI, hence the GUI-less main.
QTEST_GUILESS_MAIN(TestStoreServer)
#include "tst_storeserver.moc"
