// Printing and copying in the real client window: the viewer's copy action and the store page's
// Print button, with the desk's questions (pages, file, printer) answered through its dialogs.
#include "browser/browsertestenvironment.h"
#include "printedpdf.h"
#include "taskdialoganswers.h"

#include "browser/browserwidget.h"
#include "browser/mainwindow.h"
#include "browser/tabwidgetex.h"
#include "browser/webpageex.h"
#include "document/service/pageimagereplies.h"
#include "document/viewer/documentwidget.h"
#include "operations/longtimeoperationitem.h"
#include "operations/orderdesk.h"

#include <QAbstractNetworkCache>
#include <QAction>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>

class TestPrintCopyEndToEnd : public QObject
{
    Q_OBJECT

private:
    StoreEmulator m_store;
    std::unique_ptr<BrowserTest::ClientServices> m_services;
    QTemporaryDir m_dir;
    QPointer<MainWindow> m_window;
    TaskDialogAnswers *m_answers = nullptr;
    QList<QPointer<LongTimeOperationItem>> m_items;

    // The client window showing the reading page of a document, with a desk whose questions the
    // test answers.
    DocumentWidget *openReadingPage(const QString &id)
    {
        m_window = new MainWindow(m_services->viewerServices(), {m_store.readingPageUrl(id)});
        auto answers = std::make_unique<TaskDialogAnswers>();
        m_answers = answers.get();
        auto *desk = new OrderDesk(m_services->manager(), std::move(answers), m_window.data());
        connect(desk, &OrderDesk::operationItemReady, this,
                [this](LongTimeOperationItem *item) { m_items << item; });
        m_window->setOrderDesk(desk);
        m_window->resize(1200, 900);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window))
            return nullptr;
        if (!QTest::qWaitFor([this] { return m_window->tabWidget()->count() == 1; }, 20000))
            return nullptr;
        auto *browser = qobject_cast<BrowserWidget *>(m_window->tabWidget()->widget(0));
        if (!QTest::qWaitFor(
                [browser] { return browser->webView()->findChild<DocumentWidget *>() != nullptr; }, 20000))
            return nullptr;
        return browser->webView()->findChild<DocumentWidget *>();
    }

    // Clicks a button of the store page in the first tab.
    bool clickStoreButton(const QString &selector)
    {
        auto *browser = qobject_cast<BrowserWidget *>(m_window->tabWidget()->widget(0));
        QWebFrame *frame = browser->page()->mainFrame();
        QWebElement button = frame->findFirstElement(selector);
        if (button.isNull())
            return false;
        button.evaluateJavaScript(QStringLiteral("this.scrollIntoView()"));
        QTest::mouseClick(browser->webView(), Qt::LeftButton, Qt::NoModifier,
                          button.geometry().center() - frame->scrollPosition());
        return true;
    }

    // The picture on a printed sheet: the printable part of the page, where the performer draws.
    static QImage printedPicture(const PrintedPdf &printed, int index, const QPrinter &printer)
    {
        const QPageLayout layout = printer.pageLayout();
        const QRectF paint = layout.paintRectPoints();
        const QSizeF full = layout.fullRectPoints().size();
        const QImage sheet = printed.render(index, 144);
        return sheet.copy(QRectF(paint.x() / full.width() * sheet.width(),
                                 paint.y() / full.height() * sheet.height(),
                                 paint.width() / full.width() * sheet.width(),
                                 paint.height() / full.height() * sheet.height())
                              .toRect());
    }

    void closeWindow()
    {
        m_window->close();
        QTRY_VERIFY(!m_window);
        m_items.clear();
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

    void viewerCopiesChosenPages()
    {
        DocumentWidget *viewer = openReadingPage(QStringLiteral("long"));
        QVERIFY(viewer);
        const QString path = m_dir.filePath(QStringLiteral("viewer-copy.pdf"));
        m_answers->pageSets.enqueue({4, 2});
        m_answers->fileNames.enqueue(path);
        QAction *copy = viewer->action(QStringLiteral("actionCopy"));
        QTRY_VERIFY(copy->isEnabled());
        copy->trigger();

        QCOMPARE(m_answers->pageTitles, QStringList{QStringLiteral("Select pages to copy")});
        QTRY_COMPARE(m_items.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_items.first() && m_items.first()->isEnded(), 30000);
        QVERIFY(m_items.first()->isSuccessful());
        QCOMPARE(m_items.first()->taskInfo(), QStringLiteral("Saving to: ") + path);

        // The pages render like the store's own, spliced by qpdf.
        const QString reference = m_dir.filePath(QStringLiteral("reference.pdf"));
        QCOMPARE(QProcess::execute(
                     QStringLiteral("qpdf"),
                     {"--empty", "--pages", m_store.samplesDir() + "/long.pdf", "4,2", "--", reference}),
                 0);
        PrintedPdf copied(path);
        PrintedPdf expected(reference);
        QCOMPARE(copied.pageCount(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(copied.render(i, 72), expected.render(i, 72));
        closeWindow();
    }

    void storePrintButtonPrintsItsPages()
    {
        QVERIFY(openReadingPage(QStringLiteral("portrait")));
        const QString path = m_dir.filePath(QStringLiteral("store-print.pdf"));
        const QSharedPointer<QPrinter> printer = TaskDialogAnswers::pdfPrinter(path);
        m_answers->printers.enqueue(printer);

        // The customer clicks the page's Print button; it asks for the pages the store allows (1-2).
        auto *browser = qobject_cast<BrowserWidget *>(m_window->tabWidget()->widget(0));
        QWebFrame *frame = browser->page()->mainFrame();
        QWebElement button = frame->findFirstElement(QStringLiteral("button#print"));
        QVERIFY(!button.isNull());
        button.evaluateJavaScript(QStringLiteral("this.scrollIntoView()"));
        QTest::mouseClick(browser->webView(), Qt::LeftButton, Qt::NoModifier,
                          button.geometry().center() - frame->scrollPosition());

        QTRY_COMPARE(m_items.size(), 1);
        QCOMPARE(m_answers->printerQuestions, 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_items.first() && m_items.first()->isEnded(), 30000);
        QVERIFY2(m_items.first()->isSuccessful(), qPrintable(m_items.first()->taskStatus()));
        QCOMPARE(m_items.first()->taskStatus(), QStringLiteral("All pages were processed"));

        PrintedPdf printed(path);
        QCOMPARE(printed.pageCount(), 2);
        PrintedPdf source(m_store.samplesDir() + QStringLiteral("/portrait.pdf"));
        // The printer keeps its margins: each picture fills the printable part of its sheet.
        const QPageLayout layout = printer->pageLayout();
        const QRectF paint = layout.paintRectPoints();
        const QSizeF full = layout.fullRectPoints().size();
        for (int i = 0; i < 2; ++i) {
            const QImage sheet = printed.render(i, 144);
            const QImage picture = sheet.copy(QRectF(paint.x() / full.width() * sheet.width(),
                                                     paint.y() / full.height() * sheet.height(),
                                                     paint.width() / full.width() * sheet.width(),
                                                     paint.height() / full.height() * sheet.height())
                                                  .toRect());
            QCOMPARE(PrintedPdf::pageShownOn(picture, source, 3), i + 1);
        }
        closeWindow();
    }

    // Order 1001 from its button on the reading page, printed to one file: every page of both
    // documents, in order, each document on fresh sheets.
    void orderPrintedToOneFile()
    {
        QVERIFY(openReadingPage(QStringLiteral("portrait")));
        const QString path = m_dir.filePath(QStringLiteral("order-1001.pdf"));
        const QSharedPointer<QPrinter> printer = TaskDialogAnswers::pdfPrinter(path);
        m_answers->printers.enqueue(printer);
        QVERIFY(clickStoreButton(QStringLiteral("button.order")));

        QTRY_COMPARE(m_items.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_items.first() && m_items.first()->isEnded(), 60000);
        QVERIFY2(m_items.first()->isSuccessful(), qPrintable(m_items.first()->taskStatus()));
        QCOMPARE(m_items.first()->taskStatus(), QStringLiteral("Successfuly finished"));
        QCOMPARE(m_answers->printerQuestions, 1);

        // Which page of which document each sheet shows, by comparing it with all of them.
        const PrintedPdf portrait(m_store.samplesDir() + QStringLiteral("/portrait.pdf"));
        const PrintedPdf rotated(m_store.samplesDir() + QStringLiteral("/rotated.pdf"));
        QList<QPair<QString, QImage>> originals;
        for (int i = 0; i < 3; ++i)
            originals.append({QStringLiteral("portrait %1").arg(i + 1), portrait.render(i, 72)});
        originals.append({QStringLiteral("rotated 1"), rotated.render(0, 72)});
        const PrintedPdf printed(path);
        QVERIFY(printed.isValid());
        QStringList shown;
        for (int i = 0; i < printed.pageCount(); ++i) {
            const QImage picture = printedPicture(printed, i, *printer);
            QString best;
            double bestDifference = 1e9;
            for (const auto &original : qAsConst(originals)) {
                const double difference = PrintedPdf::difference(picture, original.second);
                if (difference < bestDifference) {
                    bestDifference = difference;
                    best = original.first;
                }
            }
            shown << best;
        }
        QCOMPARE(shown, QStringList({QStringLiteral("portrait 1"), QStringLiteral("portrait 2"),
                                     QStringLiteral("rotated 1")}));
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*order-1001*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("order-1001.pdf")});
        closeWindow();
    }

    // A copy from the viewer that the store breaks off at page 3 of 5 keeps the two pages copied
    // before, says so, and leaves no copied page in the disk cache.
    void interruptedCopyKeepsItsPages()
    {
        QVERIFY(m_store.addFault(StoreFault::status(QStringLiteral("/documents/long/page/3/copy"), 500)));
        DocumentWidget *viewer = openReadingPage(QStringLiteral("long"));
        QVERIFY(viewer);
        const QString path = m_dir.filePath(QStringLiteral("interrupted.pdf"));
        m_answers->pageSets.enqueue({1, 2, 3, 4, 5});
        m_answers->fileNames.enqueue(path);
        QAction *copy = viewer->findChild<QAction *>(QStringLiteral("actionCopy"));
        QTRY_VERIFY(copy->isEnabled());
        copy->trigger();

        QTRY_COMPARE(m_items.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_items.first() && m_items.first()->isEnded(), 60000);
        QVERIFY(!m_items.first()->isSuccessful());
        QCOMPARE(m_items.first()->taskStatus(), QStringLiteral("Network error"));
        QVERIFY2(m_items.first()->taskInfo().endsWith(QStringLiteral("2 of 5 pages were saved to the file")),
                 qPrintable(m_items.first()->taskInfo()));
        const PrintedPdf copied(path);
        QVERIFY(copied.isValid());
        QCOMPARE(copied.pageCount(), 2);
        QCOMPARE(copied.text(0), QStringLiteral("Page 1"));
        QCOMPARE(copied.text(1), QStringLiteral("Page 2"));

        QAbstractNetworkCache *cache = m_services->manager()->cache();
        const QList<StoreRequest> copies = m_store.requests(QStringLiteral("/documents/long/page/\\d+/copy"));
        QVERIFY(copies.size() >= 3);
        for (const StoreRequest &request : copies) {
            const QUrl url = m_store.baseUrl().resolved(QUrl(request.path));
            QVERIFY2(!cache->metaData(url).isValid(), qPrintable(url.toString()));
        }
        QVERIFY(m_store.clearFaults());
        closeWindow();
    }
};

FOLVANE_BROWSER_TEST_MAIN(TestPrintCopyEndToEnd)
#include "tst_printcopyendtoend.moc"
