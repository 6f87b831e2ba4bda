#include "support/testclient.h"

#include "client/clientservices.h"
#include "document/service/documentapi.h"
#include "document/service/folvpagereply.h"
#include "document/service/pagepdfstore.h"
#include "document/service/pagerasterizer.h"
#include "document/service/renderpool.h"
#include "document/service/webapiprotocolreply.h"
#include "network/networkaccessmanagerex.h"
#include "network/networkdualcache.h"
#include "testpdf.h"

#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <memory>

#include <sys/resource.h>

namespace {

// What a caller sees of a document-interface reply, read in its finished() handler (the inner
// reply deletes itself right after).
struct Outcome
{
    int finished = 0;
    int errors = 0;
    int innerFinished = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    int status = 0;
    QByteArray reason;
    QByteArray contentType;
    QByteArray body;
    double reductionFactor = 0;
    QImage image;
};

} // namespace

class TestFolvPageReply : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void displayRequest();
    void resolution_data();
    void resolution();
    void setDpiWhileRendering();
    void httpErrors_data();
    void httpErrors();
    void bodyIsNotAPdf();
    void abortDuringDownload();
    void abortedDownload_data();
    void abortedDownload();
    void closedDocumentDropsItsDownloads();
    void abortWhileRendering();
    void hostileSizes_data();
    void hostileSizes();
    void workerCrashesOnAPage();
    void pageThatNeverEnds();
    void setDpiRewritesUrl();

private:
    // Waits for the proxy and records what its caller sees.
    Outcome wait(WebApiProtocolProxy *proxy, FolvPageReply **page = nullptr);
    WebApiProtocolProxy *send(const QUrl &url);

    // The store serves the page that never finishes rendering (0.001 pt tiling) as portrait's page 1.
    void serveStuckPage();

    TestClient m_client;
};

void TestFolvPageReply::initTestCase()
{
    qRegisterMetaType<QNetworkReply::NetworkError>();
    QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
}

void TestFolvPageReply::init()
{
    // Every case fetches afresh.
    QVERIFY(m_client.reset());
}

void TestFolvPageReply::cleanupTestCase()
{
    m_client.stop();
}

Outcome TestFolvPageReply::wait(WebApiProtocolProxy *proxy, FolvPageReply **page)
{
    Outcome outcome;
    QObject context; // ends the connections below before `outcome` goes
    auto *inner = qobject_cast<FolvPageReply *>(proxy->reply());
    if (page)
        *page = inner;
    if (inner)
        connect(inner, &QNetworkReply::finished, &context, [&outcome] { ++outcome.innerFinished; });
    connect(proxy, QOverload<QNetworkReply::NetworkError>::of(&WebApiProtocolReply::error), &context,
            [&outcome] { ++outcome.errors; });
    connect(proxy, &WebApiProtocolReply::finished, &context, [&outcome, proxy] {
        if (outcome.finished++)
            return;
        outcome.error = proxy->error();
        outcome.errorString = proxy->errorString();
        QNetworkReply *reply = proxy->reply();
        if (!reply)
            return;
        outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        outcome.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        outcome.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        outcome.body = reply->readAll();
        if (auto *pageReply = qobject_cast<FolvPageReply *>(reply))
            outcome.reductionFactor = pageReply->reductionFactor();
        outcome.image = QImage::fromData(outcome.body, "BMP");
    });
    if (!QTest::qWaitFor([&outcome] { return outcome.finished > 0; }, 60000))
        return outcome; // finished stays 0: the caller's check fails
    // Anything that would report a second time has had its chance.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    return outcome;
}

WebApiProtocolProxy *TestFolvPageReply::send(const QUrl &url)
{
    DocumentApi::Request request;
    request.request.setUrl(url);
    request.request.setAttribute(NetworkAccessManagerEx::PageImageAttribute,
                                 NetworkAccessManagerEx::pageImageMarker());
    return DocumentApi::send(m_client.manager(), request);
}

void TestFolvPageReply::displayRequest()
{
    const QUrl doc = m_client.store()->documentUrl(QStringLiteral("portrait"));
    std::unique_ptr<WebApiProtocolProxy> proxy(
        DocumentApi::send(m_client.manager(), DocumentApi::pageDisplay(doc, 2, 150)));
    FolvPageReply *page = nullptr;
    const Outcome outcome = wait(proxy.get(), &page);
    QVERIFY(page);

    QCOMPARE(outcome.finished, 1);
    QCOMPARE(outcome.innerFinished, 1);
    QCOMPARE(outcome.errors, 0);
    QCOMPARE(outcome.error, QNetworkReply::NoError);
    QCOMPARE(outcome.status, 200);
    QCOMPARE(outcome.reason, QByteArray("Ok"));
    QCOMPARE(outcome.contentType, QByteArray("img/bmp"));
    QCOMPARE(outcome.reductionFactor, 1.0);
    QCOMPARE(outcome.image.size(), QSize(1240, 1755));

    // The store saw the bare page path: no "dpi", no dangling "?".
    const QList<StoreRequest> requests =
        m_client.store()->requests(QStringLiteral("/documents/portrait/page/2/display"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().rawQuery, QString());
    QCOMPARE(requests.first().method, QByteArray("GET"));
}

void TestFolvPageReply::resolution_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("bitCount");
    QTest::addColumn<QString>("storeQuery");

    // Fitting 2480 x 3508 pixels: 300 dpi for A4; a landscape page turns the box.
    QTest::newRow("print portrait") << "portrait"
                                    << "/page/1/print"
                                    << "width=2480&height=3508&mono=0&customerHash=hash-1001"
                                    << QSize(2480, 3508) << 24 << "customerHash=hash-1001";
    // Page 2 of "rotated" is shown landscape (/Rotate 90).
    QTest::newRow("print landscape") << "rotated"
                                     << "/page/2/print"
                                     << "width=2480&height=3508&mono=1" << QSize(3508, 2480) << 1 << "";
    // Only a width: the height is the same, so a 595 x 595 box and 50.9 dpi for A4.
    QTest::newRow("width only") << "portrait"
                                << "/page/1/display"
                                << "width=595" << QSize(421, 595) << 24 << "";
    // A landscape page turns only into a portrait box (paper); a box of its own shape takes it as it
    // is, and a portrait page is never turned.
    QTest::newRow("landscape page, landscape box") << "landscape"
                                                   << "/page/1/display"
                                                   << "width=842&height=595" << QSize(842, 595) << 24 << "";
    QTest::newRow("landscape page, portrait box") << "landscape"
                                                  << "/page/1/display"
                                                  << "width=595&height=842" << QSize(842, 595) << 24 << "";
    QTest::newRow("portrait page, landscape box") << "portrait"
                                                  << "/page/1/display"
                                                  << "width=842&height=595" << QSize(421, 595) << 24 << "";
    QTest::newRow("neither: 9.6 dpi") << "portrait"
                                      << "/page/1/display"
                                      << "" << QSize(80, 113) << 24 << "";
    QTest::newRow("dpi wins over sizes") << "portrait"
                                         << "/page/1/display"
                                         << "width=10&dpi=-72&height=10" << QSize(595, 842) << 24 << "";
    QTest::newRow("client items among others")
        << "portrait"
        << "/page/1/display"
        << "a=1&dpi=72&b=2&mono=1" << QSize(595, 842) << 1 << "a=1&b=2";
}

void TestFolvPageReply::resolution()
{
    QFETCH(QString, document);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QSize, size);
    QFETCH(int, bitCount);
    QFETCH(QString, storeQuery);

    QUrl url = m_client.store()->documentUrl(document);
    url.setPath(url.path() + path);
    if (!query.isEmpty())
        url.setQuery(query);
    std::unique_ptr<WebApiProtocolProxy> proxy(send(url));
    const Outcome outcome = wait(proxy.get());
    QCOMPARE(outcome.error, QNetworkReply::NoError);
    // The fitted resolution may lose the last pixel to rounding.
    QVERIFY2(qAbs(outcome.image.width() - size.width()) <= 1 &&
                 qAbs(outcome.image.height() - size.height()) <= 1,
             qPrintable(QStringLiteral("%1 x %2").arg(outcome.image.width()).arg(outcome.image.height())));
    QCOMPARE(int(qFromLittleEndian<quint16>(outcome.body.constData() + 28)), bitCount);

    const QList<StoreRequest> requests =
        m_client.store()->requests(QStringLiteral("/documents/") + document + path);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().rawQuery, storeQuery);
}

void TestFolvPageReply::setDpiWhileRendering()
{
    std::unique_ptr<WebApiProtocolProxy> proxy(DocumentApi::send(
        m_client.manager(),
        DocumentApi::pageDisplay(m_client.store()->documentUrl(QStringLiteral("portrait")), 1, 600)));
    auto *page = qobject_cast<FolvPageReply *>(proxy->reply());
    QVERIFY(page);
    QSignalSpy pageFinished(page, &QNetworkReply::finished);
    // A 600 dpi rendering takes long enough to change the resolution while it runs.
    QTRY_VERIFY_WITH_TIMEOUT(page->state() == FolvPageReply::Downloaded, 20000);
    QVERIFY(pageFinished.isEmpty());
    page->setDpi(72);

    const Outcome outcome = wait(proxy.get());
    QCOMPARE(outcome.finished, 1);
    QCOMPARE(outcome.innerFinished, 1);
    QCOMPARE(outcome.image.size(), QSize(595, 842));
}

void TestFolvPageReply::httpErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    QTest::newRow("403") << 403 << int(QNetworkReply::ContentAccessDenied);
    QTest::newRow("500") << 500 << int(QNetworkReply::InternalServerError);
    QTest::newRow("404") << 404 << int(QNetworkReply::ContentNotFoundError);
}

void TestFolvPageReply::httpErrors()
{
    QFETCH(int, status);
    QFETCH(int, code);
    QVERIFY(m_client.store()->addFault(
        StoreFault::status(QStringLiteral("/documents/portrait/page/1/display"), status)));

    std::unique_ptr<WebApiProtocolProxy> proxy(DocumentApi::send(
        m_client.manager(),
        DocumentApi::pageDisplay(m_client.store()->documentUrl(QStringLiteral("portrait")), 1, 96)));
    FolvPageReply *page = nullptr;
    const Outcome outcome = wait(proxy.get(), &page);
    QCOMPARE(outcome.finished, 1);
    QCOMPARE(outcome.innerFinished, 1); // the page reply ends its own waiters too
    QCOMPARE(outcome.errors, 1);
    QCOMPARE(int(outcome.error), code);
    QVERIFY(!outcome.errorString.isEmpty());
    // The answer's status and body stay readable.
    QCOMPARE(outcome.status, status);
    QVERIFY(outcome.image.isNull());
    if (status == 500)
        QVERIFY(outcome.body.contains("<"));
}

void TestFolvPageReply::bodyIsNotAPdf()
{
    StoreFault fault = StoreFault::status(QStringLiteral("/documents/portrait/page/1/display"), 200);
    fault.contentType = "application/pdf";
    fault.body = "this is not a PDF";
    QVERIFY(m_client.store()->addFault(fault));

    std::unique_ptr<WebApiProtocolProxy> proxy(DocumentApi::send(
        m_client.manager(),
        DocumentApi::pageDisplay(m_client.store()->documentUrl(QStringLiteral("portrait")), 1, 96)));
    const Outcome outcome = wait(proxy.get());
    QCOMPARE(outcome.finished, 1);
    QCOMPARE(outcome.errors, 1);
    QCOMPARE(outcome.error, QNetworkReply::ContentNotFoundError);
    QCOMPARE(outcome.errorString, QStringLiteral("Error: unable to save image to buffer"));
}

void TestFolvPageReply::abortDuringDownload()
{
    QVERIFY(m_client.store()->addFault(
        StoreFault::delay(QStringLiteral("/documents/portrait/page/1/display"), 3000)));
    std::unique_ptr<WebApiProtocolProxy> proxy(DocumentApi::send(
        m_client.manager(),
        DocumentApi::pageDisplay(m_client.store()->documentUrl(QStringLiteral("portrait")), 1, 96)));
    auto *page = qobject_cast<FolvPageReply *>(proxy->reply());
    QVERIFY(page);
    QCOMPARE(page->state(), int(FolvPageReply::Downloading));
    QSignalSpy pageFinished(page, &QNetworkReply::finished);
    proxy->abort();
    QCOMPARE(page->state(), int(FolvPageReply::Closed));
    QTRY_COMPARE(pageFinished.count(), 1);
    QCOMPARE(page->error(), QNetworkReply::OperationCanceledError);
}

void TestFolvPageReply::abortedDownload_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("goesOn");
    // Aborted before any of the body came: nobody else wants it, so it is not worth a connection.
    QTest::newRow("nothing received") << "nothing" << false;
    // Less than half, but another reply waits for it: it goes on for that one.
    QTest::newRow("awaited") << "awaited" << true;
    // More than half of the body is in (a thumbnail scrolled away late): the rest is worth waiting
    // for, and the page is kept for the reader's return.
    QTest::newRow("past half") << "past half" << true;
}

void TestFolvPageReply::abortedDownload()
{
    // A download past half of its body, or one another reply waits for, goes into the store all
    // the same when the reply that started it is aborted, and the next reply renders from there; one
    // that nobody else wants and that has not come half way is aborted, so that it holds no
    // connection.
    QFETCH(QString, how);
    QFETCH(bool, goesOn);
    const QUrl doc = m_client.store()->documentUrl(QStringLiteral("portrait"));
    const QUrl pageUrl(doc.toString() + QStringLiteral("/page/1/display"));
    const QString path = QStringLiteral("/documents/portrait/page/1/display");
    // The page's PDF is 755 bytes: past half, 500 of them come after 300 ms and the rest 3 s later.
    // (Qt reports no progress within 100 ms of the request, and the test waits for that report.)
    StoreFault fault = StoreFault::delay(path, how == QLatin1String("past half") ? 300 : 1500);
    if (how == QLatin1String("past half")) {
        fault.chunkBytes = 500;
        fault.chunkDelayMs = 3000;
    }
    QVERIFY(m_client.store()->addFault(fault));
    PagePdfStore store;
    store.openDocument(doc);
    QNetworkRequest request(QUrl(pageUrl.toString() + QStringLiteral("?dpi=72")));
    RenderPool *pool = m_client.services()->renderPool();

    auto *first = new FolvPageReply(request, m_client.manager(), pool, &store);
    QCOMPARE(first->state(), int(FolvPageReply::Downloading));
    QVERIFY(store.isFetching(pageUrl));
    std::unique_ptr<FolvPageReply> waiting;
    if (how == QLatin1String("awaited"))
        waiting.reset(new FolvPageReply(request, m_client.manager(), pool, &store));
    QSignalSpy firstFinished(first, &QNetworkReply::finished);
    if (how == QLatin1String("past half")) {
        QSignalSpy progress(first, &QNetworkReply::downloadProgress);
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toLongLong() * 2 >
                                                            progress.last().at(1).toLongLong(),
                                 20000);
        QVERIFY(!first->isFinished());
    }

    first->abort();

    QTRY_COMPARE(firstFinished.count(), 1);
    QCOMPARE(first->error(), QNetworkReply::OperationCanceledError);
    delete first;
    QCOMPARE(store.isFetching(pageUrl), goesOn);

    // Asked again: from the download that went on, or with a download of its own.
    auto *again = waiting ? waiting.release() : new FolvPageReply(request, m_client.manager(), pool, &store);
    QSignalSpy againFinished(again, &QNetworkReply::finished);
    QTRY_COMPARE_WITH_TIMEOUT(againFinished.count(), 1, 30000);
    QCOMPARE(again->error(), QNetworkReply::NoError);
    QCOMPARE(again->isFromStore(), goesOn);
    QVERIFY(store.contains(pageUrl));
    delete again;
    if (goesOn)
        QCOMPARE(m_client.store()->requests(path).size(), 1);
}

void TestFolvPageReply::closedDocumentDropsItsDownloads()
{
    // A document no viewer shows any more is not worth the rest of a download.
    const QUrl doc = m_client.store()->documentUrl(QStringLiteral("portrait"));
    const QUrl pageUrl(doc.toString() + QStringLiteral("/page/1/display"));
    QVERIFY(m_client.store()->addFault(
        StoreFault::delay(QStringLiteral("/documents/portrait/page/1/display"), 1000)));
    PagePdfStore store;
    QNetworkRequest request(QUrl(pageUrl.toString() + QStringLiteral("?dpi=72")));
    auto *reply = new FolvPageReply(request, m_client.manager(), m_client.services()->renderPool(), &store);
    auto *waiter = new FolvPageReply(request, m_client.manager(), m_client.services()->renderPool(), &store);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    reply->abort();
    QTRY_COMPARE(finished.count(), 1);
    delete reply;
    delete waiter;
    QVERIFY(!store.isFetching(pageUrl));
    QVERIFY(!store.contains(pageUrl));
}

void TestFolvPageReply::abortWhileRendering()
{
    // Once the picture is delivered, abort and close do nothing: it stays readable.
    std::unique_ptr<WebApiProtocolProxy> done(DocumentApi::send(
        m_client.manager(),
        DocumentApi::pageDisplay(m_client.store()->documentUrl(QStringLiteral("portrait")), 1, 72)));
    auto *delivered = qobject_cast<FolvPageReply *>(done->reply());
    QVERIFY(delivered);
    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    QImage image;
    // Read in its finished() handler: the reply deletes itself afterwards.
    connect(delivered, &QNetworkReply::finished, this, [&] {
        delivered->abort();
        delivered->close();
        error = delivered->error();
        image = QImage::fromData(delivered->readAll(), "BMP");
    });
    QTRY_VERIFY_WITH_TIMEOUT(!image.isNull(), 20000);
    QCOMPARE(error, QNetworkReply::NoError);
    QCOMPARE(image.size(), QSize(595, 842));

    // While rendering, abort stops the rendering: nobody waits for that picture any more. The
    // status of the store's answer stays, so a display statistic owed for it can still be sent.
    std::unique_ptr<WebApiProtocolProxy> proxy(DocumentApi::send(
        m_client.manager(),
        DocumentApi::pageDisplay(m_client.store()->documentUrl(QStringLiteral("vector")), 1, 1200)));
    auto *page = qobject_cast<FolvPageReply *>(proxy->reply());
    QVERIFY(page);
    QSignalSpy pageFinished(page, &QNetworkReply::finished);
    QSignalSpy finished(proxy.get(), &WebApiProtocolReply::finished);
    QTRY_VERIFY_WITH_TIMEOUT(page->state() == FolvPageReply::Downloaded, 20000);
    QVERIFY(pageFinished.isEmpty());
    proxy->abort();
    // Reported at once, as Qt's own replies do.
    QCOMPARE(page->state(), int(FolvPageReply::Closed));
    QCOMPARE(pageFinished.count(), 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(proxy->error(), QNetworkReply::OperationCanceledError);
    QCOMPARE(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(page->bytesAvailable(), 0);
}

void TestFolvPageReply::hostileSizes_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("error");
    QTest::addColumn<double>("reductionAtLeast");

    const int refused = int(QNetworkReply::ContentNotFoundError);
    // Unreadable values are left out, as if absent: the page renders at the default 9.6 dpi.
    QTest::newRow("dpi inf") << "portrait"
                             << "dpi=inf" << 0 << 1.0;
    QTest::newRow("dpi nan") << "portrait"
                             << "dpi=nan" << 0 << 1.0;
    QTest::newRow("dpi 0") << "portrait"
                           << "dpi=0" << refused << 0.0;
    QTest::newRow("dpi inf, width and height 1e308")
        << "portrait"
        << "dpi=inf&width=1e308&height=1e308&mono=1" << 0 << 1e290;
    QTest::newRow("width 0") << "portrait"
                             << "width=0" << refused << 0.0;
    // Resolutions far beyond any picture are halved until the picture fits the pixel budget.
    QTest::newRow("width 1e300") << "portrait"
                                 << "width=1e300&mono=1" << 0 << 1e280;
    QTest::newRow("dpi 1e300") << "portrait"
                               << "dpi=1e300&mono=1" << 0 << 1e290;
    QTest::newRow("200000 pt page at 28.8 dpi") << "huge"
                                                << "dpi=28.8&mono=1" << 0 << 8.0;
    QTest::newRow("200000 pt page at 150 dpi") << "huge"
                                               << "dpi=150" << 0 << 32.0;
}

void TestFolvPageReply::hostileSizes()
{
    QFETCH(QString, document);
    QFETCH(QString, query);
    QFETCH(int, error);
    QFETCH(double, reductionAtLeast);

    if (document == QLatin1String("huge")) {
        // The store serves a page of 200000 x 200000 pt.
        StoreFault fault = StoreFault::status(QStringLiteral("/documents/portrait/page/1/display"), 200);
        fault.contentType = "application/pdf";
        fault.body = readFixture(QStringLiteral("hostile/huge.pdf"));
        QVERIFY(m_client.store()->addFault(fault));
    }
    QUrl url = m_client.store()->documentUrl(QStringLiteral("portrait"));
    url.setPath(url.path() + QStringLiteral("/page/1/display"));
    url.setQuery(query);

    rusage before;
    getrusage(RUSAGE_SELF, &before);
    std::unique_ptr<WebApiProtocolProxy> proxy(send(url));
    const Outcome outcome = wait(proxy.get());
    rusage after;
    getrusage(RUSAGE_SELF, &after);

    QCOMPARE(outcome.finished, 1);
    QCOMPARE(int(outcome.error), error);
    if (error) {
        QCOMPARE(outcome.errorString, QStringLiteral("Error: unable to save image to buffer"));
    } else {
        QVERIFY(!outcome.image.isNull());
        QVERIFY(qint64(outcome.image.width()) * outcome.image.height() <= PageRasterizer::MaxPixels);
        QVERIFY2(outcome.reductionFactor >= reductionAtLeast,
                 qPrintable(QString::number(outcome.reductionFactor)));
    }
    // The peak of the whole process so far: within the budget of one picture (24-bit BMP of at
    // most 100 megapixels, its copy read by the caller and the decoded image) over what it had.
    const long peakGrowthKb = after.ru_maxrss - before.ru_maxrss;
    qInfo() << "peak resident memory" << after.ru_maxrss / 1024 << "MB, grown by" << peakGrowthKb / 1024
            << "MB";
    QVERIFY2(after.ru_maxrss < 1600 * 1024, qPrintable(QString::number(after.ru_maxrss / 1024)));
}

void TestFolvPageReply::serveStuckPage()
{
    StoreFault fault = StoreFault::status(QStringLiteral("/documents/portrait/page/1/display"), 200);
    fault.contentType = "application/pdf";
    fault.body = readFixture(QStringLiteral("hostile/stuck.pdf"));
    QVERIFY(m_client.store()->addFault(fault));
}

void TestFolvPageReply::workerCrashesOnAPage()
{
    serveStuckPage();
    const QUrl doc = m_client.store()->documentUrl(QStringLiteral("portrait"));
    RenderPool *pool = m_client.services()->renderPool();
    QSignalSpy started(pool, &RenderPool::renderingStarted);
    std::unique_ptr<WebApiProtocolProxy> page(
        DocumentApi::send(m_client.manager(), DocumentApi::pageDisplay(doc, 1, 96)));
    // A download goes on meanwhile.
    std::unique_ptr<WebApiProtocolProxy> sizes(
        DocumentApi::send(m_client.manager(), DocumentApi::pageSizes(doc)));
    QSignalSpy sizesFinished(sizes.get(), &WebApiProtocolReply::finished);

    // The worker crashes in the middle of the page, and so does the one that tries it again.
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 60000);
    ::kill(pid_t(started.at(0).at(0).toLongLong()), SIGSEGV);
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, 60000);
    ::kill(pid_t(started.at(1).at(0).toLongLong()), SIGSEGV);
    const Outcome outcome = wait(page.get());
    QCOMPARE(outcome.finished, 1);
    QCOMPARE(outcome.error, QNetworkReply::ContentNotFoundError);
    QCOMPARE(outcome.errorString, QStringLiteral("Error: the page renderer stopped on this page"));

    // It may well have ended before the page failed.
    QTRY_COMPARE_WITH_TIMEOUT(sizesFinished.count(), 1, 60000);
    QCOMPARE(sizes->error(), QNetworkReply::NoError);
    // The next page renders.
    std::unique_ptr<WebApiProtocolProxy> next(
        DocumentApi::send(m_client.manager(), DocumentApi::pageDisplay(doc, 2, 72)));
    const Outcome nextOutcome = wait(next.get());
    QCOMPARE(nextOutcome.error, QNetworkReply::NoError);
    QCOMPARE(nextOutcome.image.size(), QSize(595, 842));
}

void TestFolvPageReply::pageThatNeverEnds()
{
    serveStuckPage();
    RenderPool *pool = m_client.services()->renderPool();
    const int limit = pool->timeLimit();
    pool->setTimeLimit(1000);
    std::unique_ptr<WebApiProtocolProxy> page(DocumentApi::send(
        m_client.manager(),
        DocumentApi::pageDisplay(m_client.store()->documentUrl(QStringLiteral("portrait")), 1, 96)));
    const Outcome outcome = wait(page.get());
    pool->setTimeLimit(limit);
    QCOMPARE(outcome.finished, 1);
    QCOMPARE(outcome.error, QNetworkReply::ContentNotFoundError);
    QCOMPARE(outcome.errorString, QStringLiteral("Error: rendering the page took too long"));
}

void TestFolvPageReply::setDpiRewritesUrl()
{
    QNetworkAccessManager plain;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:1/d/page/1/display?dpi=96&x=1&dpi=50")));
    FolvPageReply reply(request, &plain, m_client.services()->renderPool());
    reply.setDpi(72.5);
    QCOMPARE(reply.dpi(), 72.5);
    QCOMPARE(QUrlQuery(reply.url()).allQueryItemValues(QStringLiteral("dpi")), QStringList{"72.5"});
    QCOMPARE(QUrlQuery(reply.url()).queryItemValue(QStringLiteral("x")), QStringLiteral("1"));

    QCOMPARE(FolvPageReply::downloadUrl(QUrl(QStringLiteral("https://h/p?dpi=1"))).toEncoded(),
             QByteArray("https://h/p"));
    QCOMPARE(FolvPageReply::downloadUrl(QUrl(QStringLiteral("https://h/p?mono=1&customerHash=a%2Bb&width=3")))
                 .toEncoded(),
             QByteArray("https://h/p?customerHash=a%2Bb"));
    reply.abort();
}

QTEST_MAIN(TestFolvPageReply)
#include "tst_folvpagereply.moc"
