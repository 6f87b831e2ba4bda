#pragma once

// ClientWindow: the client in a real window against a store emulator of its own, built by the
// product's start-up with every question answered by the test (see TestClient). The shared set-up of
// the end-to-end tests, which run under Xvfb:
//
//     ClientWindow m_client;
//     void initTestCase() { QVERIFY2(m_client.start(), qPrintable(m_client.errorString())); }
//     void readsAPage()
//     {
//         MainWindow *window = m_client.open({m_client.store()->readingPageUrl("portrait")});
//         QVERIFY2(window, qPrintable(m_client.errorString()));
//         DocumentWidget *viewer = m_client.waitForViewer(m_client.tab());
//         ...
//         QVERIFY(m_client.close());
//     }

#include "app/urlarray.h"
#include "support/testclient.h"

#include <QPointer>
#include <QSize>
#include <QString>

class BrowserWidget;
class DocumentWidget;
class MainWindow;

class ClientWindow
{
public:
    // The emulator's arguments and the folder of documents it serves (empty: the samples).
    explicit ClientWindow(QStringList emulatorArguments = {}, QString storeRoot = QString());
    ~ClientWindow();

    // Starts the emulator and builds the client's services.
    bool start();
    QString errorString() const { return m_error; }

    TestClient &client() { return m_client; }
    StoreEmulator *store() const { return m_client.store(); }
    ClientServices *services() const { return m_client.services(); }

    // The start-up's main window on startUrls (none: the store's start page), shown and exposed, once
    // its first tab is there; null when something of that fails (errorString() says what).
    MainWindow *open(const UrlArray &startUrls = {}, QSize size = QSize(1200, 900));
    MainWindow *window() const { return m_window; }
    BrowserWidget *tab(int index = 0) const;
    // The document viewer that the tab's page embeds, once it is there; null when none comes.
    DocumentWidget *waitForViewer(BrowserWidget *tab) const;
    // Waits for the element of the tab's page and clicks it as the customer does: scrolled into view,
    // a mouse click on its middle. False when no such element comes.
    bool click(BrowserWidget *tab, const QString &selector) const;
    // Closes the window as the user does and waits until it is gone.
    bool close();

    // Where a screenshot for a look by eye goes: FOLVANE_SCREENSHOT_DIR, or a folder in the temporary
    // folder (never the source tree).
    static QString screenshotPath(const QString &fileName);

private:
    TestClient m_client;
    QPointer<MainWindow> m_window;
    QString m_error;
};
