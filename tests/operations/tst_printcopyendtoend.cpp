// Printing and copying in the real client window: the viewer's copy action and the store page's
// Print button, with the desk's questions (pages, file, printer) answered through its dialogs.
#include "printedpdf.h"
#include "taskdialoganswers.h"

#include "browser/browserwidget.h"
#include "browser/mainwindow.h"
#include "operations/longtimeoperationitem.h"
#include "operations/orderdesk.h"
#include "support/clientwindow.h"
#include "support/testmain.h"
#include "viewer/documentwidget.h"

#include <QAbstractNetworkCache>
#include <QAction>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

// Shares one started client across all tests, which QtTest runs in declaration order. Each test
// opens a reading page, queues the answers to the desk's questions before the action that asks
// them, waits on the single operation item the desk reports, checks the output, and closes the
// window.
class TestPrintCopyEndToEnd : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase and reused by every test; each test ends with closeWindow so
    // the next one opens a fresh window.
    ClientWindow m_client;
    // Holds every output file and every reference PDF; QTemporaryDir removes the folder when the
    // test object goes away.
    QTemporaryDir m_dir;
    // Belongs to the client. Its queues are filled before each triggering action, and its counters
    // (such as printerQuestions) add up over the whole run rather than per test.
    TaskDialogAnswers *m_answers = nullptr;
    // QPointer, so an item the client destroys reads as null; this is why the waits check
    // m_items.first() before isEnded(). The list is cleared in closeWindow, so each test sees its
    // own item at index 0.
    QList<QPointer<LongTimeOperationItem>> m_items;

    // The client window showing the reading page of a document; the desk's questions are answered
    // by the test.
    DocumentWidget *openReadingPage(const QString &id)
    {
        // A failed open yields nullptr, which every caller checks with QVERIFY.
        if (!m_client.open({m_client.store()->readingPageUrl(id)}))
            return nullptr;
        // Waits for the viewer of the current tab; the store-page tests only check that it is
        // non-null.
        return m_client.waitForViewer(m_client.tab());
    }

    // The picture on a printed sheet: the printable part of the page, where the performer draws.
    static QImage printedPicture(const PrintedPdf &printed, int index, const QPrinter &printer)
    {
        // Maps the printable rectangle from points to pixels of the rendered sheet by ratio, so
        // the crop does not depend on the render resolution. For example, a sheet 595 pt wide
        // rendered 1190 px wide with a paint rectangle starting at 18 pt gives a crop starting at
        // 18 / 595 * 1190 = 36 px.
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
        // Clearing the items list here keeps the next test's item at index 0.
        QVERIFY(m_client.close());
        m_items.clear();
    }

private slots:
    void initTestCase()
    {
        // If the start fails, the client's error text becomes the failure message.
        QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
        m_answers = m_client.client().taskAnswers();
        // Connected once for the whole run. Every item the desk announces is appended, which lets
        // tests count how many operations one action started.
        connect(m_client.services()->desk(), &OrderDesk::operationItemReady, this,
                [this](LongTimeOperationItem *item) { m_items << item; });
    }

    void viewerCopiesChosenPages()
    {
        DocumentWidget *viewer = openReadingPage(QStringLiteral("long"));
        QVERIFY(viewer);
        const QString path = m_dir.filePath(QStringLiteral("viewer-copy.pdf"));
        // Pages 4 then 2: the copy must keep this order, and the qpdf reference below uses the
        // same "4,2" order.
        m_answers->pageSets.enqueue({4, 2});
        // Taken after the page set, as the answer to the file question.
        m_answers->fileNames.enqueue(path);
        QAction *copy = viewer->action(QStringLiteral("actionCopy"));
        // Polls until the action is enabled before triggering it.
        QTRY_VERIFY(copy->isEnabled());
        copy->trigger();

        // Exactly one page question was asked, and it carried this title.
        QCOMPARE(m_answers->pageTitles, QStringList{QStringLiteral("Select pages to copy")});
        QTRY_COMPARE(m_items.size(), 1);
        // The item arrives asynchronously and may be destroyed, so it is checked for null on every
        // poll; the wait is up to 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(m_items.first() && m_items.first()->isEnded(), 30000);
        QVERIFY(m_items.first()->isSuccessful());
        QCOMPARE(m_items.first()->taskInfo(), QStringLiteral("Saving to: ") + path);

        // The pages render like the store's own, spliced by qpdf.
        const QString reference = m_dir.filePath(QStringLiteral("reference.pdf"));
        // Needs the qpdf tool on the PATH and an exit code of 0. It builds, from an empty PDF, a
        // reference file holding pages 4 and 2 of the sample.
        QCOMPARE(QProcess::execute(QStringLiteral("qpdf"),
                                   {"--empty", "--pages", m_client.store()->samplesDir() + "/long.pdf", "4,2",
                                    "--", reference}),
                 0);
        PrintedPdf copied(path);
        PrintedPdf expected(reference);
        QCOMPARE(copied.pageCount(), 2);
        // Both files are rendered at the same resolution, so the images must match pixel for
        // pixel.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(copied.render(i, 72), expected.render(i, 72));
        closeWindow();
    }

    void storePrintButtonPrintsItsPages()
    {
        QVERIFY(openReadingPage(QStringLiteral("portrait")));
        const QString path = m_dir.filePath(QStringLiteral("store-print.pdf"));
        // The shared printer is kept so its page layout can be read after printing.
        const QSharedPointer<QPrinter> printer = TaskDialogAnswers::pdfPrinter(path);
        m_answers->printers.enqueue(printer);

        // The customer clicks the page's Print button; it asks for the pages the store allows (1-2).
        QVERIFY(m_client.click(m_client.tab(), QStringLiteral("button#print")));

        QTRY_COMPARE(m_items.size(), 1);
        // An absolute count of 1 works only because the earlier test asked no printer question.
        QCOMPARE(m_answers->printerQuestions, 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_items.first() && m_items.first()->isEnded(), 30000);
        QVERIFY2(m_items.first()->isSuccessful(), qPrintable(m_items.first()->taskStatus()));
        QCOMPARE(m_items.first()->taskStatus(), QStringLiteral("All pages were processed"));

        PrintedPdf printed(path);
        // Two sheets, matching the pages 1-2 the store allows.
        QCOMPARE(printed.pageCount(), 2);
        PrintedPdf source(m_client.store()->samplesDir() + QStringLiteral("/portrait.pdf"));
        // The printer keeps its margins: each picture fills the printable part of its sheet.
        const QPageLayout layout = printer->pageLayout();
        // The same point-to-pixel crop as printedPicture, written out inline.
        const QRectF paint = layout.paintRectPoints();
        const QSizeF full = layout.fullRectPoints().size();
        for (int i = 0; i < 2; ++i) {
            const QImage sheet = printed.render(i, 144);
            const QImage picture = sheet.copy(QRectF(paint.x() / full.width() * sheet.width(),
                                                     paint.y() / full.height() * sheet.height(),
                                                     paint.width() / full.width() * sheet.width(),
                                                     paint.height() / full.height() * sheet.height())
                                                  .toRect());
            // pageShownOn returns a 1-based page of the source, so sheet i must show page i + 1.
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
        // A baseline is taken because the counter carries over from earlier tests.
        const int printerQuestions = m_answers->printerQuestions;
        QVERIFY(m_client.click(m_client.tab(), QStringLiteral("button.order")));

        QTRY_COMPARE(m_items.size(), 1);
        // The wait is longer because the order prints two documents.
        QTRY_VERIFY_WITH_TIMEOUT(m_items.first() && m_items.first()->isEnded(), 60000);
        QVERIFY2(m_items.first()->isSuccessful(), qPrintable(m_items.first()->taskStatus()));
        QCOMPARE(m_items.first()->taskStatus(), QStringLiteral("Successfuly finished"));
        QCOMPARE(m_answers->printerQuestions, printerQuestions + 1); // once for the whole order

        // Which page of which document each sheet shows, by comparing it with all of them.
        const PrintedPdf portrait(m_client.store()->samplesDir() + QStringLiteral("/portrait.pdf"));
        const PrintedPdf rotated(m_client.store()->samplesDir() + QStringLiteral("/rotated.pdf"));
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
            // The large starting value lets the first candidate always win at first, so best is
            // never left empty while the list has entries.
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
        // An extra or missing sheet shows up as a different list length, because every printed
        // sheet gets exactly one label.
        QCOMPARE(shown, QStringList({QStringLiteral("portrait 1"), QStringLiteral("portrait 2"),
                                     QStringLiteral("rotated 1")}));
        // QDir::Hidden also lists dot-files, so any leftover working file whose name contains
        // order-1001 would make this fail.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*order-1001*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("order-1001.pdf")});
        closeWindow();
    }

    // A copy from the viewer that the store breaks off at page 3 of 5 keeps the two pages copied
    // before, says so, and leaves no copied page in the disk cache.
    void interruptedCopyKeepsItsPages()
    {
        // Added before the page opens, so page 3's copy request gets status 500 from its first
        // try.
        QVERIFY(m_client.store()->addFault(
            StoreFault::status(QStringLiteral("/documents/long/page/3/copy"), 500)));
        DocumentWidget *viewer = openReadingPage(QStringLiteral("long"));
        QVERIFY(viewer);
        const QString path = m_dir.filePath(QStringLiteral("interrupted.pdf"));
        m_answers->pageSets.enqueue({1, 2, 3, 4, 5});
        m_answers->fileNames.enqueue(path);
        // Found by object name here, where the first test goes through viewer->action().
        QAction *copy = viewer->findChild<QAction *>(QStringLiteral("actionCopy"));
        QTRY_VERIFY(copy->isEnabled());
        copy->trigger();

        QTRY_COMPARE(m_items.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_items.first() && m_items.first()->isEnded(), 60000);
        QVERIFY(!m_items.first()->isSuccessful());
        QCOMPARE(m_items.first()->taskStatus(), QStringLiteral("Network error"));
        // Only the ending is checked; the text before it is not fixed by this test.
        QVERIFY2(m_items.first()->taskInfo().endsWith(QStringLiteral("2 of 5 pages were saved to the file")),
                 qPrintable(m_items.first()->taskInfo()));
        const PrintedPdf copied(path);
        QVERIFY(copied.isValid());
        QCOMPARE(copied.pageCount(), 2);
        QCOMPARE(copied.text(0), QStringLiteral("Page 1"));
        QCOMPARE(copied.text(1), QStringLiteral("Page 2"));

        QAbstractNetworkCache *cache = m_client.client().manager()->cache();
        const QList<StoreRequest> copies =
            m_client.store()->requests(QStringLiteral("/documents/long/page/\\d+/copy"));
        // At least pages 1-3 were requested; retries may add more entries.
        QVERIFY(copies.size() >= 3);
        for (const StoreRequest &request : copies) {
            // Request paths are resolved against the store's base URL, because the cache is looked
            // up by full URL.
            const QUrl url = m_client.store()->baseUrl().resolved(QUrl(request.path));
            QVERIFY2(!cache->metaData(url).isValid(), qPrintable(url.toString()));
        }
        // Faults are cleared so the store answers normally again.
        QVERIFY(m_client.store()->clearFaults());
        closeWindow();
    }
};

FOLVANE_CLIENT_TEST_MAIN(TestPrintCopyEndToEnd)
#include "tst_printcopyendtoend.moc"
