/*
 * Runs the operations panel on a QTreeWidget. Each added item gets the next number from a running
 * counter (from 1, so 0 means none), a row with a progress bar and an abort button, and entries in
 * the number-keyed hashes m_items and m_rows. Item signals refresh the row's status and
 * information texts. An item's finished signal triggers the same abort action as the button, which
 * marks the number as ended and, depending on the auto-clear mode, emits clearItem. Removal starts
 * only from numbers in m_endedOperations and drops the item, its children's items and the rows
 * with their widgets.
 */
#include "operations/longtimeoperationmanager.h"

#include "app/folvanesettings.h"
#include "operations/longtimeoperationitem.h"

#include <QAction>
#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The order number of an order's row, kept for re-labelling column 0.
const int orderNumberRole = Qt::UserRole + 1;

} // namespace

LongTimeOperationManager::LongTimeOperationManager(QTreeWidget *treeWidget, FolvaneSettings *settings,
                                                   QObject *parent)
    : QObject(parent), m_treeWidget(treeWidget), m_settings(settings),
      m_abortIcon(QStringLiteral(":/operationsPanel/abortOperation.png"))
{
    m_treeWidget->setColumnCount(ColumnCount);
    retranslateHeader();
    // A null state means no layout was stored, so decorateTreeWidget also sizes the columns
    // itself.
    bool restored = false;
    const QByteArray state = m_settings ? m_settings->operationsPanelHeaderState() : QByteArray();
    if (!state.isNull()) {
        m_treeWidget->header()->restoreState(state);
        restored = true;
    }
    decorateTreeWidget(restored);
    // Sender and receiver are this same object, so emitting clearItem removes the operation at
    // once, inside abortOperation.
    connect(this, &LongTimeOperationManager::clearItem, this,
            &LongTimeOperationManager::clearOperationItemImmediately);
    m_treeWidget->installEventFilter(this);
}

LongTimeOperationManager::~LongTimeOperationManager()
{
    // m_treeWidget is a guarded pointer, so the header state is saved only while the tree still
    // exists.
    if (m_treeWidget) {
        m_treeWidget->removeEventFilter(this);
        if (m_settings)
            m_settings->setOperationsPanelHeaderState(m_treeWidget->header()->saveState());
    }
    // The rows' items are the panel's (a task that outlives it holds its item by a guarded
    // pointer).
    for (LongTimeOperationItem *item : qAsConst(m_items)) {
        item->disconnect(this);
        delete item;
    }
    m_items.clear();
    m_rows.clear();
}

void LongTimeOperationManager::retranslateHeader()
{
    m_treeWidget->setHeaderLabels({tr("Operation"), tr("Creation time"), tr("Document info"), tr("Status"),
                                   tr("Information"), tr("Progress bar"), tr("Abort"), QString()});
}

bool LongTimeOperationManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_treeWidget && event->type() == QEvent::LanguageChange) {
        retranslateHeader();
        // Passing true keeps the widths the user has now and only reapplies resize modes and the
        // abort column width.
        decorateTreeWidget(true);
        for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it) {
            LongTimeOperationItem *item = m_items.value(it.key());
            if (!item)
                continue;
            // Order rows keep their number in orderNumberRole, so a number 42 is rebuilt as
            // "<operation name>-42" in the new language.
            const QString order = it.value()->data(OperationColumn, orderNumberRole).toString();
            it.value()->setText(OperationColumn, order.isNull()
                                                     ? operationTypeName(item->operationType())
                                                     : QStringLiteral("%1-%2").arg(
                                                           operationTypeName(item->operationType()), order));
            if (QAction *action = abortAction(it.key()))
                action->setText(tr("Abort operation"));
        }
    }
    return QObject::eventFilter(watched, event);
}

void LongTimeOperationManager::decorateTreeWidget(bool settingsLoaded)
{
    QHeaderView *header = m_treeWidget->header();
    header->setDefaultAlignment(Qt::AlignVCenter);
    header->setStretchLastSection(true);
    header->setCascadingSectionResizes(false);
    // Columns from Operation to Progress stay user-resizable, while the abort column is fixed to
    // its button's width.
    for (int column = OperationColumn; column <= ProgressColumn; ++column)
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    m_treeWidget->resizeColumnToContents(AbortColumn);
    header->setSectionResizeMode(AbortColumn, QHeaderView::Fixed);
    // With a restored header, the widths came from settings and must not be overwritten.
    if (settingsLoaded)
        return;
    m_treeWidget->resizeColumnToContents(OperationColumn);
    m_treeWidget->resizeColumnToContents(CreationTimeColumn);
    // The panel starts empty: make room for the rows' texts, not only for the headers.
    const QFontMetrics metrics = m_treeWidget->fontMetrics();
    // Sized for an order label with a six-digit number plus a 40-pixel margin. qMax keeps the
    // header's own width if that is wider.
    const int operationWidth =
        metrics.horizontalAdvance(QStringLiteral("%1-000000").arg(operationTypeName(OrderOperation)));
    const int timeWidth = metrics.horizontalAdvance(QDateTime::currentDateTime().toString(Qt::TextDate));
    m_treeWidget->setColumnWidth(OperationColumn,
                                 qMax(m_treeWidget->columnWidth(OperationColumn), operationWidth + 40));
    m_treeWidget->setColumnWidth(CreationTimeColumn,
                                 qMax(m_treeWidget->columnWidth(CreationTimeColumn), timeWidth + 16));
    m_treeWidget->resizeColumnToContents(ProgressColumn);
    m_treeWidget->setColumnWidth(DocumentInfoColumn, 280);
    m_treeWidget->setColumnWidth(StatusColumn, 200);
    m_treeWidget->setColumnWidth(InformationColumn, 280);
}

quint32 LongTimeOperationManager::numberOf(const LongTimeOperationItem *item) const
{
    // This is a linear scan. It returns 0 for an unregistered item, which can never be a real
    // number.
    for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it) {
        if (it.value() == item)
            return it.key();
    }
    return 0;
}

QAction *LongTimeOperationManager::abortAction(quint32 number) const
{
    QTreeWidgetItem *row = m_rows.value(number);
    if (!row || !m_treeWidget)
        return nullptr;
    auto *button = qobject_cast<QToolButton *>(m_treeWidget->itemWidget(row, AbortColumn));
    return button ? button->defaultAction() : nullptr;
}

QTreeWidgetItem *LongTimeOperationManager::createRow(quint32 number, LongTimeOperationItem *item,
                                                     const QString &operationText)
{
    // There are eight texts, one per column. The progress, abort and last columns stay empty
    // because widgets or nothing fill them.
    auto *row = new QTreeWidgetItem(QStringList{operationText, item->creationTime().toString(Qt::TextDate),
                                                item->documentInfo(), item->taskStatus(), item->taskInfo(),
                                                QString(), QString(), QString()});
    m_rows.insert(number, row);
    // The lambdas capture the number, not the row, so a signal arriving after removal finds no row
    // and changes nothing.
    connect(item, &LongTimeOperationItem::statusChanged, this,
            [this, number] { updateStatusLabel(int(number)); });
    connect(item, &LongTimeOperationItem::infoChanged, this,
            [this, number] { updateInfoLabel(int(number)); });
    return row;
}

void LongTimeOperationManager::addLongTimeOperation(LongTimeOperationItem *newItem)
{
    // An item that is null or already registered is ignored, so no item gets two rows.
    if (!newItem || numberOf(newItem))
        return;
    const quint32 number = ++m_lastNumber;
    m_items.insert(number, newItem);
    QString operationText = operationTypeName(newItem->operationType());
    QString orderNumber;
    // For orders, documentInfo carries the order number. It moves into the label and the role, and
    // the document info is emptied before the row is built, so that column stays blank.
    if (newItem->operationType() == OrderOperation) {
        orderNumber = newItem->documentInfo();
        operationText = QStringLiteral("%1-%2").arg(operationText, orderNumber);
        newItem->setDocumentInfo(QString());
    }
    QTreeWidgetItem *row = createRow(number, newItem, operationText);
    if (!orderNumber.isNull())
        row->setData(OperationColumn, orderNumberRole, orderNumber);
    m_treeWidget->addTopLevelItem(row);
    updateStatusLabel(int(number));

    auto *bar = new QProgressBar;
    bar->setAccessibleName(tr("Progress"));
    bar->setRange(0, int(newItem->progressMaxValue()));
    bar->setValue(int(newItem->progressCurrentValue()));
    bar->setTextVisible(false);
    // Aborted items disconnect progressChanged, so the bar then stays where the abort left it.
    connect(newItem, &LongTimeOperationItem::progressChanged, bar, &QProgressBar::setValue);
    m_treeWidget->setItemWidget(row, ProgressColumn, bar);

    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setPalette(QPalette(Qt::transparent));
    auto *action = new QAction(m_abortIcon, tr("Abort operation"), button);
    button->setDefaultAction(action);
    connect(action, &QAction::triggered, this, [this, number] { abortOperation(int(number)); });
    // A finished operation takes the same road as one the user aborts.
    connect(newItem, &LongTimeOperationItem::finished, action, &QAction::trigger);
    m_treeWidget->setItemWidget(row, AbortColumn, button);
}

void LongTimeOperationManager::addLongTimeOperationSubTree(LongTimeOperationItem *rootItem,
                                                           QQueue<LongTimeOperationItem *> subItems)
{
    // Only a root that already has a row gets a subtree. Its range is re-read because the maximum
    // may have been set after the row was added.
    const quint32 number = numberOf(rootItem);
    if (!number || !m_rows.contains(number))
        return;
    QTreeWidgetItem *row = m_rows.value(number);
    if (auto *bar = qobject_cast<QProgressBar *>(m_treeWidget->itemWidget(row, ProgressColumn)))
        bar->setRange(0, int(rootItem->progressMaxValue()));
    if (!subItems.isEmpty())
        initOperationSubTree(row, subItems);
}

void LongTimeOperationManager::initOperationSubTree(QTreeWidgetItem *rootTreeItem,
                                                    QQueue<LongTimeOperationItem *> subItems)
{
    for (LongTimeOperationItem *subItem : qAsConst(subItems)) {
        // Children take the next numbers. A root numbered 5 with two sub-items gives 6 and 7 if
        // nothing was added in between. They get no abort button and never enter m_endedOperations
        // themselves.
        const quint32 number = ++m_lastNumber;
        m_items.insert(number, subItem);
        QTreeWidgetItem *child = createRow(number, subItem, operationTypeName(subItem->operationType()));
        rootTreeItem->addChild(child);
        updateStatusLabel(int(number));
        auto *bar = new QProgressBar;
        bar->setAccessibleName(tr("Progress"));
        bar->setRange(0, int(subItem->progressMaxValue()));
        bar->setValue(int(subItem->progressCurrentValue()));
        bar->setTextVisible(false);
        connect(subItem, &LongTimeOperationItem::progressChanged, bar, &QProgressBar::setValue);
        m_treeWidget->setItemWidget(child, ProgressColumn, bar);
    }
}

void LongTimeOperationManager::updateStatusLabel(int number)
{
    LongTimeOperationItem *item = m_items.value(quint32(number));
    QTreeWidgetItem *row = m_rows.value(quint32(number));
    if (!item || !row)
        return;
    row->setForeground(StatusColumn, QBrush(item->isCritical() ? Qt::red : Qt::black));
    row->setText(StatusColumn, item->taskStatus());
}

void LongTimeOperationManager::updateInfoLabel(int number)
{
    LongTimeOperationItem *item = m_items.value(quint32(number));
    QTreeWidgetItem *row = m_rows.value(quint32(number));
    if (!item || !row)
        return;
    row->setText(InformationColumn, item->taskInfo());
}

void LongTimeOperationManager::abortOperation(int signedNumber)
{
    const quint32 number = quint32(signedNumber);
    LongTimeOperationItem *item = m_items.value(number);
    if (!item)
        return;
    bool abortedNow = false;
    // An item that has already finished keeps its final status. Only a running one is relabelled
    // as aborted.
    if (!item->isEnded()) {
        item->setTaskStatus(tr("Operation aborted"));
        // Aborted from the event loop, so the status is shown before the task reacts.
        QTimer::singleShot(0, item, &LongTimeOperationItem::abortOperation);
        abortedNow = true;
    }
    if (m_rows.contains(number)) {
        if (QWidget *widget = m_treeWidget->itemWidget(m_rows.value(number), AbortColumn)) {
            for (QAction *action : widget->actions())
                action->setEnabled(false);
        }
        // The list holds each number once, even when the button and a finish both arrive.
        if (!m_endedOperations.contains(number))
            m_endedOperations.append(number);
    }
    // Under ClearSuccessfulOrAborted, a user abort or a successful finish is cleared, while a
    // failed finish stays. Under KeepEnded, nothing is cleared automatically.
    if ((m_autoClearMode == ClearSuccessfulOrAborted && (item->isSuccessful() || abortedNow)) ||
        m_autoClearMode == ClearAllEnded)
        emit clearItem(number);
}

void LongTimeOperationManager::forgetItem(quint32 number)
{
    LongTimeOperationItem *item = m_items.take(number);
    if (!item)
        return;
    // The item is deleted later because removal can run inside the item's own finished emission
    // (finished, trigger, abortOperation, clearItem).
    item->disconnect();
    item->deleteLater();
}

void LongTimeOperationManager::removeRow(quint32 number)
{
    QTreeWidgetItem *row = m_rows.take(number);
    if (row) {
        QList<QTreeWidgetItem *> rows{row};
        for (int i = 0; i < row->childCount(); ++i)
            rows.append(row->child(i));
        for (QTreeWidgetItem *each : qAsConst(rows)) {
            // Child rows are also keyed by number in m_rows, found here by reverse lookup, so
            // deleting the row leaves no dangling entries.
            m_rows.remove(m_rows.key(each));
            for (int column = 0; column < ColumnCount; ++column) {
                // Item widgets are detached before the row is deleted along with its children.
                if (m_treeWidget->itemWidget(each, column))
                    m_treeWidget->setItemWidget(each, column, nullptr);
            }
        }
        delete row; // takes it out of the tree, with its children
    }
    // This fires whenever no rows remain after the call, even if this number had no row.
    if (m_rows.isEmpty())
        emit empty();
}

void LongTimeOperationManager::removeOperation(quint32 number)
{
    m_endedOperations.removeAll(number);
    if (QTreeWidgetItem *row = m_rows.value(number)) {
        // Child items are forgotten while the root row still exists, since their numbers are found
        // through its children.
        for (int i = 0; i < row->childCount(); ++i) {
            const quint32 child = m_rows.key(row->child(i));
            if (child)
                forgetItem(child);
        }
    }
    forgetItem(number);
    removeRow(number);
}

void LongTimeOperationManager::clearOperationItemImmediately(quint32 number)
{
    if (m_endedOperations.contains(number))
        removeOperation(number);
}

void LongTimeOperationManager::clearSuccessfulOperations()
{
    // The loop runs over a copy because removeOperation edits m_endedOperations.
    const QList<quint32> ended = m_endedOperations;
    for (quint32 number : ended) {
        LongTimeOperationItem *item = m_items.value(number);
        if (item && item->isSuccessful())
            removeOperation(number);
    }
}

void LongTimeOperationManager::clearFinishedOperations()
{
    const QList<quint32> ended = m_endedOperations;
    for (quint32 number : ended)
        removeOperation(number);
}

void LongTimeOperationManager::interfaceForClearSelectedItem()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    // The number was stored in the action's data by prepareContextMenu.
    const quint32 number = action->data().toUInt();
    if (m_endedOperations.contains(number))
        removeOperation(number);
}

void LongTimeOperationManager::prepareContextMenu(QMenu *menu, QAction *clearAction)
{
    // The menu entries apply only to a single selected row.
    if (m_treeWidget->selectedItems().size() != 1)
        return;
    QTreeWidgetItem *current = m_treeWidget->currentItem();
    const quint32 number = current ? m_rows.key(current) : 0;
    if (number && m_endedOperations.contains(number)) {
        clearAction->setEnabled(true);
        clearAction->setData(number);
        // The same clear action is reused on every opening. UniqueConnection stops it from piling
        // up connections, and the else branch unwires it for rows that cannot be cleared.
        connect(clearAction, &QAction::triggered, this,
                &LongTimeOperationManager::interfaceForClearSelectedItem, Qt::UniqueConnection);
    } else {
        clearAction->setEnabled(false);
        clearAction->disconnect(this);
    }
    // Sub-rows get no menu entries. Only top-level rows offer clear and their abort action.
    if (!current || current->parent())
        return;
    menu->addAction(clearAction);
    if (QWidget *widget = m_treeWidget->itemWidget(current, AbortColumn))
        menu->addActions(widget->actions());
}
