/*
 * Keeps, for one document URL, which pages are marked at the store, and sends changes to them.
 * query reads the list through listRequest and readList, moving from NotRead or Outdated to
 * Reading or Rereading, then to Known or Failed. m_marks maps each marked or changing page to null
 * once settled, or to the MarkChanger whose request is in flight; a changer over several pages
 * sits under each one. A MarkChanger owns a MarkModifyReply, which watches one QNetworkReply and
 * emits ended at most once; conclude then settles the pages and signals per page.
 */
#include "document/marks/markset.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>

namespace {

// A redirection answers a change or a list with the store's login page: the store did not do it.
bool storeRefused(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply with no HTTP status gives 0, which falls outside the 300 to 399 range.
    return reply->error() != QNetworkReply::NoError || (status >= 300 && status < 400);
}

} // namespace

// --- MarkModifyReply --------------------------------------------------------------------------------

MarkModifyReply::MarkModifyReply(QObject *parent) : QObject(parent) {}

MarkModifyReply::~MarkModifyReply()
{
    if (m_reply) {
        // Disconnecting first keeps abort from delivering errorOccurred or finished to an object
        // being destroyed.
        disconnect(m_reply, nullptr, this, nullptr);
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->deleteLater();
    }
}

void MarkModifyReply::watch(QNetworkReply *reply)
{
    // The result starts as success; an error or a refusal turns it to false before end.
    m_result = true;
    m_reply = reply;
    if (!reply) {
        // The failure is reported from the event loop: emitting at once would fire ended before
        // setRequest has connected to it.
        QTimer::singleShot(0, this, &MarkModifyReply::handleReplyFailed);
        return;
    }
    connect(reply, &QNetworkReply::finished, this, &MarkModifyReply::handleReplySuccess);
    connect(reply, &QNetworkReply::errorOccurred, this, &MarkModifyReply::handleReplyFailed);
}

void MarkModifyReply::handleReplySuccess()
{
    // finished also follows a transfer error, so this is where end runs for both outcomes; the
    // failure handler has already set the result.
    if (m_reply && storeRefused(m_reply))
        m_result = false;
    end();
}

void MarkModifyReply::handleReplyFailed()
{
    m_result = false;
    // A transfer error is followed by finished(); without a reply nothing else comes.
    if (!m_reply)
        end();
}

void MarkModifyReply::end()
{
    // Guards ended so that it is emitted at most once per request.
    if (m_ended)
        return;
    m_ended = true;
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        // deleteLater, since end runs inside the reply's own finished signal.
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    emit ended(m_result);
}

// --- MarkChanger ------------------------------------------------------------------------------------

MarkChanger::MarkChanger(const QList<int> &pages, bool newState, QObject *parent)
    : QObject(parent), m_pages(pages), m_newState(newState)
{
}

MarkChanger::~MarkChanger()
{
    // A request still running is aborted without a report.
    delete m_request;
}

void MarkChanger::setRequest(MarkModifyReply *request)
{
    m_request = request;
    // The changer alone owns the request; its destructor deletes it.
    request->setParent(nullptr);
    // ended(bool) is forwarded as concluded(bool), signal to signal.
    connect(request, &MarkModifyReply::ended, this, &MarkChanger::concluded);
}

// --- MarkSet ----------------------------------------------------------------------------------------

MarkSet::MarkSet(const QUrl &url, QNetworkAccessManager *network, const QUrl &storeBase)
    : m_url(url), m_network(network), m_storeBase(storeBase)
{
}

MarkSet::~MarkSet()
{
    // An unfinished list read is dropped without emitting readFailed.
    if (m_listRequest) {
        disconnect(m_listRequest, nullptr, this, nullptr);
        m_listRequest->abort();
        m_listRequest->deleteLater();
    }
    // A changer over several pages appears under each of them; the set deletes it only once.
    QSet<MarkChanger *> changers;
    for (MarkChanger *changer : qAsConst(m_marks)) {
        if (changer)
            changers.insert(changer);
    }
    for (MarkChanger *changer : qAsConst(changers)) {
        disconnect(changer, nullptr, this, nullptr);
        delete changer;
    }
}

bool MarkSet::query()
{
    // A read already running is not started twice; its answer comes later by readSucceeded or
    // readFailed.
    if (m_state == Reading || m_state == Rereading)
        return false;
    if (m_state == Known)
        return true;
    // NotRead and Failed start a first read, Outdated a reread, so callers can tell a first read
    // from a refresh. Only Known returns true; otherwise the result arrives by signal.
    m_state = m_state == Outdated ? Rereading : Reading;
    m_listRequest = listRequest();
    if (!m_listRequest) {
        // No network: the read fails, from the event loop so that callers see the reading state first.
        QTimer::singleShot(0, this, [this] {
            // The failure is skipped if invalidate or a real request has taken over in the
            // meantime.
            if ((m_state == Reading || m_state == Rereading) && !m_listRequest)
                endRead(false, {});
        });
        return false;
    }
    connect(m_listRequest, &QNetworkReply::finished, this, &MarkSet::handleListFinished);
    return false;
}

void MarkSet::handleListFinished()
{
    QNetworkReply *reply = m_listRequest;
    // Ignores a finish from any reply other than the current list request.
    if (!reply || sender() != reply)
        return;
    m_listRequest = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    QList<int> pages;
    // A refusal or an unreadable body is a failed read; deleteLater defers the deletion, so
    // readAll still works here.
    const bool ok = !storeRefused(reply) && readList(reply->readAll(), &pages);
    endRead(ok, pages);
}

void MarkSet::endRead(bool ok, const QList<int> &pages)
{
    // A new list replaces every mark; changes in flight get changeFailed before readSucceeded or
    // readFailed goes out.
    clearMarks();
    if (ok) {
        // Listed pages are settled marks with no changer; a page listed twice collapses to one
        // entry.
        for (int page : pages)
            m_marks.insert(page, nullptr);
        m_state = Known;
        emit readSucceeded();
    } else {
        m_state = Failed;
        emit readFailed();
    }
}

void MarkSet::invalidate(bool outdated)
{
    if (m_listRequest) {
        disconnect(m_listRequest, nullptr, this, nullptr);
        m_listRequest->abort();
        m_listRequest->deleteLater();
        m_listRequest = nullptr;
    }
    // No read signal goes out; the next query starts over, as a reread when outdated.
    m_state = outdated ? Outdated : NotRead;
}

bool MarkSet::isMarked(int page) const
{
    const auto it = m_marks.constFind(page);
    if (it == m_marks.constEnd())
        return false;
    // A pending page reads as the state it is changing to, so viewers see the change at once.
    return it.value() ? it.value()->newState() : true;
}

bool MarkSet::isPending(int page) const
{
    // Settled pages hold null and absent pages give null from value(), so only pages with a
    // changer count.
    return m_marks.value(page) != nullptr;
}

bool MarkSet::allInState(const QList<int> &pages, bool state) const
{
    for (int page : pages) {
        // A pending page never counts as being in either state.
        if (isPending(page) || isMarked(page) != state)
            return false;
    }
    return true;
}

bool MarkSet::change(const QList<int> &pages, bool state, const QString &comment)
{
    if (pages.isEmpty())
        return false;
    bool alters = false;
    for (int page : pages) {
        // One pending page refuses the whole change, so no page ever has two changers.
        if (isPending(page))
            return false;
        alters = alters || isMarked(page) != state;
    }
    // Example: pages 2 and 3, with 2 marked and 3 not, and state true; page 3 alters, so the
    // request goes out for both pages.
    if (!alters)
        return false;
    MarkChanger *changer = createChanger(pages, state, comment);
    connect(changer, &MarkChanger::concluded, this, [this, changer](bool ok) { conclude(changer, ok); });
    for (int page : pages) {
        ++changer->references;
        // Pages being unmarked are entered too, so isMarked reports the new state false while the
        // request runs.
        m_marks.insert(page, changer);
    }
    return true;
}

void MarkSet::conclude(MarkChanger *changer, bool ok)
{
    // Disconnecting first ignores any later concluded from this changer.
    disconnect(changer, nullptr, this, nullptr);
    const QList<int> pages = changer->pages();
    const bool state = changer->newState();
    // Example: a successful removal or a failed addition erases the page; a successful addition or
    // a failed removal leaves a settled null entry.
    for (int page : pages) {
        const auto it = m_marks.find(page);
        // A page no longer held by this changer is left as it is.
        if (it == m_marks.end() || it.value() != changer)
            continue;
        // Success keeps the new state; failure undoes the change.
        if ((ok && state) || (!ok && !state))
            it.value() = nullptr;
        else
            m_marks.erase(it);
    }
    // deleteLater, since conclude runs from the changer's own signal.
    changer->deleteLater();
    // Signals go out only after m_marks is settled, so receivers see the final state; there is one
    // signal per page.
    for (int page : pages) {
        if (ok)
            emit changeSucceeded(page, state);
        else
            emit changeFailed(page, state);
    }
}

void MarkSet::clearMarks()
{
    // Changes still in flight are dropped with the marks they were changing; they end as failed so
    // that whoever waits for them is released.
    QList<MarkChanger *> changers;
    for (MarkChanger *changer : qAsConst(m_marks)) {
        // A changer under several pages is gathered only once.
        if (changer && !changers.contains(changer))
            changers.append(changer);
    }
    // The marks are emptied before any signal, so receivers of changeFailed already see the
    // cleared set.
    m_marks.clear();
    for (MarkChanger *changer : qAsConst(changers)) {
        disconnect(changer, nullptr, this, nullptr);
        // The pages and state are copied out because the changer is deleted before the signals go
        // out.
        const QList<int> pages = changer->pages();
        const bool state = changer->newState();
        delete changer;
        for (int page : pages)
            emit changeFailed(page, state);
    }
}
