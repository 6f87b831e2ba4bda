#include "client/clientstartup.h"

#include "app/folvaneapplication.h"
#include "app/folvanesettings.h"
#include "browser/mainwindow.h"
#include "browser/mystyle.h"
#include "document/service/memorymanager.h"

#include <QPointer>

void prepareClientEnvironment()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

int runClient(FolvaneApplication &app, ClientOptions options)
{
    app.setStyle(new MyStyle);

    const UrlArray startList = FolvaneApplication::startUrls(app.arguments());
    if (app.handOffToRunningInstance(startList))
        return app.exec();

    // The services first: they bring the settings of an earlier version over, the debug log's too.
    ClientServices services(std::move(options));
    FolvaneApplication::startDebugLogWhenConfigured(*services.settings());
    MemoryManager *memory = services.memory();
    app.setOutOfMemoryHandler([memory] { memory->requestResources(MemoryManager::FreeEverything); });
    FolvaneApplication::installTranslators(services.settings()->language());

    QPointer<MainWindow> window = services.createMainWindow(startList);
    QObject::connect(&app, &FolvaneApplication::incomingUrl, window,
                     QOverload<UrlArray>::of(&MainWindow::handleLinkClickedInNewTab));
    QObject::connect(&app, &FolvaneApplication::activationRequested, window, [window] {
        window->activateWindow();
        window->raise();
    });
    window->show();
    const int code = app.exec();

    // The window's tabs hold plug-ins that use the services: they go first. Quitting never waits
    // for a page rendering: the workers are killed.
    delete window.data();
    app.setOutOfMemoryHandler(nullptr);
    services.shutDownRendering();
    return code;
}
