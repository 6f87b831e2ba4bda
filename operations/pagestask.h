#pragma once

#include "document/service/documentapi.h"
#include "operations/commontask.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// The course that printing and copying share: ask the store whether the customer may have these
// pages, then fetch them one at a time in the order given and hand each to the subclass, which
// prints or appends it and calls pageHandled(). Failed requests are retried by the retry rule of the
// task's kind; the permission request and the page requests share one budget, renewed by a
// permission answer.
//
// States: Waiting -> CheckingPermission -> (the subclass prepares) -> Fetching <-> Processing ->
// Finishing, with Retrying between a failed request and its repeat; endWith() stops the task.
class PagesTask : public CommonTask
{
    Q_OBJECT

public:
    // manager: the client's network manager, through which the task sends its requests.
    PagesTask(const QUrl &docUrl, const QList<int> &pages, const QString &customerHash,
              QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~PagesTask() override;

    QList<int> pages() const { return m_pages; }

public slots:
    void start() override;
    // Nothing more of the task reaches the object that asked for the abort (its panel item). A
    // task that is putting its result in place finishes that.
    void abort() override;

protected:
    // The texts the task shows, in the words (and translation context) of the subclass.
    enum class Text
    {
        CheckingPermissions,
        CheckFailed,     // the permission answer is not well-formed
        NoPermissions,   // the store denies the pages
        RestrictedPages, // %1: the pages the store names
        PageHandled,     // %1: the page printed or copied
        AllPagesHandled,
    };
    virtual QString text(Text which) const = 0;
    virtual DocumentApi::Request permissionRequest() const = 0;
    virtual DocumentApi::Request pageRequest(int page) const = 0;
    // The store allowed the pages. The subclass prepares what it needs and calls fetchNextPage().
    virtual void permissionGranted() = 0;
    // A page arrived (the task is Processing). The subclass calls pageHandled() when it is done.
    virtual void handlePage(const QByteArray &body) = 0;
    // Every page was handled. The subclass runs its end step and ends the task; once the pages are
    // where they go, it shows the text AllPagesHandled.
    virtual void allPagesHandled() = 0;
    // Ends the task in `end` (Succeeded, Failed or Aborted) once the subclass has tidied up.
    virtual void stop(State end) = 0;

    // Stops the task unless it is already ending; listeners of its signals may have aborted it.
    void endWith(State end);
    // Ended, or putting its result in place: no new step starts.
    bool isStopping() const { return isEnded() || state() == State::Finishing; }
    void fetchNextPage();
    void pageHandled();
    // The page being fetched or handled; the last page once all are handled.
    int currentPage() const;

    QString m_customerHash;
    QPointer<QNetworkAccessManager> m_manager;

private:
    void checkPermission();
    void processPermissionReply();
    void processPageReply();
    void dropRequests();

    const QList<int> m_pages;
    int m_current = 0; // index into m_pages of the next page
    QPointer<QNetworkReply> m_permissionReply;
};
