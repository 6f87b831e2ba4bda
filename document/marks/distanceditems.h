#pragma once

#include "document/marks/markregistry.h"
#include "document/marks/markset.h"

#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

// The request of one cart change: the add or the remove resource for a list of pages.
class DistancedItemsModifyReply : public MarkModifyReply
{
    Q_OBJECT

public:
    DistancedItemsModifyReply(QNetworkAccessManager *network, const QUrl &storeBase, const QUrl &docUrl,
                              const QList<int> &pages, bool add);

    const QList<int> &pages() const { return m_pages; }

private:
    QList<int> m_pages;
};

// One cart change in flight for a list of pages.
class DistancedItemsChanger : public MarkChanger
{
    Q_OBJECT

public:
    DistancedItemsChanger(QNetworkAccessManager *network, const QUrl &storeBase, const QUrl &docUrl,
                          const QList<int> &pages, bool newState);
};

// The pages of one document URL in the store's shopping cart, shared by every viewer of that URL
// (see MarkSet for the states).
class DistancedItems : public MarkSet
{
    Q_OBJECT

public:
    DistancedItems(const QUrl &url, QNetworkAccessManager *network, const QUrl &storeBase);

signals:
    void queryItemsSuccessOnDocument();
    void queryItemsFailedOnDocument();
    void itemChangeFailedOnDocument(int pageNumber, bool newState);
    void itemChangeSuccessOnDocument(int pageNumber, bool newState);

protected:
    QNetworkReply *listRequest() override;
    bool readList(const QByteArray &body, QList<int> *pages) const override;
    MarkChanger *createChanger(const QList<int> &pages, bool state, const QString &comment) override;
};

// The process's cart sets by document URL.
class DistancedItemsUrlController : public MarkRegistry
{
    Q_OBJECT

public:
    explicit DistancedItemsUrlController(QObject *parent = nullptr);
};
