/*
 * Tests the TLS handling of NetworkAccessManagerEx against store emulators started with different
 * certificate modes. fetch makes one GET and collects the SSL errors the manager reports on the
 * way. The tests check that extra CA certificates belong to a single manager, that a refused host
 * passes once acceptHost is called but only for that manager, and that acceptance covers the
 * certificate that was seen, not every certificate on the same host name.
 */
#include "support/storeemulator.h"

#include "network/networkaccessmanagerex.h"

#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The outcome of one GET through the manager, and the TLS errors it reported on the way.
struct Fetch
{
    // The default is not among the errors the tests expect, so a reply that never finishes cannot
    // pass as a success or as a handshake failure.
    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    QList<QSslError> sslErrors;
};

Fetch fetch(NetworkAccessManagerEx &manager, const QUrl &url)
{
    Fetch result;
    // The connection is tied to this local object and ends when fetch returns, before the lambda's
    // reference to result goes out of scope.
    QObject context;
    QObject::connect(&manager, &QNetworkAccessManager::sslErrors, &context,
                     [&](QNetworkReply *, const QList<QSslError> &errors) { result.sslErrors += errors; });
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // A reply that has already finished skips the wait, which would otherwise time out.
    if (reply->isFinished() || finished.wait(15000))
        result.error = reply->error();
    return result;
}

bool hasError(const QList<QSslError> &errors, QSslError::SslError kind)
{
    return std::any_of(errors.cbegin(), errors.cend(),
                       [kind](const QSslError &e) { return e.error() == kind; });
}

} // namespace

class TestNetworkTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void caFileMakesTheStoreCertificatePass();
    void refusedUntilAccepted_data();
    void refusedUntilAccepted();
    void acceptanceCoversTheSeenCertificateOnly();

private:
    QTemporaryDir m_settingsDir;
    std::unique_ptr<StoreEmulator> m_store;
};

void TestNetworkTls::initTestCase()
{
    m_store = std::make_unique<StoreEmulator>();
    QVERIFY2(m_store->start(), qPrintable(m_store->errorString()));
}

void TestNetworkTls::caFileMakesTheStoreCertificatePass()
{
    const QUrl url = m_store->baseUrl().resolved(QUrl("/support"));
    NetworkAccessManagerEx manager(m_settingsDir.path(), nullptr);
    // The call returns the number of certificates it added: 1 the first time, then 0.
    QCOMPARE(manager.addExtraCaCertificates(m_store->caFile()), 1);
    // A certificate trusted already is not added again.
    QCOMPARE(manager.addExtraCaCertificates(m_store->caFile()), 0);
    const Fetch trusted = fetch(manager, url);
    QCOMPARE(trusted.error, QNetworkReply::NoError);
    QVERIFY(trusted.sslErrors.isEmpty());

    // The extra list belongs to that manager, not to the process.
    NetworkAccessManagerEx other(m_settingsDir.path(), nullptr);
    const Fetch untrusted = fetch(other, url);
    QCOMPARE(untrusted.error, QNetworkReply::SslHandshakeFailedError);
    QVERIFY(!untrusted.sslErrors.isEmpty());
}

void TestNetworkTls::refusedUntilAccepted_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("expectedError");

    QTest::newRow("certificate for another name") << "wrong-host" << int(QSslError::HostNameMismatch);
    QTest::newRow("self-signed") << "self-signed" << int(QSslError::SelfSignedCertificate);
    QTest::newRow("expired") << "expired" << int(QSslError::CertificateExpired);
}

void TestNetworkTls::refusedUntilAccepted()
{
    QFETCH(QString, mode);
    QFETCH(int, expectedError);

    StoreEmulator store({"--cert-mode", mode});
    QVERIFY2(store.start(), qPrintable(store.errorString()));
    const QUrl url = store.baseUrl().resolved(QUrl("/support"));

    NetworkAccessManagerEx manager(m_settingsDir.path(), nullptr);
    // Trusting the main store's CA leaves the mode's own fault as the error expected in the check.
    manager.addExtraCaCertificates(m_store->caFile());
    const Fetch refused = fetch(manager, url);
    QCOMPARE(refused.error, QNetworkReply::SslHandshakeFailedError);
    QVERIFY2(hasError(refused.sslErrors, QSslError::SslError(expectedError)),
             qPrintable(refused.sslErrors.value(0).errorString()));
    QVERIFY(!manager.isHostAccepted(url));

    manager.acceptHost(url);
    // Acceptance ignores the port and the case of the host name, so an upper-case host on another
    // port also counts.
    QVERIFY(manager.isHostAccepted(QUrl("https://LOCALHOST:1/")));
    QCOMPARE(fetch(manager, url).error, QNetworkReply::NoError);

    // Accepted for this session only: a new manager asks again.
    NetworkAccessManagerEx nextSession(m_settingsDir.path(), nullptr);
    nextSession.addExtraCaCertificates(m_store->caFile());
    QCOMPARE(fetch(nextSession, url).error, QNetworkReply::SslHandshakeFailedError);
}

void TestNetworkTls::acceptanceCoversTheSeenCertificateOnly()
{
    StoreEmulator wrongHost({"--cert-mode", "wrong-host"});
    StoreEmulator selfSigned({"--cert-mode", "self-signed"});
    QVERIFY2(wrongHost.start(), qPrintable(wrongHost.errorString()));
    QVERIFY2(selfSigned.start(), qPrintable(selfSigned.errorString()));
    const QUrl accepted = wrongHost.baseUrl().resolved(QUrl("/support"));
    const QUrl other = selfSigned.baseUrl().resolved(QUrl("/support")); // same host name

    NetworkAccessManagerEx manager(m_settingsDir.path(), nullptr);
    manager.addExtraCaCertificates(m_store->caFile());
    QCOMPARE(fetch(manager, accepted).error, QNetworkReply::SslHandshakeFailedError);
    manager.acceptHost(accepted);
    QCOMPARE(fetch(manager, accepted).error, QNetworkReply::NoError);
    // Each emulator serves its own certificate, so accepting the first does not let the second
    // through.
    QCOMPARE(fetch(manager, other).error, QNetworkReply::SslHandshakeFailedError);
    // The trusted certificate of the same host needs no acceptance at all.
    QCOMPARE(fetch(manager, m_store->baseUrl().resolved(QUrl("/support"))).error, QNetworkReply::NoError);
}

QTEST_MAIN(TestNetworkTls)
#include "tst_networktls.moc"
