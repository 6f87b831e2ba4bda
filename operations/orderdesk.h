#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

class LongTimeOperationItem;
class LongTimeOperationManager;
class QNetworkReply;
class QWidget;

// The single entry point for print, copy, download and order requests, from page scripts (published
// as "FolvaneOrderDesk") and from the document viewer. Scripts call the slots by name, so their
// names and argument types stay as they are.
//
// This is the entry point only: the tasks that carry the requests out come with the operations
// panel. Until then every request is logged and otherwise ignored.
class OrderDesk : public QObject
{
    Q_OBJECT

public:
    OrderDesk(LongTimeOperationManager *operationManager, QWidget *parent);
    ~OrderDesk() override;

    static QString javaScriptName();

public slots:
    void print(QVariant jsonObject);
    void copy(QVariant jsonObject);
    void download(QVariant jsonObject);
    void printPrivate(QUrl docUrl, QList<int> pages);
    void copyPrivate(QUrl docUrl, QList<int> pages);
    void downloadPrivate(QUrl docUrl, QNetworkReply *reply = nullptr);
    void executeOrder(QString orderNumber, QByteArray OrderUrl);

signals:
    void operationItemReady(LongTimeOperationItem *item);

private:
    QPointer<QWidget> m_parentWidget;
    LongTimeOperationManager *m_operationManager;
};
