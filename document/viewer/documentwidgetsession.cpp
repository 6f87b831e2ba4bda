// The document widget's ties to its surroundings: the reading session, the enclosing browser tab
// and tab widget, and the memory it gives back when the memory manager asks.
#include "document/viewer/documentwidget.h"

#include "ui_documentwidget.h"

#include "document/service/documentapi.h"
#include "document/service/webapiprotocolreply.h"
#include "document/viewer/navigator.h"
#include "document/viewer/thumbnailmodel.h"
#include "network/networkaccessmanagerex.h"

#include <QDebug>
#include <QTabWidget>

// --- session ----------------------------------------------------------------------------------------

void DocumentWidget::createSessionCheckRequest()
{
    // A period of zero or less turns session checks off; otherwise each call restarts the timer.
    if (m_sessionPeriod <= 0)
        return;
    m_sessionTimer.start(int(m_sessionPeriod));
    // An outstanding check is not sent twice; it is only tested whether it has ended.
    if (m_sessionRequest) {
        checkSessionQueryReplyResult();
        return;
    }
    m_sessionRequest = sessionStatusRequest(m_url);
    if (!m_sessionRequest)
        return;
    m_sessionRequestFinished = false;
    // The wrapper's finished() ends the request even while its inner reply is still winding down.
    connect(m_sessionRequest, &WebApiProtocolReply::finished, this, [this] {
        m_sessionRequestFinished = true;
        checkSessionQueryReplyResult();
    });
}

void DocumentWidget::checkSessionQueryReplyResult()
{
    // Either the flag set by the finished() handler or the wrapper's own state counts as ended.
    if (!m_sessionRequest || !(m_sessionRequestFinished || m_sessionRequest->isFinished()))
        return;
    WebApiProtocolReply *request = m_sessionRequest;
    // The member is cleared before anything else so a call made during the handling finds no
    // request.
    m_sessionRequest = nullptr;
    const QNetworkReply *reply = request->reply();
    const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    disconnect(request, nullptr, this, nullptr);
    request->deleteLater();
    // Any status but 200, including 0 when there is no inner reply, asks the browser tab to
    // refresh; the flag keeps this to one refresh for all later failures.
    if (status != 200 && !m_sessionRefreshRequested) {
        m_sessionRefreshRequested = true;
        if (QWidget *browser = browserWidget())
            QMetaObject::invokeMethod(browser, "refresh");
    }
}

void DocumentWidget::checkInboxReplyForPossibleSessionOutbox()
{
    const QNetworkReply *reply = qobject_cast<QNetworkReply *>(sender());
    // A sender that is a QNetworkReply is ignored until it has finished.
    if (reply && !reply->isFinished())
        return;
    // A wrapper reports finished() (or the error just before it) when its answer is complete.
    if (auto *wrapper = qobject_cast<WebApiProtocolReply *>(sender()))
        reply = wrapper->reply();
    if (!reply)
        return;
    // Only a 403 starts a session check.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 403)
        createSessionCheckRequest();
}

// --- ancestors, tabs, memory ------------------------------------------------------------------------

QWidget *DocumentWidget::browserWidget() const
{
    // The browser tab lives in a higher layer; it is found by its class name and called by name.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        // The class is matched by name, so the nearest such ancestor is returned without this
        // layer including that class.
        if (ancestor->inherits("BrowserWidget"))
            return ancestor;
    }
    return nullptr;
}

void DocumentWidget::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    // Once a tab widget has been found, the lookup and the connection are not repeated on later
    // show or hide calls.
    if (m_tabWidget)
        return;
    // QObject parents are walked because a tab's page sits a few levels below its QTabWidget.
    for (QObject *ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(ancestor)) {
            m_tabWidget = tabs;
            connect(tabs, &QTabWidget::currentChanged, this, &DocumentWidget::handleTabChanged);
            break;
        }
    }
}

bool DocumentWidget::isCurrentTab() const
{
    QWidget *browser = browserWidget();
    // Outside a browser tab the widget always counts as current.
    if (!browser)
        return true;
    QTabWidget *tabs = m_tabWidget;
    if (!tabs) {
        // Before setVisible has found the tab widget, it is searched from the browser upward.
        for (QObject *ancestor = browser->parent(); ancestor && !tabs; ancestor = ancestor->parent())
            tabs = qobject_cast<QTabWidget *>(ancestor);
    }
    // Without any tab widget the widget counts as current; otherwise the browser must be the tab
    // page in front.
    return !tabs || tabs->currentWidget() == browser;
}

int DocumentWidget::priority()
{
    // The tab in front gets the smaller value, 1; any other tab gets 2.
    return isCurrentTab() ? 1 : 2;
}

unsigned DocumentWidget::freeMemory(unsigned requested)
{
    const int current = m_navigator->current();
    QSet<int> visible;
    for (const QModelIndex &index : qAsConst(m_visibleThumbnails))
        visible.insert(index.row() + 1);
    quint64 freed = 0;
    auto release = [&](int page) {
        if (page != current)
            freed += m_thumbnails->releaseThumbnail(page);
        // Releasing stops as soon as the freed total reaches the request; the current page is
        // never released.
        return freed >= requested;
    };
    const int count = qMax(m_pagesCount, m_thumbnails->pagesCount());
    bool done = false;
    // Example with current page 5 of 10 and pages 4 to 7 visible: pages 1, 2, 3 are released
    // first, then 10, 9, 8; only a tab that is not in front also gives up 7 and 6. Visible pages
    // before the current one are never released.
    for (int page = 1; page < current && !done; ++page) {
        if (!visible.contains(page))
            done = release(page);
    }
    for (int page = count; page > current && !done; --page) {
        if (!visible.contains(page))
            done = release(page);
    }
    if (!isCurrentTab()) {
        for (int page = count; page > current && !done; --page)
            done = release(page);
    }
    // The 64-bit total is capped at the largest 32-bit unsigned value before it is returned.
    const unsigned result = unsigned(qMin<quint64>(freed, 0xFFFFFFFFu));
    qDebug().noquote() << QStringLiteral("Requested resources collector. Required %1 bytes. Freed: %2")
                              .arg(requested)
                              .arg(result);
    return result;
}

void DocumentWidget::handleTabChanged(int)
{
    if (!m_tabWidget)
        return;
    // Only a switch away from this tab records the network request count; a switch to it changes
    // nothing.
    if (!isCurrentTab())
        m_requestCounterMark = NetworkAccessManagerEx::requestCount();
}

void DocumentWidget::applyGlobalSyncEvent(bool syncApproved)
{
    // Sync events are ignored unless m_orderAllowed is set.
    if (!m_orderAllowed)
        return;
    m_syncApproved = syncApproved;
}
