// The operations panel with real items and a small task of its own.

#include "app/applicationidentity.h"
#include "app/folvanesettings.h"
#include "operations/commontask.h"
#include "operations/longtimeoperationitem.h"
#include "operations/longtimeoperationmanager.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// A task that does nothing until the test makes it end.
class ManualTask : public CommonTask
{
    Q_OBJECT

public:
    ManualTask() : CommonTask(QUrl(QStringLiteral("https://localhost/documents/x"))) {}
    OperationType operationType() const override { return DownloadOperation; }
    void start() override {}
    // Counts each call, so abortButton can check that the row's abort reaches the task exactly
    // once, even after the task later fails and ends a second time.
    void abort() override { ++aborts; }
    void succeed()
    {
        // Sets the status text before the state, so the text is already in place when the change
        // to Succeeded ends the row.
        setStatus(QStringLiteral("Done"));
        setState(State::Succeeded);
    }
    void fail()
    {
        // The critical status is what turns the row's status column red, as
        // clearSuccessfulAndFinished checks for the failed row.
        setCriticalStatus(QStringLiteral("Broken"));
        setState(State::Failed);
    }
    // Emits finished again with no state change, to show that a row that is already ended ignores
    // a late end.
    void endAgain() { emit finished(); }
    // Emits infoChanged directly, so the test can show that information text still reaches a row
    // after it has ended.
    void tell(const QString &info) { emit infoChanged(info); }
    int aborts = 0;
};

// Keeps the list's order in the queue, so the first item given to addLongTimeOperationSubTree gets
// the lower number.
QQueue<LongTimeOperationItem *> queueOf(const QList<LongTimeOperationItem *> &items)
{
    QQueue<LongTimeOperationItem *> queue;
    for (LongTimeOperationItem *item : items)
        queue.enqueue(item);
    return queue;
}

// Reads only columns 0 to 4, the text columns; the checks below find a progress bar in column 5
// and the abort button in column 6.
QStringList columnTexts(QTreeWidgetItem *row)
{
    QStringList texts;
    for (int column = 0; column < 5; ++column)
        texts << row->text(column);
    return texts;
}

} // namespace

// Each test function gets a fresh tree and manager from init(), so row numbering starts again at 1
// in every test.
class TestOperationsPanel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsDir;
    // Declared after m_settingsDir, so the temporary directory already exists when the settings
    // are built from its path, and saved header widths stay out of the user's configuration.
    FolvaneSettings m_settings{m_settingsDir.path()};
    std::unique_ptr<QTreeWidget> m_tree;
    std::unique_ptr<LongTimeOperationManager> m_panel;

    // Every item gets a progress maximum of 100; when a task is passed, its signals drive the item
    // before the panel sees it. The manager gives each item the next number, starting at 1.
    LongTimeOperationItem *addItem(OperationType type, const QString &info, ManualTask *task = nullptr)
    {
        auto *item = new LongTimeOperationItem(type, info);
        item->setProgressMaxValue(100);
        if (task)
            connectTaskToItem(task, item);
        m_panel->addLongTimeOperation(item);
        return item;
    }

private slots:
    void init()
    {
        m_tree = std::make_unique<QTreeWidget>();
        m_panel = std::make_unique<LongTimeOperationManager>(m_tree.get(), &m_settings);
    }

    void cleanup()
    {
        // The manager goes before the tree it fills, and destroying it writes the header into the
        // settings; the settings file is then cleared, so widths saved by one test never reach the
        // next.
        m_panel.reset();
        m_tree.reset();
        m_settings.openFile()->clear();
    }

    void numbersRowsAndSubRows()
    {
        LongTimeOperationItem *download = addItem(DownloadOperation, QStringLiteral("/documents/x"));
        LongTimeOperationItem *order = addItem(OrderOperation, QStringLiteral("12345"));
        // Top-level rows are numbered in the order they are added.
        QCOMPARE(m_panel->numberOf(download), 1u);
        QCOMPARE(m_panel->numberOf(order), 2u);
        QCOMPARE(m_tree->columnCount(), 8);
        QCOMPARE(m_tree->headerItem()->text(3), QStringLiteral("Status"));

        QTreeWidgetItem *orderRow = m_panel->row(2);
        QCOMPARE(orderRow->text(0), QStringLiteral("Order-12345"));
        // An order row leaves column 2 empty and shows its information in column 0 as the prefixed
        // name; the item's own documentInfo is empty too.
        QCOMPARE(orderRow->text(2), QString());
        QCOMPARE(order->documentInfo(), QString());
        QCOMPARE(orderRow->text(1), order->creationTime().toString(Qt::TextDate));
        // Top-level rows carry an abort button widget in column 6.
        QVERIFY(m_tree->itemWidget(orderRow, 6));

        // A third top-level item is added first, so it takes number 3 and the sub-items get 4 and
        // 5: numbers follow the order in which items reach the panel, not their place in the tree.
        addItem(PrintOperation, QStringLiteral("later"));
        auto *first = new LongTimeOperationItem(CopyOperation, QStringLiteral("a, Pages: 1"));
        auto *second = new LongTimeOperationItem(PrintOperation, QStringLiteral("b, Pages: 2-3"));
        second->setTaskStatus(QStringLiteral("Pending..."));
        // The order's maximum is set to its two sub-items; the progress bar checked below picks up
        // this new maximum.
        order->setProgressMaxValue(2);
        m_panel->addLongTimeOperationSubTree(order, queueOf({first, second}));
        QCOMPARE(m_panel->numberOf(first), 4u);
        QCOMPARE(m_panel->numberOf(second), 5u);
        QCOMPARE(orderRow->childCount(), 2);
        // A sub-row's text columns are the type name, the creation time, the information, the
        // status and an empty information column.
        QCOMPARE(columnTexts(orderRow->child(1)),
                 QStringList({QStringLiteral("Print"), second->creationTime().toString(Qt::TextDate),
                              QStringLiteral("b, Pages: 2-3"), QStringLiteral("Pending..."), QString()}));
        QVERIFY(!m_tree->itemWidget(orderRow->child(0), 6)); // no abort button on sub-rows
        QCOMPARE(qobject_cast<QProgressBar *>(m_tree->itemWidget(orderRow, 5))->maximum(), 2);

        // Status and information follow the item; a critical status is red until the next one.
        second->setCriticalTaskStatus(QStringLiteral("Printer is not selected"));
        QCOMPARE(orderRow->child(1)->text(3), QStringLiteral("Printer is not selected"));
        QCOMPARE(orderRow->child(1)->foreground(3).color(), QColor(Qt::red));
        second->setTaskStatus(QStringLiteral("Again"));
        QCOMPARE(orderRow->child(1)->foreground(3).color(), QColor(Qt::black));
        first->setTaskInfo(QStringLiteral("Saving to: x"));
        QCOMPARE(orderRow->child(0)->text(4), QStringLiteral("Saving to: x"));
    }

    void abortButton()
    {
        ManualTask task;
        LongTimeOperationItem *item = addItem(DownloadOperation, QStringLiteral("/documents/x"), &task);
        QAction *abort = m_panel->abortAction(1);
        QVERIFY(abort && abort->isEnabled());
        // Triggering the action marks the row aborted in the panel at once and disables the
        // action; the checks before QTRY_COMPARE show this happens before the task's own abort
        // count is polled.
        abort->trigger();
        QCOMPARE(m_panel->row(1)->text(3), QStringLiteral("Operation aborted"));
        QCOMPARE(m_panel->row(1)->foreground(3).color(), QColor(Qt::black));
        QVERIFY(!abort->isEnabled());
        QCOMPARE(m_panel->endedOperations(), QList<quint32>{1});
        // Polled, because the abort may reach the task only once the event loop runs.
        QTRY_COMPARE(task.aborts, 1);
        QVERIFY(item->isEnded());

        // A late end of the task changes nothing but the information line, where the task says
        // what its abort kept.
        task.fail();
        task.tell(QStringLiteral("2 of 3 pages were saved to the file"));
        task.endAgain();
        // Lets any queued deliveries from the late fail, information and end arrive before the row
        // is checked.
        QCoreApplication::processEvents();
        QCOMPARE(m_panel->row(1)->text(3), QStringLiteral("Operation aborted"));
        QCOMPARE(item->taskStatus(), QStringLiteral("Operation aborted"));
        QCOMPARE(m_panel->row(1)->text(4), QStringLiteral("2 of 3 pages were saved to the file"));
        QCOMPARE(m_panel->endedOperations(), QList<quint32>{1});
        QCOMPARE(task.aborts, 1);
        QVERIFY(!item->isSuccessful());
        // An aborted row counts as finished, so clearing finished operations removes it.
        m_panel->clearFinishedOperations();
        QVERIFY(!m_panel->row(1));
    }

    void clearSuccessfulAndFinished()
    {
        ManualTask good, bad, running;
        addItem(DownloadOperation, QStringLiteral("good"), &good);
        addItem(DownloadOperation, QStringLiteral("bad"), &bad);
        addItem(DownloadOperation, QStringLiteral("running"), &running);
        good.succeed();
        bad.fail();
        // Polled until both ended tasks are listed; the third stays running.
        QTRY_COMPARE(m_panel->endedOperations().size(), 2);
        QVERIFY(!m_panel->abortAction(1)->isEnabled());
        // Row 2 holds the failed task, whose critical status is red.
        QCOMPARE(m_panel->row(2)->foreground(3).color(), QColor(Qt::red));

        // Removes only the succeeded row 1. The failed row 2 goes with clearFinishedOperations,
        // and the running row 3 survives both.
        m_panel->clearSuccessfulOperations();
        QVERIFY(!m_panel->row(1));
        QVERIFY(m_panel->row(2));
        m_panel->clearFinishedOperations();
        QVERIFY(!m_panel->row(2));
        QVERIFY(m_panel->row(3)); // still running
        QCOMPARE(m_tree->topLevelItemCount(), 1);
    }

    void clearingAnOrderTakesItsSubRows()
    {
        ManualTask task;
        LongTimeOperationItem *order = addItem(OrderOperation, QStringLiteral("77"), &task);
        QPointer<LongTimeOperationItem> sub = new LongTimeOperationItem(PrintOperation, QStringLiteral("p"));
        m_panel->addLongTimeOperationSubTree(order, queueOf({sub.data()}));
        // Counts emissions of empty; clearing the only top-level row must emit it exactly once.
        QSignalSpy empty(m_panel.get(), &LongTimeOperationManager::empty);
        task.fail();
        QTRY_COMPARE(m_panel->endedOperations(), QList<quint32>{1});
        m_panel->clearFinishedOperations();
        QCOMPARE(empty.count(), 1);
        // The sub-row's number 2 no longer resolves to an item or a row once its order is cleared.
        QVERIFY(!m_panel->item(2));
        QVERIFY(!m_panel->row(2));
        QCOMPARE(m_tree->topLevelItemCount(), 0);
        // A QPointer turns null when its object is destroyed, and polling lets the event loop run
        // so that the destruction can happen.
        QTRY_VERIFY(!sub); // deleted later
    }

    void contextMenu()
    {
        ManualTask ended, running;
        LongTimeOperationItem *order = addItem(OrderOperation, QStringLiteral("1"), &ended);
        addItem(DownloadOperation, QStringLiteral("running"), &running);
        auto *sub = new LongTimeOperationItem(CopyOperation, QStringLiteral("c"));
        m_panel->addLongTimeOperationSubTree(order, queueOf({sub}));
        ended.succeed();
        QTRY_COMPARE(m_panel->endedOperations().size(), 1);
        QAction clear(QStringLiteral("Clear"));

        // Makes the given row the only current one, builds the menu the panel prepares for it, and
        // lists each entry's text, with " (off)" added for disabled entries.
        auto entries = [&](QTreeWidgetItem *row) {
            m_tree->clearSelection();
            m_tree->setCurrentItem(row);
            QMenu menu;
            m_panel->prepareContextMenu(&menu, &clear);
            QStringList texts;
            for (QAction *action : menu.actions())
                texts << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
            return texts;
        };
        // Row 3 is the order's sub-row, and it gets no menu entries at all.
        QCOMPARE(entries(m_panel->row(3)), QStringList());
        // The running row: nothing to clear yet, but it can be aborted.
        QCOMPARE(entries(m_panel->row(2)),
                 QStringList({QStringLiteral("Clear (off)"), QStringLiteral("Abort operation")}));
        QCOMPARE(entries(m_panel->row(1)),
                 QStringList({QStringLiteral("Clear"), QStringLiteral("Abort operation (off)")}));
        // Clearing from the menu removes the ended order together with its sub-row 3, and the
        // running download stays.
        clear.trigger();
        QVERIFY(!m_panel->row(1));
        QVERIFY(!m_panel->row(3));
        QVERIFY(m_panel->row(2));
    }

    // A language switch at run time re-labels the header and the rows' own texts.
    void relabelsOnLanguageChange()
    {
        addItem(OrderOperation, QStringLiteral("5"));
        // The texts are overwritten first, so the checks below prove that the event restores them.
        m_tree->headerItem()->setText(3, QStringLiteral("Stale"));
        m_panel->row(1)->setText(0, QStringLiteral("Stale"));
        m_panel->abortAction(1)->setText(QStringLiteral("Stale"));
        QEvent change(QEvent::LanguageChange);
        // The event is sent to the tree itself, so the manager has to react to events arriving at
        // the tree it was given.
        QCoreApplication::sendEvent(m_tree.get(), &change);
        QCOMPARE(m_tree->headerItem()->text(3), QStringLiteral("Status"));
        QCOMPARE(m_panel->row(1)->text(0), QStringLiteral("Order-5"));
        QCOMPARE(m_panel->abortAction(1)->text(), QStringLiteral("Abort operation"));
    }

    void headerWidths()
    {
        // Default widths when the settings hold no saved header.
        QCOMPARE(m_tree->columnWidth(2), 280);
        QCOMPARE(m_tree->columnWidth(3), 200);
        QCOMPARE(m_tree->columnWidth(4), 280);
        m_tree->setColumnWidth(2, 111);
        m_tree->setColumnWidth(4, 99);
        m_panel.reset(); // saves the header
        m_tree = std::make_unique<QTreeWidget>();
        // The new manager reads the same settings object. Columns 2 and 4 return with the widths
        // set above, and column 3, which was left alone, keeps its default.
        m_panel = std::make_unique<LongTimeOperationManager>(m_tree.get(), &m_settings);
        QCOMPARE(m_tree->columnWidth(2), 111);
        QCOMPARE(m_tree->columnWidth(3), 200);
        QCOMPARE(m_tree->columnWidth(4), 99);
        // Column 6, the abort button column, keeps a fixed width.
        QCOMPARE(m_tree->header()->sectionResizeMode(6), QHeaderView::Fixed);
    }
};

int main(int argc, char **argv)
{
    // Home and the configuration directory are pointed into a temporary directory before
    // QApplication is created, so anything written to the default settings locations stays inside
    // it. The directory lives until main returns.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    QApplication app(argc, argv);
    ApplicationIdentity::apply();
    TestOperationsPanel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_operationspanel.moc"
