// The HTML the browser builds itself: template filling, the error page, the certificate warning,
// the internal pages, and the tables of the plug-in factory.
#include "browser/htmltemplate.h"
#include "browser/webpageproxy.h"
#include "browser/webpluginfactoryex.h"
#include "folvaneconfig.h"
#include "network/storeaddress.h"

#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

namespace {

// A finished reply with the attributes an error page reads.
class FinishedReply : public QNetworkReply
{
public:
    // Sets the URL and the reason phrase on every reply, but the status attribute only when status
    // is nonzero. A status of 0 therefore leaves the attribute unset, as for a request that got no
    // HTTP answer. The error is always ContentNotFoundError with the given text.
    FinishedReply(const QUrl &url, int status, const QByteArray &reason, const QString &errorText)
    {
        open(QIODevice::ReadOnly); // before setError: open() clears the error text
        setUrl(url);
        if (status)
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, reason);
        setError(QNetworkReply::ContentNotFoundError, errorText);
    }
    // The reply has no body. abort does nothing, and readData returns -1, so no byte can ever be
    // read; only the attributes and the error text carry anything.
    void abort() override {}
    qint64 readData(char *, qint64) override { return -1; }
};

// Re-exports setMainFrameUrlInternal as public, so a test can set the URL that the error and
// certificate pages describe without loading anything.
class TestPage : public WebPageProxy
{
public:
    using WebPageProxy::setMainFrameUrlInternal;
};

} // namespace

class TestPageBuilding : public QObject
{
    Q_OBJECT

private slots:
    void fillReplacesInOnePass()
    {
        // Worked case: %1 becomes 50%2 and %2 becomes x. The %2 inside the inserted text stays as
        // it is, so inserted values are not scanned again. The lone % of 100% and %3, which has no
        // argument, are left unchanged.
        QCOMPARE(HtmlTemplate::fill(QStringLiteral("<b>%1</b> %2 100% %3"),
                                    {QStringLiteral("50%2"), QStringLiteral("x")}),
                 QStringLiteral("<b>50%2</b> x 100% %3"));
    }

    void scriptSafeUrl()
    {
        // The query holds both kinds of quote and angle brackets. The result must hold none of
        // them raw, and & must come out as &amp;, so the text can sit inside a quoted attribute or
        // a script string.
        const QString text =
            HtmlTemplate::scriptSafeUrl(QUrl(QStringLiteral("https://h/p?a='x'&b=\"y\"<z>")));
        QVERIFY(!text.contains(QLatin1Char('\'')));
        QVERIFY(!text.contains(QLatin1Char('"')));
        QVERIFY(!text.contains(QLatin1Char('<')));
        QVERIFY(text.contains(QStringLiteral("&amp;b=")));
    }

    void looksLikeHtml_data()
    {
        // The rows pin the rule as the cases show it. Lower-case tags such as <p>, any tag
        // beginning with b such as <blockquote>, and a lower-case doctype count as HTML. Empty
        // data, plain text and JSON do not.
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("html");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("p element") << QByteArray("<p>Gone</p>") << true;
        QTest::newRow("any tag starting with b") << QByteArray("x <blockquote>") << true;
        QTest::newRow("doctype lower case") << QByteArray("<!doctype html>") << true;
        // Matching is case-sensitive: <HTML><P> is rejected although it is markup.
        QTest::newRow("upper case tag") << QByteArray("<HTML><P>") << false;
        QTest::newRow("plain text") << QByteArray("Not found") << false;
        QTest::newRow("json") << QByteArray("{\"a\": 1}") << false;
    }
    void looksLikeHtml()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, html);
        QCOMPARE(WebPageProxy::looksLikeHtml(data), html);
    }

    void errorPageHints_data()
    {
        // Status 0 means the reply carries no HTTP status. The page must then give the connection
        // and firewall hints and leave out the status line. With 404 it shows the status and the
        // server's reason phrase, escaped, and drops the firewall hint.
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("no answer") << 0
                                   << QStringList{QStringLiteral("Try checking the network connection."),
                                                  QStringLiteral("If your have a firewall")}
                                   << QStringList{QStringLiteral("Http status code")};
        // Listing <Found> as absent proves the reason phrase is never inserted raw, only in its
        // &lt; &gt; form.
        QTest::newRow("not found") << 404
                                   << QStringList{QStringLiteral("Http status code: 404"),
                                                  QStringLiteral("Server replied: Not &lt;Found&gt;")}
                                   << QStringList{QStringLiteral("firewall"), QStringLiteral("<Found>")};
    }
    void errorPageHints()
    {
        QFETCH(int, status);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        TestPage page;
        // The path holds a script element, and the checks below require that it never reaches the
        // page as a raw <script> tag.
        const QUrl url(QStringLiteral("https://127.0.0.1:1/<script>alert(1)</script>"));
        page.setMainFrameUrlInternal(url);
        // Both the reason phrase and the error text contain markup, so every check that looks for
        // &lt; is a test of escaping.
        FinishedReply reply(url, status, "Not <Found>", QStringLiteral("Host <b>refused</b>"));
        const QString html = page.errorPage(&reply);

        QVERIFY(html.contains(QStringLiteral("<title>Error loading page: ")));
        QVERIFY(html.contains(QStringLiteral("When connecting to: ")));
        QVERIFY(html.contains(QStringLiteral("Host &lt;b&gt;refused&lt;/b&gt;")));
        QVERIFY(!html.contains(QStringLiteral("<script>")));
        // The page must link to the internal proxy address, written inside single quotes.
        QVERIFY(html.contains(QStringLiteral("href='folvane://localhost/proxy'")));
        QVERIFY(!html.contains(QStringLiteral("PIXMAP_BINARY_DATA")));
        // QVERIFY2 prints the text that was looked for, so a failing row names the hint it lacked
        // or wrongly had.
        for (const QString &text : present)
            QVERIFY2(html.contains(text), qPrintable(text));
        for (const QString &text : absent)
            QVERIFY2(!html.contains(text), qPrintable(text));
    }

    void certificateWarningCarriesAOneTimeToken()
    {
        TestPage page;
        // A port and a two-item query make the round trip through the link's url parameter keep
        // the & between a=1 and b=2.
        const QUrl url(QStringLiteral("https://bad.localhost:8443/read/x?a=1&b=2"));
        page.setMainFrameUrlInternal(url);
        FinishedReply reply(url, 0, QByteArray(), QStringLiteral("SSL handshake failed"));
        const QString first = page.certificateWarningPage(&reply);
        const QString second = page.certificateWarningPage(&reply);

        // Only the host, without the port, is shown in bold.
        QVERIFY(first.contains(QStringLiteral("You try connecting to site <b>bad.localhost</b>")));
        QVERIFY(first.contains(QStringLiteral("value=\"Continue\"")));
        QVERIFY(first.contains(QStringLiteral("value=\"Cancel\"")));

        // Each button navigates by parent.location='...'. The capture takes the target between the
        // single quotes, which cannot itself contain a quote.
        const QRegularExpression link(QStringLiteral("parent.location='([^']*)'"));
        QRegularExpressionMatchIterator it = link.globalMatch(first);
        QStringList paths;
        QString token;
        while (it.hasNext()) {
            QString text = it.next().captured(1);
            // The link sits in HTML, so &amp; is turned back into & before parsing. Otherwise the
            // outer query items url and token would not split apart.
            text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            const QUrl linkUrl = QUrl::fromEncoded(text.toLatin1());
            const QUrlQuery query(linkUrl);
            paths << linkUrl.path();
            // The url item is taken fully encoded, percent-decoded once, and then parsed as an
            // encoded URL. This keeps the inner query's & and = inside the value instead of
            // splitting the outer query.
            const QUrl target = QUrl::fromEncoded(
                QUrl::fromPercentEncoding(
                    query.queryItemValue(QStringLiteral("url"), QUrl::FullyEncoded).toLatin1())
                    .toUtf8());
            QCOMPARE(target, url); // the page that failed, with its own query intact
            // Each token has at least 16 characters. The first token seen is kept, and every later
            // link must carry the same one.
            QVERIFY(query.queryItemValue(QStringLiteral("token")).size() >= 16);
            if (token.isEmpty())
                token = query.queryItemValue(QStringLiteral("token"));
            QCOMPARE(query.queryItemValue(QStringLiteral("token")), token);
        }
        // There are exactly two links, accept first and cancel second, in that order.
        QCOMPARE(paths,
                 (QStringList{QStringLiteral("/user-accept-ssl"), QStringLiteral("/user-cancel-ssl")}));
        QVERIFY(!second.contains(token)); // a new warning gets a new token
    }

    void internalPages_data()
    {
        // Each row lists texts the page must contain. An empty list means internalPageHtml must
        // return an empty string, as for an unknown path and for /proxy, which the error page
        // links to but which has no built page.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("present");
        QTest::newRow("settings") << QStringLiteral("/settings")
                                  << QStringList{QStringLiteral("<title>Settings</title>"),
                                                 QStringLiteral("type=\"application/x-folvane-settings\""),
                                                 QStringLiteral("height=\"600\"")};
        QTest::newRow("about") << QStringLiteral("/about")
                               << QStringList{QStringLiteral("<title>About</title>"),
                                              QStringLiteral("type=\"application/x-folvane-about\""),
                                              QStringLiteral("height=\"300\"")};
        QTest::newRow("license") << QStringLiteral("/license")
                                 << QStringList{QStringLiteral("<title>License agreement</title>"),
                                                QStringLiteral("<ol>")};
        // The manual page is a zero-delay meta refresh to helpSiteUrl(), compared in its encoded
        // form.
        QTest::newRow("user manual") << QStringLiteral("/userManual")
                                     << QStringList{QStringLiteral("<title>User Manual</title>"),
                                                    QStringLiteral("content=\"0; url=%1\"")
                                                        .arg(QString::fromUtf8(helpSiteUrl().toEncoded()))};
        QTest::newRow("no page") << QStringLiteral("/nothing") << QStringList();
        QTest::newRow("proxy has no page") << QStringLiteral("/proxy") << QStringList();
    }
    void internalPages()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, present);
        const QString html = WebPageProxy::internalPageHtml(path);
        // Emptiness must match exactly: a path with expected texts must produce HTML, and a path
        // without them must produce nothing.
        QCOMPARE(html.isEmpty(), present.isEmpty());
        for (const QString &text : present)
            QVERIFY2(html.contains(text), qPrintable(text));
    }

    void documentParameters_data()
    {
        // Names and values describe the object's params; the other columns are the fields expected
        // back. The defaults row shows what missing params give: pagesCount -1, print and copy
        // off, order on, first page 1, session period 0.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("pagesCount");
        QTest::addColumn<bool>("print");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("order");
        QTest::addColumn<int>("pageNumber");
        QTest::addColumn<double>("period");
        QTest::newRow("defaults") << QStringList() << QStringList() << -1 << false << false << true << 1
                                  << 0.0;
        QTest::newRow("all given") << QStringList{"pagesCount",  "printAllowed",
                                                  "copyAllowed", "orderAllowed",
                                                  "pageNumber",  "sessionStatusQueryPeriodInMinutes"}
                                   << QStringList{"12", "true", "1", "false", "3", "2.5"} << 12 << true
                                   << true << false << 3 << 2.5;
        // Worked values: False and 0 read as false, while no reads as true. Together with the row
        // above, false, False and 0 give false, and true, 1 and no give true.
        QTest::newRow("False is false, no is true")
            << QStringList{"printAllowed", "copyAllowed", "orderAllowed"} << QStringList{"False", "no", "0"}
            << -1 << false << true << false << 1 << 0.0;
        // When a name repeats, the first value counts: pageNumber 4 and then 7 gives 4.
        QTest::newRow("first of two pageNumber")
            << QStringList{"pageNumber", "pageNumber"} << QStringList{"4", "7"} << -1 << false << false
            << true << 4 << 0.0;
        // Text that is not a number gives 0, not the default. pagesCount and pageNumber become 0
        // although their defaults are -1 and 1, and the period stays 0.0.
        QTest::newRow("not numbers") << QStringList{"pagesCount", "pageNumber",
                                                    "sessionStatusQueryPeriodInMinutes"}
                                     << QStringList{"many", "first", "soon"} << 0 << false << false << true
                                     << 0 << 0.0;
        // Names in the wrong case are ignored, so every default stays in place.
        QTest::newRow("names are case-sensitive")
            << QStringList{"pagenumber", "PrintAllowed"} << QStringList{"5", "true"} << -1 << false << false
            << true << 1 << 0.0;
        // The lists may go on with the object's own attributes. type, data and width change
        // nothing, and only pageNumber 2 takes effect.
        QTest::newRow("object attributes after the params")
            << QStringList{"pageNumber", "type", "data", "width"}
            << QStringList{"2", "application/x-folvane-document", "https://x/documents/a", "100%"} << -1
            << false << false << true << 2 << 0.0;
    }
    void documentParameters()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);
        const DocumentParameters p = WebPluginFactoryEx::documentParameters(names, values);
        QTEST(p.pagesCount, "pagesCount");
        QTEST(p.printAllowed, "print");
        QTEST(p.copyAllowed, "copy");
        QTEST(p.orderAllowed, "order");
        QTEST(p.firstPage, "pageNumber");
        // Only a page the store page names wins over the page last read.
        QCOMPARE(p.firstPageGiven, names.contains(QStringLiteral("pageNumber")));
        QTEST(p.sessionPeriodMinutes, "period");
    }

    void pluginDescription()
    {
        // Uses a default ViewerServices. The factory must then advertise exactly one plug-in with
        // exactly one MIME type and one file extension.
        WebPluginFactoryEx factory{ViewerServices()};
        const QList<QWebPluginFactory::Plugin> plugins = factory.plugins();
        QCOMPARE(plugins.size(), 1);
        QCOMPARE(plugins.first().name, QStringLiteral("Folvane document viewer"));
        QCOMPARE(plugins.first().description, QStringLiteral("A Folvane Web plugin."));
        QCOMPARE(plugins.first().mimeTypes.size(), 1);
        QCOMPARE(plugins.first().mimeTypes.first().name, QStringLiteral("application/x-folvane-document"));
        QCOMPARE(plugins.first().mimeTypes.first().description, QStringLiteral("Folvane document"));
        QCOMPARE(plugins.first().mimeTypes.first().fileExtensions, QStringList{QStringLiteral("folvane")});
    }

    void whoMayEmbedWhat_data()
    {
        // The store host comes from the build's configured base URL, so the rows follow whichever
        // store the build is set to.
        const QString store = QUrl(QStringLiteral(FOLVANE_STORE_BASE_URL)).host();
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("allowed");
        // Resolved against the base URL, so the page keeps the base's scheme, host and port.
        const QString storePage = QUrl(QStringLiteral(FOLVANE_STORE_BASE_URL))
                                      .resolved(QUrl(QStringLiteral("read/portrait")))
                                      .toString();
        QTest::newRow("document on the store") << storePage << WebPluginFactoryEx::documentMimeType() << true;
        QTest::newRow("page widget on the store") << storePage << WebPluginFactoryEx::pageMimeType() << true;
        // The same host on port 1 is refused, so the port takes part in the check.
        QTest::newRow("document on the store's host, another port")
            << QStringLiteral("https://%1:1/read/portrait").arg(store)
            << WebPluginFactoryEx::documentMimeType() << false;
        // Plain http on the store host is refused, so the scheme takes part in the check as well.
        QTest::newRow("document over http") << QStringLiteral("http://%1/read/portrait").arg(store)
                                            << WebPluginFactoryEx::documentMimeType() << false;
        QTest::newRow("document on another host") << QStringLiteral("https://127.0.0.2/read/portrait")
                                                  << WebPluginFactoryEx::documentMimeType() << false;
        QTest::newRow("document on an internal page")
            << QStringLiteral("folvane://localhost/about") << WebPluginFactoryEx::documentMimeType() << false;
        QTest::newRow("about on the internal page")
            << QStringLiteral("folvane://localhost/about") << WebPluginFactoryEx::aboutMimeType() << true;
        // The settings type is refused on a store page even though the store may embed the
        // document type.
        QTest::newRow("settings on the store")
            << storePage << WebPluginFactoryEx::settingsMimeType() << false;
        // An empty URL has no host and is refused.
        QTest::newRow("unknown page") << QString() << WebPluginFactoryEx::documentMimeType() << false;
        QTest::newRow("other type") << storePage << QStringLiteral("application/x-shockwave-flash") << false;
        // MIME types are compared case-sensitively, so a differently cased document type is
        // refused.
        QTest::newRow("type case matters")
            << storePage << QStringLiteral("Application/X-Folvane-Document") << false;
    }
    void whoMayEmbedWhat()
    {
        QFETCH(QString, page);
        QFETCH(QString, mime);
        QFETCH(bool, allowed);
        QCOMPARE(WebPluginFactoryEx::mayEmbed(QUrl(page), mime), allowed);
    }
};

// Creates the application object and runs each private slot, with each _data function feeding its
// namesake row by row.
QTEST_MAIN(TestPageBuilding)
#include "tst_pagebuilding.moc"
