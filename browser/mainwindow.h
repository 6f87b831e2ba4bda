#pragma once

#include "app/urlarray.h"

#include <QMainWindow>

class QNetworkAccessManager;

// Placeholder until the browser shell lands: an empty main window with the slots the application
// object connects to. It deletes itself on close like the real one.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow(QNetworkAccessManager *manager, UrlArray startUrls);

public slots:
    void handleLinkClickedInNewTab(UrlArray urls);
    void applySyncState(bool enabled);
    void checkUpdates();
};
