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
};

FOLVANE_BROWSER_TEST_MAIN(TestPrintCopyEndToEnd)
#include "tst_printcopyendtoend.moc"
