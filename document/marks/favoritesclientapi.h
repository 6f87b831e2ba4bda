#pragma once

#include "document/marks/markregistry.h"
#include "document/marks/markset.h"

#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

// The request of one bookmark change: the add or the remove resource for one page.
class PageModifyReply : public MarkModifyReply
{
    Q_OBJECT

public:
    PageModifyReply(QNetworkAccessManager *network, const QUrl &storeBase, const QUrl &docUrl, int page,
                    bool add, const QString &comment);

    int page() const { return m_page; }

private:
    int m_page;
};

// One bookmark change in flight: the page, the comment and the new state.
class PageMarkChanger : public MarkChanger
{
    Q_OBJECT

public:
    PageMarkChanger(QNetworkAccessManager *network, const QUrl &storeBase, const QUrl &docUrl, int page,
                    bool newState, const QString &comment);

    QString comment() const { return m_comment; }

private:
    QString m_comment;
};

// The bookmarks of one document URL, shared by every viewer of that URL (see MarkSet for the
// states). The store keeps them per customer; every change goes to the store at once.
class DocumentBookmarks : public MarkSet
{
    Q_OBJECT

public:
    DocumentBookmarks(const QUrl &url, QNetworkAccessManager *network, const QUrl &storeBase);

    // Sends a change unless one is pending for the page or the page is already in that state.
    bool setMark(int page, bool state, const QString &comment) { return change({page}, state, comment); }

signals:
    void queryBookmarksSuccessOnDocument();
    void queryBookmarksFailedOnDocument();
    void bookmarkChangeFailedOnDocument(int pageNumber, bool newState);
    void bookmarkChangeSuccessOnDocument(int pageNumber, bool newState);

protected:
    QNetworkReply *listRequest() override;
    bool readList(const QByteArray &body, QList<int> *pages) const override;
    MarkChanger *createChanger(const QList<int> &pages, bool state, const QString &comment) override;
};

// The process's bookmark sets by document URL.
class FavoritesClientAPI : public MarkRegistry
{
    Q_OBJECT

public:
    explicit FavoritesClientAPI(QObject *parent = nullptr);
};
