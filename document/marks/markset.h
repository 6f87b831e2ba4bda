#pragma once

#include <QHash>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>

class MarkChanger;
#include <QNetworkAccessManager>
class QNetworkReply;

// One change request of a mark set: it sends its request once and reports ended(ok) exactly once,
// whether the store answered, refused, redirected (302) or the transfer failed. Deleting it aborts
// a request still running, without a report.
class MarkModifyReply : public QObject
{
    Q_OBJECT

public:
    ~MarkModifyReply() override;

    bool result() const { return m_result; }
    bool hasEnded() const { return m_ended; }

signals:
    void ended(bool ok);

protected:
    explicit MarkModifyReply(QObject *parent = nullptr);
    // Takes the sent request; a null reply (no network manager) ends with a failure from the event loop.
    void watch(QNetworkReply *reply);

private slots:
    void handleReplySuccess();
    void handleReplyFailed();

private:
    void end();

    QPointer<QNetworkReply> m_reply;
    bool m_result = true;
    bool m_ended = false;
};

// A change of the marks of some pages towards one state, in flight. The set keeps it as the value of
// each of its pages until its request has ended.
class MarkChanger : public QObject
{
    Q_OBJECT

public:
    MarkChanger(const QList<int> &pages, bool newState, QObject *parent = nullptr);
    ~MarkChanger() override;

    const QList<int> &pages() const { return m_pages; }
    bool newState() const { return m_newState; }
    // Page entries of the set that point to this change.
    int references = 0;

signals:
    // The request has ended (once); ok is false when the store did not take the change.
    void concluded(bool ok);

protected:
    // Called by subclasses' constructors with the request they have sent.
    void setRequest(MarkModifyReply *request);

private:
    QList<int> m_pages;
    bool m_newState;
    MarkModifyReply *m_request = nullptr;
};

// The marks (bookmarks or cart pages) of one document, as the store holds them, shared by every
// viewer of that document. States: 0 not read, 1 reading, 2 known, 3 failed, 4 outdated, 5 re-reading.
// A page is marked when it is a key of the marks; its value is the change in flight, or null.
//
// Every list read and every change ends exactly once: readSucceeded() or readFailed() for a read that
// was not cancelled by invalidate(), and for each page of a change changeSucceeded() or changeFailed().
class MarkSet : public QObject
{
    Q_OBJECT

public:
    enum State
    {
        NotRead = 0,
        Reading = 1,
        Known = 2,
        Failed = 3,
        Outdated = 4,
        Rereading = 5
    };

    ~MarkSet() override;

    QUrl url() const { return m_url; }
    int state() const { return m_state; }
    // Starts a read unless one runs or the marks are known; true when they are known.
    bool query();
    // Cancels a running read; the state becomes 4 (outdated) or 0. The marks stay.
    void invalidate(bool outdated);
    bool isMarked(int page) const;
    bool isPending(int page) const;
    // No page of the list pending and every one in the state; true for an empty list.
    bool allInState(const QList<int> &pages, bool state) const;
    // Sends one change for the pages; false (nothing sent) for an empty list, a list with a pending
    // page, or a change that would alter nothing.
    bool change(const QList<int> &pages, bool state, const QString &comment = QString());
    QList<int> markedPages() const { return m_marks.keys(); }

    int users = 0;

signals:
    void readSucceeded();
    void readFailed();
    void changeSucceeded(int page, bool newState);
    void changeFailed(int page, bool newState);

protected:
    MarkSet(const QUrl &url, QNetworkAccessManager *network, const QUrl &storeBase);

    QNetworkAccessManager *network() const { return m_network; }
    QUrl storeBase() const { return m_storeBase; }

    virtual QNetworkReply *listRequest() = 0;
    // Reads a list answer; false when it is not a list of marks.
    virtual bool readList(const QByteArray &body, QList<int> *pages) const = 0;
    // A new change for the pages, its request sent.
    virtual MarkChanger *createChanger(const QList<int> &pages, bool state, const QString &comment) = 0;

private slots:
    void handleListFinished();

private:
    void endRead(bool ok, const QList<int> &pages);
    void clearMarks();
    void conclude(MarkChanger *changer, bool ok);

    QUrl m_url;
    QPointer<QNetworkAccessManager> m_network;
    QUrl m_storeBase;
    QPointer<QNetworkReply> m_listRequest;
    int m_state = NotRead;
    QHash<int, MarkChanger *> m_marks;
};
