/*
 * Runs the course shared by print and copy tasks: start() asks the store for permission,
 * processPermissionReply() hands over to the subclass through permissionGranted(), and
 * fetchNextPage() with processPageReply() fetch the pages one by one for handlePage() until
 * pageHandled() moves on. A failed request goes through retryAfter() with a lambda that repeats
 * the same step. At most one permission reply and one page reply are held at a time, and abort()
 * and the destructor drop both.
 */
#include "operations/pagestask.h"

#include "document/service/documentapianswers.h"
#include "document/service/webapiprotocolreply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

PagesTask::PagesTask(const QUrl &docUrl, const QList<int> &pages, const QString &customerHash,
                     QNetworkAccessManager *manager, QObject *parent)
    : CommonTask(docUrl, parent), m_customerHash(customerHash), m_manager(manager), m_pages(pages)
{
}

PagesTask::~PagesTask()
{
    dropRequests();
}

void PagesTask::dropRequests()
{
    // Each pointer is cleared and its reply disconnected before abort(), so a finished signal that
    // the abort emits reaches no slot of this task.
    if (QObject *reply = m_currentReply.data()) {
        m_currentReply = nullptr;
        reply->disconnect(this);
        if (auto *apiReply = qobject_cast<WebApiProtocolReply *>(reply))
            apiReply->abort();
        reply->deleteLater();
    }
    if (QNetworkReply *reply = m_permissionReply.data()) {
        m_permissionReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void PagesTask::start()
{
    // Only a task still Waiting begins; a second start() is ignored.
    if (state() == State::Waiting)
        checkPermission();
}

void PagesTask::abort()
{
    // The row that asked stays connected: it keeps the status the abort gave it, and the task still
    // tells it on the information line what the abort kept.
    if (isStopping())
        return;
    dropRequests();
    stop(State::Aborted);
}

void PagesTask::endWith(State end)
{
    if (!isStopping())
        stop(end);
}

int PagesTask::currentPage() const
{
    if (m_pages.isEmpty())
        return 0;
    // The index is clamped so the last page stays reported once m_current runs past the end: with
    // pages {4, 7, 9} and m_current 3 this returns 9; an empty list gives 0.
    return m_pages.at(qMin(m_current, m_pages.size() - 1));
}

void PagesTask::checkPermission()
{
    setState(State::CheckingPermission);
    setStatus(text(Text::CheckingPermissions));
    // setStatus() may reach listeners that abort the task, so the state is checked again before
    // anything is sent.
    if (state() != State::CheckingPermission)
        return;
    // Always the store's current answer, never a cached one: a retry must reach the store.
    QNetworkRequest request = permissionRequest().request;
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    m_permissionReply = m_manager ? m_manager->get(request) : nullptr;
    // A missing manager gives no reply at all, so the task fails with no reply to report.
    if (!m_permissionReply) {
        reportReplyError(nullptr);
        endWith(State::Failed);
        return;
    }
    connect(m_permissionReply.data(), &QNetworkReply::finished, this, &PagesTask::processPermissionReply);
}

void PagesTask::processPermissionReply()
{
    QNetworkReply *reply = m_permissionReply.data();
    if (!reply || sender() != reply)
        return;
    m_permissionReply = nullptr;
    // deleteLater() keeps the reply readable for the rest of this call.
    reply->deleteLater();

    if (reply->error() != QNetworkReply::NoError) {
        // retryAfter() returns true when it has scheduled the repeat; only otherwise does the task
        // fail.
        if (!retryAfter(reply->error(), [this] { checkPermission(); })) {
            reportReplyError(reply);
            endWith(State::Failed);
        }
        return;
    }

    // A well-formed answer renews the retry budget that the page requests then share.
    resetRetries();
    bool allowed = false;
    QList<int> restricted;
    if (!parseAccessAnswer(reply->readAll(), &allowed, &restricted)) {
        setCriticalStatus(text(Text::CheckFailed));
        endWith(State::Failed);
    } else if (allowed) {
        permissionGranted();
    } else {
        setCriticalStatus(text(Text::NoPermissions));
        if (!restricted.isEmpty())
            emit infoChanged(text(Text::RestrictedPages).arg(pageRangesText(restricted)));
        endWith(State::Failed);
    }
}

void PagesTask::fetchNextPage()
{
    if (isStopping())
        return;
    if (m_current >= m_pages.size()) {
        // "All pages were processed" waits for the end step: the pages are not yet where they go.
        allPagesHandled();
        return;
    }
    setState(State::Fetching);
    // This releases the reply of the page just handled, or of the failed try being repeated,
    // because processPageReply() leaves it current.
    if (QObject *previous = m_currentReply.data()) {
        previous->disconnect(this);
        previous->deleteLater();
    }
    // A page of a protected document never goes into the disk cache, and a retry must reach the store.
    DocumentApi::Request request = pageRequest(m_pages.at(m_current));
    request.request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    WebApiProtocolProxy *reply = DocumentApi::send(m_manager, request);
    m_currentReply = reply;
    connect(reply, &WebApiProtocolReply::finished, this, &PagesTask::processPageReply);
}

void PagesTask::processPageReply()
{
    auto *reply = qobject_cast<WebApiProtocolReply *>(m_currentReply.data());
    if (!reply || sender() != reply)
        return;
    // On success the reply stays in m_currentReply until the next fetch releases it.
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray body = reply->reply() ? reply->reply()->readAll() : QByteArray();
        setState(State::Processing);
        handlePage(body);
        return;
    }
    if (retryAfter(reply->error(), [this] { fetchNextPage(); }))
        return;
    reportReplyError(reply->reply());
    m_currentReply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    endWith(State::Failed);
}

void PagesTask::pageHandled()
{
    // The status names the page just handled before m_current moves on; progress then counts
    // handled pages, so after the first of three pages it emits 1.
    setStatus(text(Text::PageHandled).arg(m_pages.at(m_current)));
    ++m_current;
    emit progress(quint32(m_current));
    fetchNextPage();
}
