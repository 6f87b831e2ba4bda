#pragma once

// Shared set-up of the document widget tests: a store emulator, the client's settings, network
// manager and page-image replies in a private home folder, and a stand-in for the browser tab.

#include <QAction>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include "support/storeemulator.h"

#include <memory>

#include "document/viewer/documentparameters.h"
#include "document/viewer/documentwidget.h"

class DistancedItemsUrlController;
class FavoritesClientAPI;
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
    // The services the client would pass in, and the parameters of a store document.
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

    QTemporaryDir m_home;
    StoreEmulator m_store;
    std::unique_ptr<FolvaneSettings> m_settings;
    std::unique_ptr<NetworkAccessManagerEx> m_manager;
    // The client's store of page PDFs, as start-up builds it.
    std::unique_ptr<PagePdfStore> m_pages;
    // The bookmark and cart sets, as start-up makes them.
    std::unique_ptr<FavoritesClientAPI> m_bookmarkRegistry;
    std::unique_ptr<DistancedItemsUrlController> m_cartRegistry;
    std::unique_ptr<TabHost> m_host;
    DocumentWidget *m_widget = nullptr;
};
