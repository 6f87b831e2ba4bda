#pragma once

#include "operations/subtaskfactory.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class LongTimeOperationItem;
class MemoryManager;
class PrintLiteManager;
class QNetworkAccessManager;
class QNetworkReply;
class QWidget;
class TaskDialogs;

// The single entry point for print, copy, download and order requests: from page scripts (published
// as "FolvaneOrderDesk"), from the document viewer and from downloads the browser cannot show. For
// each request it asks the user what it must (file, printer), creates the task and its panel item,
// binds them and announces the item. Scripts call the slots by name, so their names and argument
// types stay as they are.
//
// Only document and order URLs that are https on the store's host are carried out; anything else is
// ignored like a malformed argument.
class OrderDesk : public QObject, public SubTaskFactory
{
    Q_OBJECT

public:
    // manager: the client's network manager for the tasks' requests; dialogs: the questions to the user
    // (the desk owns them).
    OrderDesk(QNetworkAccessManager *manager, std::unique_ptr<TaskDialogs> dialogs,
              QObject *parent = nullptr);
    ~OrderDesk() override;

    static QString javaScriptName();

    // The window the desk's dialogs are modal to.
    void setParentWidget(QWidget *parent);
    TaskDialogs *dialogs() const { return m_dialogs.get(); }
    QNetworkAccessManager *networkManager() const { return m_manager; }
    // Handed to the print tasks, which ask it for room before a page goes to the printer.
    void setMemoryManager(MemoryManager *memory) { m_memory = memory; }

    // True for URLs the desk carries out: valid, absolute, https on the store's host.
    static bool isAcceptedUrl(const QUrl &url);
    // "URL, Pages: 1-3,5": the panel's document info of a print or copy.
    static QString documentInfo(const QUrl &docUrl, const QList<int> &pages);
    // The name a server suggests (Content-Disposition) reduced to a plain file name; empty when none
    // is usable.
    static QString suggestedFileName(const QByteArray &contentDisposition);
    // Reads "url" (and "pages") of a script argument of print, copy (withPages) or download; false
    // when the argument is to be ignored.
    static bool readScriptArgument(const QVariant &argument, bool withPages, QUrl *url, QList<int> *pages);

    CommonTask *createPrintTask(const QUrl &docUrl, const QList<int> &pages,
                                const QSharedPointer<QPrinter> &printer, const QString &customerHash,
                                QObject *parent) override;
    CommonTask *createCopyTask(const QUrl &docUrl, const QList<int> &pages, const QString &fileName,
                               const QString &customerHash, QObject *parent) override;

public slots:
    void print(QVariant jsonObject);
    void copy(QVariant jsonObject);
    void download(QVariant jsonObject);
    void printPrivate(QUrl docUrl, QList<int> pages);
    void copyPrivate(QUrl docUrl, QList<int> pages);
    void downloadPrivate(QUrl docUrl, QNetworkReply *reply = nullptr);
    void executeOrder(QString orderNumber, QByteArray OrderUrl);

signals:
    // A new top-level row for the operations panel.
    void operationItemReady(LongTimeOperationItem *item);
    // The sub-rows of an order, below the row of rootItem.
    void operationSubItemsReady(LongTimeOperationItem *rootItem, QQueue<LongTimeOperationItem *> subItems);
    // A reply of the web engine that the desk ended on purpose: no error page is due for it.
    void replyAbortedByApplication(QNetworkReply *reply);

private:
    void abandonReply(QNetworkReply *reply);
    void announce(CommonTask *task, LongTimeOperationItem *item);

    // The print queue: the desk's own print jobs run one at a time (made on first use).
    PrintLiteManager *printQueue();

    QNetworkAccessManager *m_manager;
    std::unique_ptr<TaskDialogs> m_dialogs;
    PrintLiteManager *m_printQueue = nullptr;
    MemoryManager *m_memory = nullptr;
};
