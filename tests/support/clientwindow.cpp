/*
 * Runs the client against its own store emulator through TestClient, then drives a real main
 * window. open builds the window from the client's services and waits until it is exposed and has
 * its first tab; waitForViewer and click poll the page until their condition holds or the fixed
 * timeout passes; close waits until the window object is gone. m_window is a QPointer, so each
 * wait notices a window that disappears meanwhile. Failures leave a message in m_error for
 * errorString().
 */
#include "support/clientwindow.h"

#include "browser/browserwidget.h"
#include "browser/mainwindow.h"
#include "browser/tabwidgetex.h"
#include "browser/webpageex.h"
#include "viewer/documentwidget.h"

#include <QDir>
#include <QTest>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>

namespace {

// The one limit for every wait on the window or its page.
constexpr int PageTimeoutMs = 20000;

} // namespace

ClientWindow::ClientWindow(QStringList emulatorArguments, QString storeRoot)
    : m_client(std::move(emulatorArguments), std::move(storeRoot))
{
}

ClientWindow::~ClientWindow()
{
    // The window's tabs use the services: it goes first.
    delete m_window.data();
}

bool ClientWindow::start()
{
    if (!m_client.start()) {
        m_error = m_client.errorString();
        return false;
    }
    return true;
}

MainWindow *ClientWindow::open(const UrlArray &startUrls, QSize size)
{
    m_window = m_client.services()->createMainWindow(startUrls);
    m_window->resize(size);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window)) {
        m_error = QStringLiteral("the window was not shown");
        return nullptr;
    }
    // The condition checks m_window too, because the window may close while the wait runs.
    if (!QTest::qWaitFor([this] { return m_window && m_window->tabWidget()->count() > 0; }, PageTimeoutMs)) {
        m_error = QStringLiteral("the window opened no tab");
        return nullptr;
    }
    return m_window;
}

BrowserWidget *ClientWindow::tab(int index) const
{
    return m_window ? qobject_cast<BrowserWidget *>(m_window->tabWidget()->widget(index)) : nullptr;
}

DocumentWidget *ClientWindow::waitForViewer(BrowserWidget *tab) const
{
    if (!tab)
        return nullptr;
    QPointer<QWebView> view = tab->webView();
    // The wait also ends when the view is destroyed, and then the result is null.
    if (!QTest::qWaitFor([view] { return !view || view->findChild<DocumentWidget *>(); }, PageTimeoutMs))
        return nullptr;
    return view ? view->findChild<DocumentWidget *>() : nullptr;
}

bool ClientWindow::click(BrowserWidget *tab, const QString &selector) const
{
    if (!tab)
        return false;
    QWebFrame *frame = tab->page()->mainFrame();
    if (!QTest::qWaitFor([frame, &selector] { return !frame->findFirstElement(selector).isNull(); },
                         PageTimeoutMs))
        return false;
    QWebElement element = frame->findFirstElement(selector);
    element.evaluateJavaScript(QStringLiteral("this.scrollIntoView()"));
    QTest::mouseClick(tab->webView(), Qt::LeftButton, Qt::NoModifier,
                      element.geometry().center() - frame->scrollPosition());
    return true;
}

bool ClientWindow::close()
{
    if (!m_window)
        return true;
    m_window->close();
    // True only once the window object has been destroyed and the QPointer has turned null.
    return QTest::qWaitFor([this] { return m_window.isNull(); }, PageTimeoutMs);
}

QString ClientWindow::screenshotPath(const QString &fileName)
{
    // The environment variable takes precedence; the folder is created if missing, and the result
    // of creating it is not checked.
    QString folder = qEnvironmentVariable("FOLVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/folvane-screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + fileName;
}
