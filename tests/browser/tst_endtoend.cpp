// A customer's first steps in a real window: the client opens the store's catalogue, follows a
// document's link, and reads page 1 in the embedded viewer. A screenshot of the window is kept
// (outside the source tree) for a look by eye.
#include "browser/browserwidget.h"
#include "browser/mainwindow.h"
#include "browser/tabwidgetex.h"
#include "browser/webpageex.h"
#include "browsertestenvironment.h"
#include "document/service/pageimagereplies.h"
#include "document/viewer/documentwidget.h"
#include "document/viewer/thumbnailmodel.h"
#include "document/viewer/thumbnailstrip.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>

class TestEndToEnd : public QObject
{
    Q_OBJECT

private:
    StoreEmulator m_store;
    std::unique_ptr<BrowserTest::ClientServices> m_services;

    static QString screenshotPath()
    {
        QString folder = qEnvironmentVariable("FOLVANE_SCREENSHOT_DIR");
        if (folder.isEmpty())
            folder = QDir::tempPath() + QStringLiteral("/folvane-screenshots");
        QDir().mkpath(folder);
        return folder + QStringLiteral("/browser-reading-page1.png");
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_store.start(), qPrintable(m_store.errorString()));
        BrowserTest::useStore(m_store);
        m_services = std::make_unique<BrowserTest::ClientServices>();
        registerPageImageReplies();
    }

    void cleanupTestCase() { m_services.reset(); }

    void readADocumentFromTheCatalogue()
    {
        QPointer<MainWindow> window = new MainWindow(m_services->viewerServices(), {});
        window->resize(1200, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QTRY_COMPARE(window->tabWidget()->count(), 1);
        auto *browser = qobject_cast<BrowserWidget *>(window->tabWidget()->widget(0));
        QWebFrame *frame = browser->page()->mainFrame();
        QTRY_VERIFY_WITH_TIMEOUT(
            !frame->findFirstElement(QStringLiteral("a[href='/read/portrait']")).isNull(), 20000);

        // Follow the link as the customer does: a click in the page.
        QWebElement link = frame->findFirstElement(QStringLiteral("a[href='/read/portrait']"));
        link.evaluateJavaScript(QStringLiteral("this.scrollIntoView()"));
        const QPoint point = link.geometry().center() - frame->scrollPosition();
        QTest::mouseClick(browser->webView(), Qt::LeftButton, Qt::NoModifier, point);

        QTRY_VERIFY_WITH_TIMEOUT(browser->webView()->findChild<DocumentWidget *>(), 20000);
        auto *viewer = browser->webView()->findChild<DocumentWidget *>();
        QCOMPARE(viewer->url(), m_store.documentUrl(QStringLiteral("portrait")));
        QCOMPARE(window->tabWidget()->count(), 1);
        QSignalSpy shown(viewer, &DocumentWidget::pageDisplayed);
        QSignalSpy failed(viewer, &DocumentWidget::pageDisplayFailed);
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() || !failed.isEmpty(), 30000);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().at(1).toString()));
        QCOMPARE(shown.first().first().toInt(), 1);
        QVERIFY(window->windowTitle().endsWith(QStringLiteral(" - Folvane")));
        // The reader sees the page's thumbnail arrive too; the picture is taken once it has.
        QTRY_VERIFY_WITH_TIMEOUT(viewer->thumbnailStrip()->model()->hasThumbnail(1), 20000);
        QCoreApplication::processEvents();

        const QString path = screenshotPath();
        QVERIFY(window->grab().save(path));
        qInfo("Screenshot: %s", qPrintable(path));
        window->close();
        QTRY_VERIFY(!window);
    }
};

FOLVANE_BROWSER_TEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
