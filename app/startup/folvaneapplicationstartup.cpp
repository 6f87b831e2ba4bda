#include "app/folvaneapplication.h"

#include "browser/mainwindow.h"
#include "browser/mystyle.h"
#include "network/networkaccessmanagerex.h"

// Construction and start-up of the application object (minimal; the application-shell work fills
// it in).

FolvaneApplication::FolvaneApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("OMBRI"));
    setApplicationName(QStringLiteral("Folvane"));
    setApplicationVersion(QStringLiteral("%1").arg(QStringLiteral("2.4.4")));
}

int FolvaneApplication::run()
{
    setStyle(new MyStyle);
    m_networkManager = new NetworkAccessManagerEx(this);
    setNetworkManager(m_networkManager, nullptr);
    auto *window = new MainWindow(m_networkManager, UrlArray());
    m_mainWindow = window;
    window->show();
    return exec();
}
