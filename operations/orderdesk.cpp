#include "operations/orderdesk.h"

#include <QDebug>
#include <QWidget>

OrderDesk::OrderDesk(LongTimeOperationManager *operationManager, QWidget *parent)
    : QObject(parent), m_parentWidget(parent), m_operationManager(operationManager)
{
}

OrderDesk::~OrderDesk()
{
    m_parentWidget = nullptr;
}

QString OrderDesk::javaScriptName()
{
    return QStringLiteral("FolvaneOrderDesk");
}

void OrderDesk::print(QVariant jsonObject)
{
    qDebug() << "OrderDesk: print request not carried out" << jsonObject;
}

void OrderDesk::copy(QVariant jsonObject)
{
    qDebug() << "OrderDesk: copy request not carried out" << jsonObject;
}

void OrderDesk::download(QVariant jsonObject)
{
    qDebug() << "OrderDesk: download request not carried out" << jsonObject;
}

void OrderDesk::printPrivate(QUrl docUrl, QList<int> pages)
{
    qDebug() << "OrderDesk: printing not carried out" << docUrl << pages;
}

void OrderDesk::copyPrivate(QUrl docUrl, QList<int> pages)
{
    qDebug() << "OrderDesk: copying not carried out" << docUrl << pages;
}

void OrderDesk::downloadPrivate(QUrl docUrl, QNetworkReply *reply)
{
    qDebug() << "OrderDesk: download not carried out" << docUrl << reply;
}

void OrderDesk::executeOrder(QString orderNumber, QByteArray OrderUrl)
{
    qDebug() << "OrderDesk: order not carried out" << orderNumber << OrderUrl;
}
