#pragma once

// Shared set-up of the document widget tests: a store emulator and the client's services as the
// start-up builds them (TestClient: settings, network manager, page store, page-image replies), and a
// stand-in for the browser tab.

#include "support/testclient.h"
#include "viewer/documentparameters.h"
#include "viewer/documentwidget.h"

#include <QAction>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

class FolvaneSettings;
class NetworkAccessManagerEx;
class PagePdfStore;
class QGraphicsView;
class QListView;

// Stands in for the browser tab that embeds the viewer: it counts what the viewer announces.
class TabHost : public QWidget
{
    Q_OBJECT
public:
    int refreshes = 0;
    QString statusMessage;
    // Builds a viewer inside this host, wired as the browser tab wires it.
    DocumentWidget *embed(const DocumentParameters &parameters, const ViewerServices &services);
};

class DocumentWidgetFixture : public QObject
{
    Q_OBJECT

public:
    DocumentWidgetFixture();
    ~DocumentWidgetFixture() override;

protected:
    void setUp();
    void tearDown();
    // The services the client passes in, and the parameters of a store document (opened at page 1,
    // as a store page that names its start page).
    ViewerServices services() const;
    DocumentParameters parameters(const QString &id, int pagesCount, double sessionMinutes = 0) const;
    // With shown false the widget is built and sized but its window stays hidden.
    DocumentWidget *open(const QString &id, int pagesCount, double sessionMinutes = 0,
                         QSize size = QSize(900, 700), bool shown = true);
    // The page rendered by the client's rasterizer straight from the store's one-page PDF.
    QImage rasterize(const QString &id, int page, double dpi);
    // The picture in the page view.
    QImage shownImage() const;
    // The page view and the thumbnail strip the reader sees.
    QGraphicsView *pageView() const;
    QListView *thumbnailList() const;
    // A control of the viewer's form by its object name (the line edits, the zoom box, the panel),
    // where a test types or clicks as the reader does.
    template <typename T> T *control(const char *objectName) const
    {
        return m_widget->findChild<T *>(QLatin1String(objectName));
    }
    int displayRequests(const QString &id, int page);
    // The client started again over the same settings folder (new services, cookies from disk).
    void restartClient();

    QTemporaryDir m_home;
    TestClient m_client;
    StoreEmulator &m_store = *m_client.store();
    // The client's services, as the start-up builds them.
    FolvaneSettings *m_settings = nullptr;
    NetworkAccessManagerEx *m_manager = nullptr;
    PagePdfStore *m_pages = nullptr;
    std::unique_ptr<TabHost> m_host;
    DocumentWidget *m_widget = nullptr;

private:
    void takeServices();
};
