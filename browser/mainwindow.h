#pragma once

#include "app/urlarray.h"
#include "viewer/documentparameters.h"

#include <QMainWindow>
#include <QNetworkProxy>
#include <QPointer>
#include <QUrl>

#include <functional>

class CloudSettingsInternal;
class FolvaneSettings;
class LongTimeOperationManager;
class OrderDesk;
class QAuthenticator;
class QDialog;
class QDockWidget;
class QNetworkAccessManager;
class QTreeWidget;
class ReadingPositions;
class TabWidgetEx;
class TitleBarWidget;
class WebPluginFactoryEx;

namespace Ui {
class MainWindow;
}

// The single top-level window: browser tabs around the store's pages, the menus and tool bars that
// follow the current tab, the operations dock, full screen and the persistence of the window's
// geometry and dock layout. It owns the plug-in factory that every tab shares; the shared services
// (network manager, settings, memory manager, order desk) come from the start-up.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow(const ViewerServices &services, UrlArray startUrls);
    ~MainWindow() override;

    TabWidgetEx *tabWidget() const { return m_tabWidget; }
    QDockWidget *operationsDock() const { return m_operationsDock; }
    OrderDesk *orderDesk() const;
    // Shows what the desk starts in the operations panel and hands the desk to the tabs and plug-ins.
    // The desk stays its builder's (the start-up's, or a test's) and must outlive the window's tabs.
    void setOrderDesk(OrderDesk *orderDesk);
    LongTimeOperationManager *operationManager() const { return m_operationManager; }
    WebPluginFactoryEx *pluginFactory() const { return m_pluginFactory; }
    QAction *action(const QString &objectName) const;
    // The synchronised settings keep the operations panel flag and the viewers' preferences; the
    // plug-in factory wires new viewers to them. Without them the flag goes to the settings file.
    void setCloudSettings(CloudSettingsInternal *cloudSettings);
    // Runs the window's modal dialogs (clear private data, proxy authentication) and returns their
    // result; tests answer them here without showing a window.
    using DialogRunner = std::function<int(QDialog &)>;
    void setDialogRunner(DialogRunner runner);
    // Where the update check reads its manifest (default: the built-in address).
    void setUpdateManifestUrl(const QUrl &url) { m_updateManifestUrl = url; }

    // Store site addresses: the base URL with a path appended ("cart" -> https://store/cart).
    static QUrl storePageUrl(const QString &relativePath);
    // The address "Report a problem" opens for the tab showing openedUrl (empty: no tab).
    static QUrl reportProblemUrl(const QUrl &openedUrl);
    // The title shown after a page titled title loaded while the window showed currentTitle.
    static QString composeWindowTitle(const QString &title, const QString &currentTitle);

public slots:
    void showSettingsDialog();
    void openHelpContents();
    void showClearPrivateDataDialog();
    void showLicenseAgreement();
    void showAboutDialog();
    void showUserManualDialog();
    void openStartPage();
    void openStartDocument();
    void openWebTab(QUrl url);
    void openShoppingCart();
    void openFavorites();
    void handleLinkClicked(QUrl url);
    void handleLinkClicked(UrlArray array);
    void handleLinkClickedInNewTab(UrlArray url);
    // A single URL for a new tab (from a browser widget). Not an overload of the slot above, so that
    // the application's function-pointer connection to that one stays unambiguous.
    void openLinkInNewTab(QUrl url);
    void handleTabChange(int i);
    void handleProxyAuthRequest(QNetworkProxy proxy, QAuthenticator *authenticator);
    void checkUpdates();
    // Public because the application object connects the synchronised settings to it.
    void applySyncState(bool isSyncEnabled);

protected slots:
    void changeWindowTitle(QString title);
    void toggleFullScreen(bool isToggled);
    void showLongOperationsContextMenu(QPoint pos);
    void closeLongOperationsDockWidget();
    void reportProblem();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layoutStartMenus();
    void openSingleTabPage(const QUrl &url);
    void restoreWindow();
    // Sizes and centres a window that has no saved geometry on its screen.
    void fitToScreen();
    void saveWindow();
    bool operationsPanelVisible() const;
    void setOperationsPanelFlag(bool visible);

    QNetworkAccessManager *m_networkManager;
    FolvaneSettings *m_settings;
    // The pages last read, forgotten with the private data.
    ReadingPositions *m_positions;
    TabWidgetEx *m_tabWidget;
    WebPluginFactoryEx *m_pluginFactory = nullptr;
    Ui::MainWindow *ui;
    QPointer<QWidget> m_previousTab;
    QDockWidget *m_operationsDock = nullptr;
    TitleBarWidget *m_titleBar = nullptr;
    QTreeWidget *m_operationsTree;
    LongTimeOperationManager *m_operationManager = nullptr;
    QPointer<OrderDesk> m_orderDesk;
    UrlArray m_startUrls;
    QPointer<CloudSettingsInternal> m_cloudSettings;
    DialogRunner m_dialogRunner;
    QUrl m_updateManifestUrl;
};
