#pragma once

#include "operations/commontask.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QQueue>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

#include <functional>

class LongTimeOperationItem;
class QNetworkAccessManager;
class PrintSession;
class SubTaskFactory;
class TaskDialogs;
class WebApiProtocolReply;

// The plan of one sub-task of an order: which pages of which document to print or copy.
class TaskCanvas
{
public:
    TaskCanvas(const QUrl &url, OperationType operationType, const QList<int> &pages,
               const QString &customerHash)
        : m_url(url), m_operationType(operationType), m_pages(pages), m_customerHash(customerHash)
    {
    }

    QUrl url() const { return m_url; }
    OperationType operationType() const { return m_operationType; }
    QList<int> pages() const { return m_pages; }
    QString customerHash() const { return m_customerHash; }

private:
    QUrl m_url;
    OperationType m_operationType;
    QList<int> m_pages;
    QString m_customerHash;
};

// Carries out an order placed on the store's site: fetches the order's description, learns the
// documents' page counts where the store tells them (a document whose pages fall outside its count
// fails alone; an unknown count lets it go on), shows one sub-row per document and runs the print or
// copy sub-tasks one after another. All print sub-tasks share the printer the user picks once (with
// "print to file" they write one file together); a cancelled printer or file choice marks only that
// sub-row, and the user may then cancel the rest of the order at once.
//
// Only documents that are https on the store's origin are contacted: any other document address
// fails its sub-task before anything is asked or sent.
class OrderTask : public CommonTask
{
    Q_OBJECT

public:
    OrderTask(const QString &orderNumber, const QUrl &url, QNetworkAccessManager *manager,
              TaskDialogs *dialogs, SubTaskFactory *factory, QObject *parent = nullptr);
    ~OrderTask() override;

    OperationType operationType() const override { return OrderOperation; }
    QString orderNumber() const { return m_orderNumber; }
    void setRootItem(LongTimeOperationItem *item) { m_rootItem = item; }

    // Reads an order description; false when it is malformed (also for a page number that is not a
    // whole number from 1 to the largest int). Fills the plans in document order.
    static bool parseOrder(const QByteArray &body, QList<TaskCanvas> *canvases);

public slots:
    void start() override;
    void abort() override;

signals:
    void addSubItems(LongTimeOperationItem *rootItem, QQueue<LongTimeOperationItem *> subItems);

protected slots:
    void requestOrderJson();
    void acceptOrderJsonReply();
    void tryStartNext();

private:
    void checkNextPageCount();
    void acceptPageCountReply();
    void showSubItems();
    // Marks the current sub-row as skipped and, when the user wants it, cancels the rest.
    void skipSubTask(LongTimeOperationItem *subItem, const QString &status, const QString &info,
                     bool askToCancelRest);
    // Takes the finished reply the task waits for; null for any other sender.
    WebApiProtocolReply *takeCurrentReply();
    // A failed answer is tried again as the retry rules allow (through again) or fails the task;
    // false for a good answer.
    bool failed(WebApiProtocolReply *reply, std::function<void()> again);

    QString m_orderNumber;
    QNetworkAccessManager *m_manager;
    TaskDialogs *m_dialogs;
    SubTaskFactory *m_factory;
    int m_totalTasks = 0;
    bool m_allSucceeded = true;
    QList<TaskCanvas> m_canvases;
    QQueue<QPointer<LongTimeOperationItem>> m_subItems;
    QPointer<CommonTask> m_currentTask;
    QPointer<LongTimeOperationItem> m_rootItem;
    QPointer<LongTimeOperationItem> m_currentSubItem;
    QSharedPointer<PrintSession> m_printSession;
    // Documents whose page count is still to be checked, and the one being asked for.
    QList<QUrl> m_countsToCheck;
    // The page counts the store told; a document missing here has an unknown count.
    QHash<QUrl, int> m_pageCounts;
};
