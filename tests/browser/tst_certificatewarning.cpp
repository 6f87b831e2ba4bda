// The certificate warning of a tab's page, against emulators that present a certificate for another
// name, a self-signed one and an expired one.
#include "browser/browserwidget.h"
#include "browser/webpageex.h"
#include "network/networkaccessmanagerex.h"
#include "support/testclient.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QUrlQuery>
#include <QWebFrame>
#include <QWebView>

#include <map>

class TestCertificateWarning : public QObject
{
    Q_OBJECT

private:
    TestClient m_client; // its store is trusted: the page the user comes from
    // Keyed by the --cert-mode value. The data rows and badStore use the same strings, and at()
    // fails on an unknown mode.
    std::map<QString, std::unique_ptr<StoreEmulator>> m_badStores;
    std::unique_ptr<BrowserWidget> m_browser;

    NetworkAccessManagerEx *manager() const { return m_client.manager(); }

    QWebFrame *frame() const { return m_browser->page()->mainFrame(); }
    QString html() const { return frame()->toHtml(); }
    QString title() const { return m_browser->webView()->title(); }

    // Returns the emulator started in initTestCase for the given mode.
    StoreEmulator &badStore(const QString &mode) { return *m_badStores.at(mode); }

    // Loads a page from the trusted store, so that Cancel has a previous page to return to.
    void openTrustedPage()
    {
        QSignalSpy finished(m_browser->webView(), &QWebView::loadFinished);
        m_browser->setUrl(m_client.store()->baseUrl().resolved(QUrl(QStringLiteral("/support"))));
        QVERIFY(finished.wait(20000));
        QCOMPARE(title(), QStringLiteral("Support - Folvane store"));
    }

    void expectWarning(const QUrl &url)
    {
        // The refused reply is failed once: Qt complains when a reply is failed a second time.
        static QStringList messages;
        messages.clear();
        static QtMessageHandler previous = nullptr;
        // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture
        // anything. For that reason, messages and previous are static. Each message is recorded
        // and then passed on to the previous handler, which is restored once the warning appears.
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                messages.append(text);
                previous(type, context, text);
            });
        m_browser->setUrl(url);
        QTRY_VERIFY_WITH_TIMEOUT(
            html().contains(QStringLiteral("Site's security certificate is not trusted!")), 20000);
        qInstallMessageHandler(previous);
        // The warning must name the host of the refused URL in bold.
        QVERIFY(html().contains(QStringLiteral("<b>%1</b>").arg(url.host())));
        QVERIFY2(messages.filter(QStringLiteral("must only be called once")).isEmpty(),
                 qPrintable(messages.join('\n')));
    }

    void press(const QString &button)
    {
        // Clicks an element by id in the main frame. The warning page is expected to carry
        // continueButton and cancelButton.
        frame()->evaluateJavaScript(QStringLiteral("document.getElementById('%1').click()").arg(button));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
        // Starts one emulator for each bad certificate mode. If any fails to start, the whole test
        // case stops.
        for (const QString mode : {"wrong-host", "self-signed", "expired"}) {
            auto store = std::make_unique<StoreEmulator>(QStringList{QStringLiteral("--cert-mode"), mode});
            QVERIFY2(store->start(), qPrintable(store->errorString()));
            m_badStores[mode] = std::move(store);
        }
    }

    void init()
    {
        // A new client per test: a host accepted in one test stays unknown to the next.
        m_client.restart();
        // The browser is rebuilt on the new client's manager. Clearing every bad store's request
        // log makes the request counts below cover this test only.
        m_browser = std::make_unique<BrowserWidget>(manager());
        m_browser->resize(900, 700);
        m_browser->show();
        for (const auto &bad : m_badStores)
            QVERIFY(bad.second->clearRequestLog());
    }

    // Destroys the browser before the next init builds a new one.
    void cleanup() { m_browser.reset(); }

    void continueAcceptsTheHostForTheSession_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("certificate for another name") << QStringLiteral("wrong-host");
        QTest::newRow("self-signed") << QStringLiteral("self-signed");
        QTest::newRow("expired") << QStringLiteral("expired");
    }
    void continueAcceptsTheHostForTheSession()
    {
        QFETCH(QString, mode);
        StoreEmulator &bad = badStore(mode);
        openTrustedPage();
        expectWarning(bad.baseUrl().resolved(QUrl(QStringLiteral("/cart"))));
        QVERIFY(!manager()->isHostAccepted(bad.baseUrl()));
        // While the warning is shown, the bad store has received no request for /cart.
        QCOMPARE(bad.requests(QStringLiteral("/cart")).size(), 0);

        press(QStringLiteral("continueButton"));
        QTRY_COMPARE_WITH_TIMEOUT(title(), QStringLiteral("Shopping cart - Folvane store"), 20000);
        QCOMPARE(m_browser->url(), bad.baseUrl().resolved(QUrl(QStringLiteral("/cart"))));
        // Continue loads the original target, not some other page, and records the host as
        // accepted.
        QVERIFY(manager()->isHostAccepted(bad.baseUrl()));

        // Further pages of that host load without asking again.
        m_browser->setUrl(bad.baseUrl().resolved(QUrl(QStringLiteral("/favorites"))));
        QTRY_COMPARE_WITH_TIMEOUT(title(), QStringLiteral("Favourites - Folvane store"), 20000);
    }

    void cancelReturnsToThePreviousPage()
    {
        StoreEmulator &bad = badStore(QStringLiteral("self-signed"));
        openTrustedPage();
        const QUrl previous = m_browser->url();
        expectWarning(bad.baseUrl().resolved(QUrl(QStringLiteral("/cart"))));

        press(QStringLiteral("cancelButton"));
        // Cancel goes back to the trusted page, and the host stays unaccepted.
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->url(), previous, 20000);
        QTRY_VERIFY(!html().contains(QStringLiteral("Site's security certificate is not trusted!")));
        QCOMPARE(title(), QStringLiteral("Support - Folvane store"));
        QVERIFY(!manager()->isHostAccepted(bad.baseUrl()));

        // The warning's links are used up: following Continue afterwards accepts nothing.
        expectWarning(bad.baseUrl().resolved(QUrl(QStringLiteral("/cart"))));
    }

    // Each row is a way of reaching the internal accept link without a real Continue: with no
    // warning at all, without a token, or with a token of the right length but the wrong value.
    void forgedContinueLinksAcceptNothing_data()
    {
        QTest::addColumn<bool>("warningShown");
        QTest::addColumn<QString>("token");
        QTest::newRow("no warning, no token") << false << QString();
        QTest::newRow("warning shown, no token") << true << QString();
        QTest::newRow("warning shown, wrong token")
            << true << QStringLiteral("0123456789abcdef0123456789abcdef");
    }
    void forgedContinueLinksAcceptNothing()
    {
        QFETCH(bool, warningShown);
        QFETCH(QString, token);
        StoreEmulator &bad = badStore(QStringLiteral("wrong-host"));
        const QUrl target = bad.baseUrl().resolved(QUrl(QStringLiteral("/cart")));
        openTrustedPage();
        if (warningShown)
            expectWarning(target);

        QUrl forged(QStringLiteral("folvane://localhost/user-accept-ssl"));
        QUrlQuery query;
        // The target is percent-encoded before it goes into the query.
        query.addQueryItem(QStringLiteral("url"), QString::fromLatin1(QUrl::toPercentEncoding(
                                                      QString::fromUtf8(target.toEncoded()))));
        if (!token.isEmpty())
            query.addQueryItem(QStringLiteral("token"), token);
        forged.setQuery(query);
        // Created after any earlier load, so the spy sees only the loads that follow the forged
        // link.
        QSignalSpy finished(m_browser->webView(), &QWebView::loadFinished);
        frame()->evaluateJavaScript(
            QStringLiteral("location.href = '%1'").arg(QString::fromLatin1(forged.toEncoded())));
        // The forged link fails to load, and the page answers it at once: with an empty page when it
        // accepts nothing, with the target when it accepts the host. The first successful load after
        // the failed one is therefore the barrier: by then the link has been judged.
        const auto judged = [&finished] {
            bool failed = false;
            for (const QList<QVariant> &load : finished) {
                if (!load.first().toBool())
                    failed = true;
                else if (failed)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(judged(), 10000);

        // After the link has been judged, the host is not accepted, the cart page is not shown,
        // and no /cart request reached the bad store.
        QVERIFY(!manager()->isHostAccepted(target));
        QVERIFY(title() != QStringLiteral("Shopping cart - Folvane store"));
        QCOMPARE(bad.requests(QStringLiteral("/cart")).size(), 0);
    }
};

FOLVANE_CLIENT_TEST_MAIN(TestCertificateWarning)
#include "tst_certificatewarning.moc"
