// The order desk's print and copy requests: the desk's own entry points and the sub-tasks of orders.

#include "document/service/documentapi.h"
#include "operations/copytask.h"
#include "operations/longtimeoperationitem.h"
#include "operations/orderdesk.h"
#include "operations/permissioncheck.h"
#include "operations/printlitemanager.h"
#include "operations/printsession.h"
#include "operations/printtask.h"
#include "operations/standardprintperformer.h"
#include "operations/taskdialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QRegularExpression>

namespace {

// A print task with its own performer in `session`; the performer goes with the task.
PrintTask *newPrintTask(const QUrl &docUrl, const QList<int> &pages,
                        const QSharedPointer<PrintSession> &session, const QString &customerHash,
                        QNetworkAccessManager *manager, MemoryManager *memory, QObject *parent)
{
    // Each task gets a performer of its own over the given session, so several prints of one order
    // can share one session and its printer.
    auto *performer = new StandardPrintPerformer(session);
    auto *task = new PrintTask(docUrl, pages, performer, customerHash, manager, parent);
    task->setMemoryManager(memory);
    QObject::connect(task, &QObject::destroyed, performer, &QObject::deleteLater);
    return task;
}

} // namespace

PrintLiteManager *OrderDesk::printQueue()
{
    // Made on first use and parented to the desk, so every desk print shares one queue for the
    // desk's lifetime.
    if (!m_printQueue)
        m_printQueue = new PrintLiteManager(this);
    return m_printQueue;
}

void OrderDesk::printPrivate(QUrl docUrl, QList<int> pages)
{
    // This slot can be called without going through print(), so the checks are repeated here.
    if (pages.isEmpty() || !isAcceptedUrl(docUrl))
        return;
    // A null printer means the printer dialog was cancelled; nothing is announced.
    const QSharedPointer<QPrinter> printer = m_dialogs->choosePrinter();
    if (!printer)
        return;
    // A desk print has a session of its own and an empty customer hash.
    PrintTask *task = newPrintTask(docUrl, pages, QSharedPointer<PrintSession>::create(printer), QString(),
                                   m_manager, m_memory, this);
    auto *item = new LongTimeOperationItem(PrintOperation, documentInfo(docUrl, pages));
    // Progress counts pages: printing 1-3,5 gives a maximum of 4.
    item->setProgressMaxValue(quint32(pages.count()));
    item->setProgressCurrentValue(0);
    // The row is announced before queuing, so it exists while the job waits for its turn.
    announce(task, item);
    printQueue()->enqueue(task);
}

void OrderDesk::copyPrivate(QUrl docUrl, QList<int> pages)
{
    if (pages.isEmpty() || !isAcceptedUrl(docUrl))
        return;
    // The store is asked first, so that pages it refuses never cost the user a file dialog.
    auto *check = new PermissionCheck(DocumentApi::copyAccess(docUrl, pages, QString()), m_manager, this);
    connect(check, &PermissionCheck::answered, this, [this, check, docUrl, pages] {
        check->deleteLater();
        // Any answer other than Denied, an unknown one included, goes on to the file dialog.
        if (check->answer() != PermissionCheck::Answer::Denied) {
            copyPermitted(docUrl, pages);
            return;
        }
        // Restricted pages named by the store go into the row's info; without them the info stays
        // empty.
        const QList<int> restricted = check->restrictedPages();
        announceRefusal(CopyOperation, documentInfo(docUrl, pages),
                        QCoreApplication::translate("CopyTask", "You have no permissions for copy"),
                        restricted.isEmpty() ? QString()
                                             : QCoreApplication::translate("CopyTask", "Restricted pages: %1")
                                                   .arg(pageRangesText(restricted)));
    });
}

QString OrderDesk::askCopyFileName(TaskDialogs *dialogs, const QUrl &docUrl)
{
    // The document's own name as a PDF file; the user may pick any other.
    QString name = QFileInfo(docUrl.path()).completeBaseName();
    name.remove(QRegularExpression(QStringLiteral("\\p{Cc}")));
    // The name is shortened with ".pdf" already appended, so the suffix survives the cut.
    name = shortenedFileName(name + QLatin1String(".pdf"));
    // A path with no name leaves only ".pdf", so no name is suggested at all.
    if (name == QLatin1String(".pdf"))
        name.clear();
    // The user's choice gets ".pdf" only when it has no suffix; a cancelled dialog stays empty.
    return pdfFileName(
        dialogs->saveFileName(tr("Choose file to save"), QStringLiteral("./") + name, tr("All Files (*.*)")));
}

void OrderDesk::copyPermitted(const QUrl &docUrl, const QList<int> &pages)
{
    // The file dialog comes only after the store has permitted the copy.
    const QString fileName = askCopyFileName(m_dialogs.get(), docUrl);
    if (fileName.isEmpty())
        return;
    // Unlike a print, a copy starts at once and is not queued.
    auto *task = new CopyTask(docUrl, pages, fileName, QString(), m_manager, this);
    auto *item = new LongTimeOperationItem(CopyOperation, documentInfo(docUrl, pages));
    item->setProgressMaxValue(quint32(pages.count()));
    item->setProgressCurrentValue(0);
    item->setTaskInfo(tr("Saving to: %1").arg(QDir::toNativeSeparators(fileName)));
    announce(task, item);
    task->start();
}

CommonTask *OrderDesk::createPrintTask(const QUrl &docUrl, const QList<int> &pages,
                                       const QSharedPointer<PrintSession> &session,
                                       const QString &customerHash, QObject *parent)
{
    // Without a session or printer no task is made, and the order marks that document as not
    // available.
    return session && session->printer()
               ? newPrintTask(docUrl, pages, session, customerHash, m_manager, m_memory, parent)
               : nullptr;
}

CommonTask *OrderDesk::createCopyTask(const QUrl &docUrl, const QList<int> &pages, const QString &fileName,
                                      const QString &customerHash, QObject *parent)
{
    // The order's customer hash is passed on; copies started from the desk pass an empty one.
    return new CopyTask(docUrl, pages, fileName, customerHash, m_manager, parent);
}
