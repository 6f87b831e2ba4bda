/*
 * Tests StandardPrintPerformer on PDF printers: how pages are sized, how a picture is placed and
 * turned on the sheet, and several jobs printed through one performer or one PrintSession. It also
 * covers aborting, outputs that cannot be written, moving the printer wrapper to a PrinterThread
 * and back, and submitToCups against a port where nothing listens. Each job calls begin, then
 * printImage once per page, then end or abort, with spies counting the error and printed signals;
 * the output is read back through PrintedPdf.
 */
#include "printedpdf.h"

#include "operations/cupssubmission.h"
#include "operations/printerthread.h"
#include "operations/printsession.h"
#include "operations/standardprintperformer.h"

#include <QPainter>
#include <QPrinter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Unlike the helper in tst_printtask this one does not set full-page mode, so the tests that need
// the whole sheet set it themselves.
QSharedPointer<QPrinter> pdfPrinter(const QString &path)
{
    auto printer = QSharedPointer<QPrinter>::create(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setResolution(150);
    return printer;
}

// A page picture with its left half black and its right half white.
QImage halfBlack(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Only the left width / 2 columns are painted; for a width of 70 the black half is 35 px.
    painter.fillRect(0, 0, width / 2, height, Qt::black);
    return image;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // Returns an empty array when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestStandardPrintPerformer : public QObject
{
    Q_OBJECT

private slots:
    void pageSize_data();
    void pageSize();
    void pictureFillsTheSheet_data();
    void pictureFillsTheSheet();
    void jobsOnOnePerformerStartWithoutBlankPage();
    void jobsOfOneSessionPrintedToOneFile();
    void abortedJobLeavesNothing();
    void failures();
    void crossThreadCallsRunInTheWrapperThread();
    void unreachablePrintingSystemRefusesTheJob();

private:
    QTemporaryDir m_dir;
};

void TestStandardPrintPerformer::pageSize_data()
{
    QTest::addColumn<QSize>("devicePixels");
    QTest::addColumn<QSizeF>("imageSize");

    // The width is scaled down to 1300 with the aspect ratio kept: 7016 * 1300 / 4960 = 1838.87.
    QTest::newRow("A4 at 600 dpi") << QSize(4960, 7016) << QSizeF(1300, 1838.87);
    // Again the width goes to 1300: 4960 * 1300 / 7016 = 919.04.
    QTest::newRow("landscape") << QSize(7016, 4960) << QSizeF(1300, 919.04);
    // A width already under 1300 is left alone, even when the height is larger.
    QTest::newRow("fits already") << QSize(1000, 2000) << QSizeF(1000, 2000);
}

void TestStandardPrintPerformer::pageSize()
{
    QFETCH(QSize, devicePixels);
    QFETCH(QSizeF, imageSize);

    // At 72 dpi a device pixel is a point, so the page size gives the device pixels directly.
    auto printer = pdfPrinter(m_dir.filePath(QStringLiteral("size.pdf")));
    printer->setResolution(72);
    printer->setFullPage(true);
    // Full-page mode with zero margins makes the page rectangle equal the whole sheet.
    printer->setPageLayout(
        QPageLayout(QPageSize(devicePixels, QPageSize::Point, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF()));
    StandardPrintPerformer performer(printer);
    // Checks the setup first, so a mismatch is not blamed on pageSize().
    QCOMPARE(printer->pageRect(QPrinter::DevicePixel).size(), QSizeF(devicePixels));
    const QSizeF size = performer.pageSize();
    // Allows a tolerance of 0.01 for rounding.
    QVERIFY2(qAbs(size.width() - imageSize.width()) < 0.01 && qAbs(size.height() - imageSize.height()) < 0.01,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
}

void TestStandardPrintPerformer::pictureFillsTheSheet_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QRectF>("darkArea"); // in fractions of the sheet
    QTest::addColumn<QRectF>("lightArea");

    // Upright pictures keep their left half dark; landscape ones are turned a quarter clockwise, so
    // their left half becomes the top of the sheet.
    QTest::newRow("portrait") << QSize(700, 1000) << QRectF(0.05, 0.05, 0.4, 0.9)
                              << QRectF(0.55, 0.05, 0.4, 0.9);
    QTest::newRow("landscape") << QSize(1000, 700) << QRectF(0.05, 0.05, 0.9, 0.4)
                               << QRectF(0.05, 0.55, 0.9, 0.4);
}

void TestStandardPrintPerformer::pictureFillsTheSheet()
{
    QFETCH(QSize, imageSize);
    QFETCH(QRectF, darkArea);
    QFETCH(QRectF, lightArea);

    const QString path = m_dir.filePath(QStringLiteral("fill.pdf"));
    auto printer = pdfPrinter(path);
    printer->setFullPage(true);
    StandardPrintPerformer performer(printer);
    QSignalSpy printed(&performer, &AbstractPrintPerformer::printed);
    // QOverload selects the error signal that takes a QString.
    QSignalSpy errors(&performer, QOverload<QString>::of(&AbstractPrintPerformer::error));
    performer.begin(QStringLiteral("fill"), QStringLiteral("/documents/fill"));
    performer.printImage(QByteArray(), halfBlack(imageSize.width(), imageSize.height()));
    performer.end();
    QCOMPARE(errors.count(), 0);
    QCOMPARE(printed.count(), 1);

    PrintedPdf pdf(path);
    QCOMPARE(pdf.pageCount(), 1);
    const QSizeF sheet = pdf.pageSizePoints(0);
    // Even the landscape picture is printed on an upright sheet.
    QVERIFY(sheet.height() > sheet.width());
    const QImage page = pdf.render(0, 36);
    // The sample areas stay 0.05 from the sheet edges and from the middle line.
    QVERIFY2(PrintedPdf::meanGrey(page, darkArea) < 20, "dark half");
    QVERIFY2(PrintedPdf::meanGrey(page, lightArea) > 235, "light half");
}

void TestStandardPrintPerformer::jobsOfOneSessionPrintedToOneFile()
{
    // The print jobs of an order share one session: with "print to file" the second job adds its
    // pages to the file the first one wrote instead of replacing it.
    const QString path = m_dir.filePath(QStringLiteral("order.pdf"));
    auto session = QSharedPointer<PrintSession>::create(pdfPrinter(path));
    // A new performer is built on the same session for each job and destroyed at the end of each
    // pass; two pages plus one page must give three sheets in the one file.
    for (int pages : {2, 1}) {
        StandardPrintPerformer performer(session);
        QSignalSpy errors(&performer, QOverload<QString>::of(&AbstractPrintPerformer::error));
        performer.begin(QStringLiteral("job"), QStringLiteral("/job"));
        for (int i = 0; i < pages; ++i)
            performer.printImage(QByteArray(), halfBlack(70, 100));
        performer.end();
        QCOMPARE(errors.count(), 0);
    }
    PrintedPdf pdf(path);
    QCOMPARE(pdf.pageCount(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(PrintedPdf::meanGrey(pdf.render(i, 18), QRectF(0.1, 0.1, 0.3, 0.8)) < 20, "no blank page");
    // No working file whose name contains "order" may be left beside the output.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*order*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("order.pdf")});
}

void TestStandardPrintPerformer::jobsOnOnePerformerStartWithoutBlankPage()
{
    // An order prints its documents one after the other on one performer.
    const QString first = m_dir.filePath(QStringLiteral("first.pdf"));
    const QString second = m_dir.filePath(QStringLiteral("second.pdf"));
    auto printer = pdfPrinter(first);
    StandardPrintPerformer performer(printer);
    QSignalSpy errors(&performer, QOverload<QString>::of(&AbstractPrintPerformer::error));

    performer.begin(QStringLiteral("a"), QStringLiteral("/a"));
    performer.printImage(QByteArray(), halfBlack(70, 100));
    performer.printImage(QByteArray(), halfBlack(70, 100));
    performer.end();
    // The output file changes between end and the next begin, so each file must hold only its own
    // job's sheets.
    printer->setOutputFileName(second);
    performer.begin(QStringLiteral("b"), QStringLiteral("/b"));
    performer.printImage(QByteArray(), halfBlack(70, 100));
    performer.end();
    QCOMPARE(errors.count(), 0);

    for (const auto &[path, pages] : {std::pair{first, 2}, std::pair{second, 1}}) {
        PrintedPdf pdf(path);
        QCOMPARE(pdf.pageCount(), pages);
        for (int i = 0; i < pages; ++i)
            QVERIFY2(PrintedPdf::meanGrey(pdf.render(i, 18), QRectF(0.1, 0.1, 0.3, 0.8)) < 20,
                     "no blank page");
    }
}

void TestStandardPrintPerformer::abortedJobLeavesNothing()
{
    const QString path = m_dir.filePath(QStringLiteral("aborted.pdf"));
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier content");
    earlier.close();

    StandardPrintPerformer performer(pdfPrinter(path));
    QSignalSpy errors(&performer, QOverload<QString>::of(&AbstractPrintPerformer::error));
    performer.begin(QStringLiteral("x"), QStringLiteral("/x"));
    performer.printImage(QByteArray(), halfBlack(70, 100));
    // Aborting reports no error.
    performer.abort();
    QCOMPARE(errors.count(), 0);
    QCOMPARE(readFile(path), QByteArray("earlier content"));
    // The filter catches any leftover working file whose name contains "aborted".
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("aborted")),
             QStringList{QStringLiteral("aborted.pdf")});
}

void TestStandardPrintPerformer::failures()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.pdf"));

    {
        // The "missing" folder does not exist inside m_dir, so begin cannot open the output.
        StandardPrintPerformer performer(pdfPrinter(m_dir.filePath(QStringLiteral("missing/out.pdf"))));
        QSignalSpy errors(&performer, QOverload<QString>::of(&AbstractPrintPerformer::error));
        performer.begin(QStringLiteral("x"), QStringLiteral("/x"));
        // value() returns an empty entry when no signal was recorded, so a missing error makes the
        // comparison fail instead of crashing.
        QCOMPARE(errors.value(0).value(0).toString(), QStringLiteral("Cannot start printing."));
        performer.printImage(QByteArray(), halfBlack(70, 100));
        // After the failed begin, printImage and end each report their own error, in that order.
        QCOMPARE(errors.value(1).value(0).toString(), QStringLiteral("Printer is not active."));
        performer.end();
        QCOMPARE(errors.value(2).value(0).toString(), QStringLiteral("Cannot send document to the printer."));
    }
    {
        // The folder of the chosen file goes away while the job runs: the end step fails and
        // nothing is left behind.
        StandardPrintPerformer performer(pdfPrinter(path));
        QSignalSpy errors(&performer, QOverload<QString>::of(&AbstractPrintPerformer::error));
        performer.begin(QStringLiteral("x"), QStringLiteral("/x"));
        performer.printImage(QByteArray(), halfBlack(70, 100));
        // Removes the folder together with the file still being written.
        QVERIFY(folder.remove());
        performer.end();
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Cannot send document to the printer."));
        QVERIFY(!QFile::exists(path));
    }
}

void TestStandardPrintPerformer::crossThreadCallsRunInTheWrapperThread()
{
    StandardPrintPerformer performer(pdfPrinter(m_dir.filePath(QStringLiteral("thread.pdf"))));
    // Read before the move, as the value to compare against afterwards.
    const QRectF direct = performer.wrapper().pageRect(QPrinter::DevicePixel);
    PrinterThread thread;
    thread.start(QThread::InheritPriority);
    // Set before the wrapper is moved to the printer thread.
    performer.wrapper().setCrossThread(true);
    performer.moveToPrinterThread(&thread);
    QCOMPARE(performer.wrapper().thread(), &thread);
    // The page rectangle read after the move must equal the one read before it.
    QCOMPARE(performer.wrapper().pageRect(QPrinter::DevicePixel), direct);

    QSignalSpy moved(&performer, &AbstractPrintPerformer::moved);
    performer.returnToMainThread();
    // Returning to the main thread emits moved exactly once.
    QCOMPARE(moved.count(), 1);
    QCOMPARE(performer.wrapper().thread(), QThread::currentThread());
    thread.quit();
    // The thread is stopped only after the wrapper is back on the main thread.
    QVERIFY(thread.wait(5000));
}

void TestStandardPrintPerformer::unreachablePrintingSystemRefusesTheJob()
{
    // A printing system that does not answer takes no job, and says so.
    QTcpServer closed;
    // Listening and then closing yields a local port where nothing listens.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // libcups reads CUPS_SERVER to choose its server. The variable stays set for the rest of the
    // process, so this test comes last.
    qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(port));

    const QString file = m_dir.filePath(QStringLiteral("job.pdf"));
    QFile pdf(file);
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    // A minimal PDF, so the failure can only come from the refused connection.
    pdf.write("%PDF-1.4\n%%EOF\n");
    pdf.close();
    QString error;
    QVERIFY(!submitToCups(QStringLiteral("folvane-test-printer"), file, QStringLiteral("title"),
                          CupsJobOptions(), &error));
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(TestStandardPrintPerformer)
#include "tst_standardprintperformer.moc"
