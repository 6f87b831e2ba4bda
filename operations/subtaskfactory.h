#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>

class CommonTask;
class PrintSession;
class QObject;
class QUrl;

// Makes the print and copy tasks of an order. The order desk is the product's factory; a test of the
// order task may give its own.
class SubTaskFactory
{
public:
    virtual ~SubTaskFactory();

    // A new print task for the pages of a document in a print session, not started yet; null if none
    // can be made. All print tasks of one order share the session of the printer the user picked once.
    virtual CommonTask *createPrintTask(const QUrl &docUrl, const QList<int> &pages,
                                        const QSharedPointer<PrintSession> &session,
                                        const QString &customerHash, QObject *parent) = 0;
    // A new copy task writing the pages of a document to fileName, not started yet; null if none can
    // be made.
    virtual CommonTask *createCopyTask(const QUrl &docUrl, const QList<int> &pages, const QString &fileName,
                                       const QString &customerHash, QObject *parent) = 0;
};
