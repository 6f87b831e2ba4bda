/*
 * Shared set-up for document widget tests. A TestClient provides the emulator and services;
 * setUp() points the XDG folders at a private directory before starting it. open() builds a
 * TabHost holding one DocumentWidget. The fixture caches settings, network and page-store pointers
 * taken from the current services; restartClient() must refresh them because restarting replaces
 * the services. tearDown() removes the host and widget, clears store faults and the journal,
 * empties the network cache and resets the open-file settings, so each test starts from the same
 * state. rasterize() fetches a page's PDF outside the client and renders it with the client's
 * render pool, giving tests a reference image.
 */
#include "documentwidgetfixture.h"

#include "app/applicationidentity.h"
#include "app/folvanesettings.h"
#include "client/clientservices.h"
#include "document/service/pagerasterizer.h"
#include "network/networkaccessmanagerex.h"
#include "viewer/graphicsviewprivate.h"
#include "viewer/pagedisplay.h"
#include "viewer/thumbnailstrip.h"

#include <QAbstractNetworkCache>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

DocumentWidget *TabHost::embed(const DocumentParameters &parameters, const ViewerServices &services)
{
    // The widget is a child of the host, so resetting m_host deletes it.
    auto *widget = new DocumentWidget(parameters, services, this);
    connect(widget, &DocumentWidget::statusMessage, this,
            [this](const QString &text) { statusMessage = text; });
    connect(widget, &DocumentWidget::sessionRefreshNeeded, this, [this] { ++refreshes; });
    return widget;
}

DocumentWidgetFixture::DocumentWidgetFixture() = default;
DocumentWidgetFixture::~DocumentWidgetFixture() = default;

void DocumentWidgetFixture::setUp()
{
    // Private settings, cookies and cache: other test programs may run at the same time.
    QVERIFY(m_home.isValid());
    // Set before the client starts, so paths resolved during its start-up fall under m_home.
    qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toLocal8Bit());
    ApplicationIdentity::apply();
    QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
    // Must follow a successful start(); services() would be null otherwise.
    takeServices();
}

void DocumentWidgetFixture::restartClient()
{
    m_client.restart();
    // The old services were destroyed by the restart, so the cached pointers are taken again.
    takeServices();
}

void DocumentWidgetFixture::takeServices()
{
    ClientServices *services = m_client.services();
    m_settings = services->settings();
    m_manager = services->network();
    m_pages = services->pages();
}

void DocumentWidgetFixture::tearDown()
{
    // Deleting the host deletes the widget; m_widget is nulled so it does not dangle.
    m_host.reset();
    m_widget = nullptr;
    QVERIFY(m_store.clearFaults());
    QVERIFY(m_store.clearRequestLog());
    // Cached answers of one test must not spare another test's downloads.
    if (m_manager->cache())
        m_manager->cache()->clear();
    // Every test starts from the default layout (no fit mode, not inverted).
    m_settings->openFile()->clear();
}

DocumentWidget *DocumentWidgetFixture::open(const QString &id, int pagesCount, double sessionMinutes,
                                            QSize size, bool shown)
{
    m_host = std::make_unique<TabHost>();
    auto *layout = new QVBoxLayout(m_host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_widget = m_host->embed(parameters(id, pagesCount, sessionMinutes), services());
    layout->addWidget(m_widget);
    m_host->resize(size);
    // A hidden host is returned without waiting for exposure.
    if (!shown)
        return m_widget;
    m_host->show();
    // A window that never gets exposed yields nullptr, which tests check with QVERIFY.
    if (!QTest::qWaitForWindowExposed(m_host.get()))
        return nullptr;
    return m_widget;
}

ViewerServices DocumentWidgetFixture::services() const
{
    return m_client.services()->viewerServices();
}

DocumentParameters DocumentWidgetFixture::parameters(const QString &id, int pagesCount,
                                                     double sessionMinutes) const
{
    DocumentParameters parameters;
    parameters.url = m_store.documentUrl(id);
    // As a store page that names page 1: the tests start there, whatever page was read last.
    parameters.firstPageGiven = true;
    parameters.pagesCount = pagesCount;
    parameters.printAllowed = true;
    parameters.copyAllowed = true;
    parameters.sessionPeriodMinutes = sessionMinutes;
    return parameters;
}

QImage DocumentWidgetFixture::rasterize(const QString &id, int page, double dpi)
{
    // A separate manager bypasses the client's cookies and cache; the emulator still journals this
    // request.
    QNetworkAccessManager plain;
    QNetworkRequest request(
        QUrl(m_store.documentUrl(id).toString() + QStringLiteral("/page/%1/display").arg(page)));
    request.setSslConfiguration(m_store.sslConfiguration());
    QNetworkReply *reply = plain.get(request);
    QSignalSpy done(reply, &QNetworkReply::finished);
    // After 10 s without an answer a null image is returned, and any comparison with it fails.
    if (!done.wait(10000))
        return QImage();
    const QByteArray pdf = reply->readAll();
    delete reply;
    PageRasterizer::Options options;
    // Renders with the same pool as the client, so the reference is produced the way the viewer
    // produces its pages.
    options.pool = m_client.services()->renderPool();
    PageRasterizer rasterizer(pdf, dpi, false, options);
    QSignalSpy ready(&rasterizer, &PageRasterizer::pageReady);
    if (!ready.wait(20000))
        return QImage();
    // RGB32 matches shownImage(), so the two images can be compared directly.
    return rasterizer.picture().convertToFormat(QImage::Format_RGB32);
}

QImage DocumentWidgetFixture::shownImage() const
{
    return m_widget->pageDisplay()->view()->pageItem()->pixmap().toImage().convertToFormat(
        QImage::Format_RGB32);
}

QGraphicsView *DocumentWidgetFixture::pageView() const
{
    return m_widget->pageDisplay()->view()->view();
}

QListView *DocumentWidgetFixture::thumbnailList() const
{
    return m_widget->thumbnailStrip()->list();
}

int DocumentWidgetFixture::displayRequests(const QString &id, int page)
{
    // Counts GETs of one page's display resource, e.g. displayRequests("portrait", 2) counts
    // /documents/portrait/page/2/display.
    return m_store.requests(QStringLiteral("/documents/%1/page/%2/display").arg(id).arg(page), "GET").size();
}
