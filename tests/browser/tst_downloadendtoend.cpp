// A download in the real client: the customer clicks Download on a reading page, picks a file, and the
// operations panel shows the transfer until it is complete. A screenshot of the panel is kept (outside
// the source tree) for a look by eye. The store serves the samples and a generated 25 MB document.
#include "browser/browserwidget.h"
#include "browser/mainwindow.h"
#include "browser/tabwidgetex.h"
#include "browser/webpageex.h"
#include "operations/longtimeoperationmanager.h"
#include "operations/taskdialoganswers.h"
#include "support/clientwindow.h"
#include "support/largepdf.h"
#include "support/testmain.h"

#include <QContextMenuEvent>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>

class TestDownloadEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QByteArray m_large;
    ClientWindow m_client{{}, m_root.path()};

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        m_large = largePdf(25 * 1000 * 1000);
        QFile large(m_root.filePath(QStringLiteral("large.pdf")));
        QVERIFY(large.open(QIODevice::WriteOnly) && large.write(m_large) == m_large.size());
        large.close();
        QVERIFY(QFile::copy(QStringLiteral(FOLVANE_FIXTURES_DIR "/portrait.pdf"),
                            m_root.filePath(QStringLiteral("portrait.pdf"))));
        QVERIFY2(m_client.start(), qPrintable(m_client.errorString()));
    }

    void init() { QVERIFY(m_client.store()->clearFaults()); }

    // A download the page hands to the desk whose answer is cut after 10 MiB: the task fetches the
    // document again and saves it whole, and the page keeps nothing of the answer it gave away (it
    // stays as it was, without an error page for a transfer that is no longer its own). Several
    // runs in a row: the cut used to crash the client now and then.
    void cutDownloadTakenFromThePage()
    {
        TaskDialogAnswers *asked = m_client.client().taskAnswers();
        MainWindow *window = m_client.open({m_client.store()->readingPageUrl(QStringLiteral("portrait"))});
        QVERIFY2(window, qPrintable(m_client.errorString()));
        BrowserWidget *browser = m_client.tab();
        QVERIFY(m_client.waitForViewer(browser));
        QWebFrame *frame = browser->page()->mainFrame();
        const QUrl readingPage = frame->url();
        LongTimeOperationManager *panel = window->operationManager();
        QTemporaryDir folder;
        constexpr int Runs = 6;
        for (int run = 1; run <= Runs; ++run) {
            QVERIFY(m_client.store()->addFault(
                StoreFault::cutMidBody(QStringLiteral("/documents/large"), 10 * 1024 * 1024, 1)));
            const QString target = folder.filePath(QStringLiteral("large%1.pdf").arg(run));
            asked->fileNames.enqueue(target);
            frame->evaluateJavaScript(QStringLiteral("location.href = '/documents/large?download=1'"));
            QTRY_VERIFY_WITH_TIMEOUT(panel->row(quint32(run)), 20000);
            QTRY_COMPARE_WITH_TIMEOUT(panel->row(quint32(run))->text(3), QStringLiteral("Download completed"),
                                      90000);
            QCOMPARE(readFile(target), m_large);
            QCOMPARE(frame->url(), readingPage);
            QVERIFY(!frame->findFirstElement(QStringLiteral("#downloadLink")).isNull());
        }
        QCOMPARE(asked->fileCaptions.size(), Runs);
        asked->fileCaptions.clear();
        QVERIFY(m_client.close());
    }

    // The page's button asks the desk; the link is answered with the file, which the tab hands to
    // the desk.
    void downloadFromTheReadingPage_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("button") << QStringLiteral("#download");
        QTest::newRow("link answered with the file") << QStringLiteral("#downloadLink");
    }

    void downloadFromTheReadingPage()
    {
        QFETCH(QString, control);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("portrait.pdf"));
        TaskDialogAnswers *asked = m_client.client().taskAnswers();
        asked->fileNames.enqueue(target);

        MainWindow *window = m_client.open({m_client.store()->readingPageUrl(QStringLiteral("portrait"))});
        QVERIFY2(window, qPrintable(m_client.errorString()));
        BrowserWidget *browser = m_client.tab();
        QVERIFY(m_client.click(browser, control));

        QTRY_COMPARE_WITH_TIMEOUT(asked->fileCaptions.size(), 1, 10000);
        LongTimeOperationManager *panel = window->operationManager();
        QTRY_VERIFY(panel->row(1));
        QTRY_VERIFY(window->operationsDock()->isVisible());
        QTreeWidgetItem *row = panel->row(1);
        QCOMPARE(row->text(0), QStringLiteral("Download"));
        QCOMPARE(row->text(2), QStringLiteral("/documents/portrait"));
        QTRY_COMPARE_WITH_TIMEOUT(row->text(3), QStringLiteral("Download completed"), 20000);
        QTRY_COMPARE(panel->endedOperations(), QList<quint32>{1});
        // The tab stopped loading when the download went to the panel.
        QVERIFY2(!browser->statusLabel()->text().startsWith(QStringLiteral("Loading")),
                 qPrintable(browser->statusLabel()->text()));
        QVERIFY(!browser->isTabIconAnimating());

        QFile fixture(QStringLiteral(FOLVANE_FIXTURES_DIR "/portrait.pdf"));
        QFile saved(target);
        QVERIFY(fixture.open(QIODevice::ReadOnly) && saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), fixture.readAll());

        QCoreApplication::processEvents();
        const QString path = ClientWindow::screenshotPath(QStringLiteral("operations-panel-download.png"));
        QVERIFY(window->operationsDock()->grab().save(path));
        qInfo("Screenshot: %s", qPrintable(path));

        // The panel's context menu on the ended row offers Clear, the spent abort action and the title
        // bar's clear entries; Clear removes the row.
        QTreeWidget *tree = row->treeWidget();
        const QPoint rowPoint = tree->visualItemRect(row).center();
        QStringList entries;
        QTimer::singleShot(0, this, [&entries] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction *clear = nullptr;
            for (QAction *action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                entries << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
                if (action->text() == QStringLiteral("Clear"))
                    clear = action;
            }
            menu->close();
            if (clear)
                clear->trigger();
        });
        QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, rowPoint);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, rowPoint,
                                    tree->viewport()->mapToGlobal(rowPoint));
        QCoreApplication::sendEvent(tree->viewport(), &menuEvent);
        QCOMPARE(entries, QStringList({QStringLiteral("Clear"), QStringLiteral("Abort operation (off)"),
                                       QStringLiteral("Clear successful operations"),
                                       QStringLiteral("Clear finished operations")}));
        QTRY_COMPARE(tree->topLevelItemCount(), 0);
        QVERIFY(m_client.close());
    }
};

FOLVANE_CLIENT_TEST_MAIN(TestDownloadEndToEnd)
#include "tst_downloadendtoend.moc"
