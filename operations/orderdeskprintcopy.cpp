// The order desk's print and copy requests: the desk's own entry points and the sub-tasks of orders.

#include "operations/orderdesk.h"

#include <QDebug>

void OrderDesk::printPrivate(QUrl docUrl, QList<int> pages)
{
    if (pages.isEmpty() || !isAcceptedUrl(docUrl))
        return;
    qDebug() << "OrderDesk: printing not carried out" << docUrl << pages;
}

void OrderDesk::copyPrivate(QUrl docUrl, QList<int> pages)
{
    if (pages.isEmpty() || !isAcceptedUrl(docUrl))
        return;
    qDebug() << "OrderDesk: copying not carried out" << docUrl << pages;
}

CommonTask *OrderDesk::createPrintTask(const QUrl &docUrl, const QList<int> &pages,
                                       const QSharedPointer<QPrinter> &printer, const QString &customerHash,
                                       QObject *parent)
{
    qDebug() << "OrderDesk: print task not available" << docUrl << pages;
    return nullptr;
}

CommonTask *OrderDesk::createCopyTask(const QUrl &docUrl, const QList<int> &pages, const QString &fileName,
                                      const QString &customerHash, QObject *parent)
{
    qDebug() << "OrderDesk: copy task not available" << docUrl << pages;
    return nullptr;
}
