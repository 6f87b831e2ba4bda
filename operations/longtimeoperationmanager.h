#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>

class FolvaneSettings;
class LongTimeOperationItem;
class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

// The operations panel: shows every LongTimeOperationItem as a row of the dock's tree (orders with
// their sub-rows), numbers them, offers abort buttons and clears ended operations on request. It
// only observes the items; the tasks behind them never talk to it.
class LongTimeOperationManager : public QObject
{
    Q_OBJECT

public:
    enum Column
    {
        OperationColumn,
        CreationTimeColumn,
        DocumentInfoColumn,
        StatusColumn,
        InformationColumn,
        ProgressColumn,
        AbortColumn,
        LastColumn,
        ColumnCount
    };

    // What happens to a row when its operation ends: kept until the user clears it, removed when it
    // succeeded or was aborted, or always removed.
    enum AutoClearMode
    {
        KeepEnded = 0,
        ClearSuccessfulOrAborted = 1,
        ClearAllEnded = 2
    };

    // The header's layout is kept in settings (null: not kept).
    LongTimeOperationManager(QTreeWidget *treeWidget, FolvaneSettings *settings, QObject *parent = nullptr);
    ~LongTimeOperationManager() override;

    void retranslateHeader();
    // Adds the panel's entries for the current row (clear, abort) to a context menu.
    void prepareContextMenu(QMenu *menu, QAction *clearAction);

    void setAutoClearMode(int mode) { m_autoClearMode = mode; }
    int autoClearMode() const { return m_autoClearMode; }

    // Inspection, for the window and for tests.
    LongTimeOperationItem *item(quint32 number) const { return m_items.value(number); }
    QTreeWidgetItem *row(quint32 number) const { return m_rows.value(number); }
    quint32 numberOf(const LongTimeOperationItem *item) const;
    QList<quint32> endedOperations() const { return m_endedOperations; }
    quint32 lastNumber() const { return m_lastNumber; }
    QAction *abortAction(quint32 number) const;

public slots:
    void decorateTreeWidget(bool settingsLoaded);
    void addLongTimeOperation(LongTimeOperationItem *newItem);
    void addLongTimeOperationSubTree(LongTimeOperationItem *rootItem,
                                     QQueue<LongTimeOperationItem *> subItems);
    void clearSuccessfulOperations();
    void clearFinishedOperations();
    void interfaceForClearSelectedItem();

signals:
    void clearItem(quint32 number);
    void empty();

protected slots:
    void initOperationSubTree(QTreeWidgetItem *rootTreeItem, QQueue<LongTimeOperationItem *> subItems);
    void updateStatusLabel(int number);
    void updateInfoLabel(int number);
    void abortOperation(int number);
    void clearOperationItemImmediately(quint32 number);

protected:
    // Re-labels the header, the operation names and the abort actions when the language changes.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidgetItem *createRow(quint32 number, LongTimeOperationItem *item, const QString &operationText);
    void forgetItem(quint32 number);
    void removeRow(quint32 number);
    void removeOperation(quint32 number);

    quint32 m_lastNumber = 0;
    QList<quint32> m_endedOperations;
    QHash<quint32, LongTimeOperationItem *> m_items;
    QPointer<QTreeWidget> m_treeWidget;
    QPointer<FolvaneSettings> m_settings;
    QHash<quint32, QTreeWidgetItem *> m_rows;
    int m_autoClearMode = KeepEnded;
    QIcon m_abortIcon;
};
