// Printing and copying in the real client window: the viewer's copy action and the store page's
// Print button, with the desk's questions (pages, file, printer) answered through its dialogs.
#include "printedpdf.h"
#include "taskdialoganswers.h"

#include "browser/browserwidget.h"
#include "browser/mainwindow.h"
#include "document/viewer/documentwidget.h"
#include "operations/longtimeoperationitem.h"
#include "operations/orderdesk.h"
#include "support/clientwindow.h"
#include "support/testmain.h"

#include <QAction>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

class TestPrintCopyEndToEnd : public QObject
{
    Q_OBJECT

private:
    ClientWindow m_client;
    QTemporaryDir m_dir;
    TaskDialogAnswers *m_answers = nullptr;
    QList<QPointer<LongTimeOperationItem>> m_items;

    // The client window showing the reading page of a document; the desk's questions are answered
    // by the test.
    DocumentWidget *openReadingPage(const QString &id)
    {
        if (!m_client.open({m_client.store()->readingPageUrl(id)}))
            return nullptr;
        return m_client.waitForViewer(m_client.tab());
    }

    void closeWindow()
    {
        QVERIFY(m_client.close());
        m_items.clear();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
        m_answers = m_client.client().taskAnswers();
        connect(m_client.services()->desk(), &OrderDesk::operationItemReady, this,
                [this](LongTimeOperationItem *item) { m_items << item; });
    }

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
        QCOMPARE(QProcess::execute(QStringLiteral("qpdf"),
                                   {"--empty", "--pages", m_client.store()->samplesDir() + "/long.pdf", "4,2",
                                    "--", reference}),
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
        QVERIFY(m_client.click(m_client.tab(), QStringLiteral("button#print")));

        QTRY_COMPARE(m_items.size(), 1);
        QCOMPARE(m_answers->printerQuestions, 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_items.first() && m_items.first()->isEnded(), 30000);
        QVERIFY2(m_items.first()->isSuccessful(), qPrintable(m_items.first()->taskStatus()));
        QCOMPARE(m_items.first()->taskStatus(), QStringLiteral("All pages were processed"));

        PrintedPdf printed(path);
        QCOMPARE(printed.pageCount(), 2);
        PrintedPdf source(m_client.store()->samplesDir() + QStringLiteral("/portrait.pdf"));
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

FOLVANE_CLIENT_TEST_MAIN(TestPrintCopyEndToEnd)
#include "tst_printcopyendtoend.moc"
