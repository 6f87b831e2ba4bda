// A customer's first steps in a real window: the client opens the store's catalogue, follows a
// document's link, and reads the document in the embedded viewer. A screenshot of the window is kept
// (outside the source tree) for a look by eye.
#include "browser/browserwidget.h"
#include "browser/mainwindow.h"
#include "browser/tabwidgetex.h"
#include "support/clientwindow.h"
#include "support/testmain.h"
#include "viewer/documentwidget.h"
#include "viewer/navigator.h"
#include "viewer/pagedisplay.h"
#include "viewer/pageloader.h"
#include "viewer/thumbnailfetcher.h"
#include "viewer/thumbnailmodel.h"
#include "viewer/thumbnailstrip.h"

#include <QSignalSpy>
#include <QWebView>

class TestEndToEnd : public QObject
{
    Q_OBJECT

private:
    ClientWindow m_client;

    // Each display request of the document's pages in the emulator's journal, counted by page.
    QMap<int, int> pageDownloads(const QString &id, int pages) const
    {
        QMap<int, int> downloads;
        for (int page = 1; page <= pages; ++page)
            downloads[page] =
                m_client.store()
                    ->requests(QStringLiteral("/documents/%1/page/%2/display").arg(id).arg(page), "GET")
                    .size();
        return downloads;
    }

private slots:
    void initTestCase() { QVERIFY2(m_client.start(), qPrintable(m_client.errorString())); }

    void readADocumentFromTheCatalogue()
    {
        MainWindow *window = m_client.open();
        QVERIFY2(window, qPrintable(m_client.errorString()));
        BrowserWidget *browser = m_client.tab();

        // Follow the link as the customer does: a click in the page.
        QVERIFY(m_client.click(browser, QStringLiteral("a[href='/read/portrait']")));
        DocumentWidget *viewer = m_client.waitForViewer(browser);
        QVERIFY(viewer);
        QCOMPARE(viewer->url(), m_client.store()->documentUrl(QStringLiteral("portrait")));
        QCOMPARE(window->tabWidget()->count(), 1);
        QSignalSpy shown(viewer, &DocumentWidget::pageDisplayed);
        QSignalSpy failed(viewer, &DocumentWidget::pageDisplayFailed);
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() || !failed.isEmpty(), 30000);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().at(1).toString()));
        QCOMPARE(shown.first().first().toInt(), 1);
        QVERIFY(window->windowTitle().endsWith(QStringLiteral(" - Folvane")));
        // The reader sees the page's thumbnail arrive too; the picture is taken once it has.
        QTRY_VERIFY_WITH_TIMEOUT(viewer->thumbnailStrip()->fetcher()->hasThumbnail(1), 20000);
        QCoreApplication::processEvents();

        const QString path = ClientWindow::screenshotPath(QStringLiteral("browser-reading-page1.png"));
        QVERIFY(window->grab().save(path));
        qInfo("Screenshot: %s", qPrintable(path));
        QVERIFY(m_client.close());
    }

    void eachPageIsFetchedOnce()
    {
        // The client keeps the open documents' page PDFs in memory: the page view, the thumbnails,
        // the prefetch, going back and a second tab on the same document all render from the one
        // download of each page.
        QVERIFY(m_client.client().reset());
        const QUrl readingPage = m_client.store()->readingPageUrl(QStringLiteral("portrait"));
        MainWindow *window = m_client.open({readingPage});
        QVERIFY2(window, qPrintable(m_client.errorString()));
        QVERIFY(readAllPages(m_client.waitForViewer(m_client.tab(0))));

        window->openLinkInNewTab(readingPage);
        QTRY_COMPARE(window->tabWidget()->count(), 2);
        QVERIFY(readAllPages(m_client.waitForViewer(m_client.tab(1))));

        const QMap<int, int> once{{1, 1}, {2, 1}, {3, 1}};
        QCOMPARE(pageDownloads(QStringLiteral("portrait"), 3), once);
        QVERIFY(m_client.close());
    }

private:
    // Turns through the three pages and back, and waits until the viewer has shown all thumbnails and
    // has nothing on its way.
    static bool readAllPages(DocumentWidget *viewer)
    {
        if (!viewer)
            return false;
        QSignalSpy shown(viewer, &DocumentWidget::pageDisplayed);
        const auto waitForPage = [&shown](int page) {
            return QTest::qWaitFor([&] { return !shown.isEmpty() && shown.last().first().toInt() == page; },
                                   30000);
        };
        // Page 1 may be on screen already: the turns are what the spy waits for.
        for (int page : {2, 3, 2, 1}) {
            if (page > viewer->navigator()->current())
                viewer->navigator()->moveNext();
            else
                viewer->navigator()->movePrev();
            if (!waitForPage(page))
                return false;
        }
        ThumbnailModel *thumbnails = viewer->thumbnailStrip()->model();
        PageLoader *loader = viewer->pageDisplay()->loader();
        return QTest::qWaitFor(
            [&] {
                return thumbnails->fetcher()->hasThumbnail(1) && thumbnails->fetcher()->hasThumbnail(2) &&
                       thumbnails->fetcher()->hasThumbnail(3) && !loader->reply() &&
                       !loader->isPrefetchRunning() && thumbnails->fetcher()->runningRequests() == 0;
            },
            30000);
    }
};

FOLVANE_CLIENT_TEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
