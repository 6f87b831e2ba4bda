#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class MarkRegistry;
class MarkSet;
class Navigator;
class QNetworkAccessManager;
class QWidget;
class ViewerDialogs;

// One kind of marks of one document (bookmarks or shopping-cart pages) as one viewer sees them:
// the set shared through the registry for the viewer's life, whether the store approves
// synchronisation, a new read when the reader comes back to the viewer's tab after other pages
// talked to the store, and the "please wait" box while a read runs. The kinds add their operations
// and the state of their actions (refreshControls()), which follows every read, approval, tab
// return and change of the current page's mark.
//
// Without a registry there is no set: the marks are never usable and every operation does nothing.
class MarksController : public QObject
{
    Q_OBJECT

public:
    ~MarksController() override;

    MarkSet *marks() const;
    bool isApproved() const { return m_approved; }
    // Approved, and read: known, outdated or being read again.
    bool isUsable() const;
    // Approved and known.
    bool isKnown() const;
    // The modal questions; shared so that a question still open keeps its dialogs when the page
    // closes the viewer.
    void setDialogs(std::shared_ptr<ViewerDialogs> dialogs) { m_dialogs = std::move(dialogs); }

public slots:
    // Follows the store's approval: reads the marks when it is given, forgets the read when it is
    // withdrawn.
    void setApproved(bool approved);
    // Reads the marks, with approval, unless they are known or being read.
    void query();
    // The viewer's tab became current (true) or was left (false).
    void setShownInTab(bool shown);
    // A change of the page's mark ended.
    void markChanged(int page);
    virtual void refreshControls() = 0;

protected:
    // waitText: what the box says while a read runs.
    MarksController(MarkRegistry *registry, const QUrl &url, QNetworkAccessManager *network,
                    Navigator *navigator, const QString &waitText, QWidget *window, QObject *parent);

    // Waits in the box while a read runs. False when the reader cancelled, another wait is open,
    // there is no set, or this controller went away meanwhile (the caller must then return at once).
    bool waitForRead();
    std::shared_ptr<ViewerDialogs> dialogs() const { return m_dialogs; }
    Navigator *navigator() const { return m_navigator; }
    QWidget *window() const { return m_window; }
    int currentPage() const;

private:
    int requestCount() const;

    QPointer<MarkRegistry> m_registry;
    QUrl m_url;
    QPointer<MarkSet> m_set;
    QPointer<QNetworkAccessManager> m_network;
    Navigator *m_navigator;
    QString m_waitText;
    QWidget *m_window;
    std::shared_ptr<ViewerDialogs> m_dialogs;
    bool m_approved = false;
    bool m_waiting = false;
    // The network manager's request count when the tab was left, or -1.
    int m_requestCountMark = -1;
};
