// The order desk's print and copy requests: the desk's own entry points and the sub-tasks of orders.

#include "operations/copytask.h"
#include "operations/longtimeoperationitem.h"
#include "operations/orderdesk.h"
#include "operations/printlitemanager.h"
#include "operations/printtask.h"
#include "operations/standardprintperformer.h"
#include "operations/taskdialogs.h"

#include <QDir>
#include <QPrinter>

namespace {

// A print task with its own performer on `printer`; the performer goes with the task.
PrintTask *newPrintTask(const QUrl &docUrl, const QList<int> &pages, const QSharedPointer<QPrinter> &printer,
                        const QString &customerHash, QNetworkAccessManager *manager, MemoryManager *memory,
                        QObject *parent)
{
    auto *performer = new StandardPrintPerformer(printer);
    auto *task = new PrintTask(docUrl, pages, performer, customerHash, manager, parent);
    task->setMemoryManager(memory);
    QObject::connect(task, &QObject::destroyed, performer, &QObject::deleteLater);
    return task;
}

} // namespace

PrintLiteManager *OrderDesk::printQueue()
{
    if (!m_printQueue)
        m_printQueue = new PrintLiteManager(this);
    return m_printQueue;
}

void OrderDesk::printPrivate(QUrl docUrl, QList<int> pages)
{
    if (pages.isEmpty() || !isAcceptedUrl(docUrl))
        return;
    const QSharedPointer<QPrinter> printer = m_dialogs->choosePrinter();
    if (!printer)
        return;
    PrintTask *task = newPrintTask(docUrl, pages, printer, QString(), m_manager, m_memory, this);
    auto *item = new LongTimeOperationItem(PrintOperation, documentInfo(docUrl, pages));
    item->setProgressMaxValue(quint32(pages.count()));
    item->setProgressCurrentValue(0);
    announce(task, item);
    printQueue()->enqueue(task);
}

void OrderDesk::copyPrivate(QUrl docUrl, QList<int> pages)
{
    if (pages.isEmpty() || !isAcceptedUrl(docUrl))
        return;
    const QString fileName =
        m_dialogs->saveFileName(tr("Choose file to save"), QStringLiteral("./"), tr("All Files (*)"));
    if (fileName.isEmpty())
        return;
    auto *task = new CopyTask(docUrl, pages, fileName, QString(), m_manager, this);
    auto *item = new LongTimeOperationItem(CopyOperation, documentInfo(docUrl, pages));
    item->setProgressMaxValue(quint32(pages.count()));
    item->setProgressCurrentValue(0);
    item->setTaskInfo(tr("Saving to: %1").arg(QDir::toNativeSeparators(fileName)));
    announce(task, item);
    task->start();
}

CommonTask *OrderDesk::createPrintTask(const QUrl &docUrl, const QList<int> &pages,
                                       const QSharedPointer<QPrinter> &printer, const QString &customerHash,
                                       QObject *parent)
{
    return printer ? newPrintTask(docUrl, pages, printer, customerHash, m_manager, m_memory, parent)
                   : nullptr;
}

CommonTask *OrderDesk::createCopyTask(const QUrl &docUrl, const QList<int> &pages, const QString &fileName,
                                      const QString &customerHash, QObject *parent)
{
    return new CopyTask(docUrl, pages, fileName, customerHash, m_manager, parent);
}
