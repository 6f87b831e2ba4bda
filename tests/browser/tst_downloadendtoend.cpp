// A download in the real client: the customer clicks Download on a reading page, picks a file, and the
// operations panel shows the transfer until it is complete. A screenshot of the panel is kept (outside
// the source tree) for a look by eye.
#include "browser/browserwidget.h"
#include "browser/mainwindow.h"
#include "browser/tabwidgetex.h"
#include "browser/webpageex.h"
#include "operations/longtimeoperationmanager.h"
#include "operations/taskdialoganswers.h"
#include "support/clientwindow.h"
#include "support/testmain.h"

#include <QContextMenuEvent>
#include <QDockWidget>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>

class TestDownloadEndToEnd : public QObject
{
    Q_OBJECT

    ClientWindow m_client;

private slots:
    void initTestCase() { QVERIFY2(m_client.start(), qPrintable(m_client.errorString())); }

    void downloadFromTheReadingPage()
    {
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("portrait.pdf"));
        TaskDialogAnswers *asked = m_client.client().taskAnswers();
        asked->fileNames.enqueue(target);

        MainWindow *window = m_client.open({m_client.store()->readingPageUrl(QStringLiteral("portrait"))});
        QVERIFY2(window, qPrintable(m_client.errorString()));
        QVERIFY(m_client.click(m_client.tab(), QStringLiteral("#download")));

        QTRY_COMPARE_WITH_TIMEOUT(asked->fileCaptions.size(), 1, 10000);
        LongTimeOperationManager *panel = window->operationManager();
        QTRY_VERIFY(panel->row(1));
        QTRY_VERIFY(window->operationsDock()->isVisible());
        QTreeWidgetItem *row = panel->row(1);
        QCOMPARE(row->text(0), QStringLiteral("Download"));
        QCOMPARE(row->text(2), QStringLiteral("/documents/portrait"));
        QTRY_COMPARE_WITH_TIMEOUT(row->text(3), QStringLiteral("Download completed"), 20000);
        QTRY_COMPARE(panel->endedOperations(), QList<quint32>{1});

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
