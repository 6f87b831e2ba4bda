#include "browser/mainwindow.h"

MainWindow::MainWindow(QNetworkAccessManager *manager, UrlArray startUrls)
{
    Q_UNUSED(manager);
    Q_UNUSED(startUrls);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Folvane"));
    resize(1024, 768);
}

void MainWindow::handleLinkClickedInNewTab(UrlArray urls)
{
    Q_UNUSED(urls);
}

void MainWindow::applySyncState(bool enabled)
{
    Q_UNUSED(enabled);
}

void MainWindow::checkUpdates() {}
