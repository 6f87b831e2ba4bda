/*
 * Shares one mark set per document through the registry and gates its use on the store's approval.
 * The constructor acquires the set and routes read and change results to refreshControls(), with
 * changes passed on only for the current page; the destructor releases the set. setShownInTab()
 * records the network request count when the tab is left and rereads the set on return if that
 * count moved. waitForRead() holds the caller in the dialogs' wait box while a read runs.
 */
#include "viewer/markscontroller.h"

#include "document/marks/markregistry.h"
#include "document/marks/markset.h"
#include "network/networkaccessmanagerex.h"
#include "network/storeaddress.h"
#include "viewer/navigator.h"
#include "viewer/viewerdialogs.h"

namespace {

bool isReading(const MarkSet *set)
{
    return set->state() == MarkSet::Reading || set->state() == MarkSet::Rereading;
}

} // namespace

MarksController::MarksController(MarkRegistry *registry, const QUrl &url, QNetworkAccessManager *network,
                                 Navigator *navigator, const QString &waitText, QWidget *window,
                                 QObject *parent)
    : QObject(parent), m_registry(registry), m_url(url), m_network(network), m_navigator(navigator),
      m_waitText(waitText), m_window(window)
{
    // Without a registry m_set stays null, and the methods that use it check for that.
    if (!registry)
        return;
    m_set = registry->acquire(url, network, storeBaseUrl());
    connect(m_set, &MarkSet::readSucceeded, this, &MarksController::refreshControls);
    connect(m_set, &MarkSet::readFailed, this, &MarksController::refreshControls);
    connect(m_set, &MarkSet::changeSucceeded, this, &MarksController::markChanged);
    connect(m_set, &MarkSet::changeFailed, this, &MarksController::markChanged);
}

MarksController::~MarksController()
{
    if (m_set)
        disconnect(m_set, nullptr, this, nullptr);
    // Release is paired with acquire only while both still exist; each is held through a QPointer.
    if (m_registry && m_set)
        m_registry->release(m_url);
}

MarkSet *MarksController::marks() const
{
    return m_set;
}

bool MarksController::isUsable() const
{
    if (!m_approved || !m_set)
        return false;
    const int state = m_set->state();
    // Outdated and Rereading still count, so marks read earlier stay usable while a new read is
    // due or running.
    return state == MarkSet::Known || state == MarkSet::Outdated || state == MarkSet::Rereading;
}

bool MarksController::isKnown() const
{
    return m_approved && m_set && m_set->state() == MarkSet::Known;
}

int MarksController::currentPage() const
{
    return m_navigator->current();
}

void MarksController::setApproved(bool approved)
{
    m_approved = approved;
    if (approved)
        query();
    else if (m_set)
        m_set->invalidate(false);
    refreshControls();
}

void MarksController::query()
{
    if (m_approved && m_set)
        m_set->query();
}

void MarksController::setShownInTab(bool shown)
{
    if (shown) {
        // Other pages may have changed the marks meanwhile: read them again.
        if (m_set && m_requestCountMark >= 0 && m_requestCountMark != requestCount()) {
            m_set->invalidate(true);
            query();
        }
        m_requestCountMark = -1;
    } else if (m_requestCountMark < 0) {
        // Only the first leave records the count; a further leave while hidden keeps the earlier
        // mark.
        m_requestCountMark = requestCount();
    }
    refreshControls();
}

// How many requests the client's manager has sent: a change while the tab was hidden means other
// pages may have changed the marks.
int MarksController::requestCount() const
{
    auto *manager = qobject_cast<NetworkAccessManagerEx *>(m_network.data());
    // A plain manager gives 0, so the count never moves and no reread follows.
    return manager ? manager->requestCount() : 0;
}

void MarksController::markChanged(int page)
{
    if (page == currentPage())
        refreshControls();
}

bool MarksController::waitForRead()
{
    // m_waiting refuses a second wait while the box is already open.
    if (m_waiting || !m_set)
        return false;
    if (!isReading(m_set))
        return true;
    m_waiting = true;
    // The wait can outlive this object, so a guard and a local copy of the dialogs keep the call
    // valid.
    QPointer<MarksController> self(this);
    const std::shared_ptr<ViewerDialogs> dialogs = m_dialogs;
    const bool ok = dialogs->waitUntil(m_window, m_waitText,
                                       [self] { return !self || !self->m_set || !isReading(self->m_set); });
    // When this object is gone, no member may be touched, m_waiting included.
    if (!self)
        return false;
    m_waiting = false;
    // The set itself may also have gone during the wait.
    return ok && m_set;
}
