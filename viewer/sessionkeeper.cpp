/*
 * Asks the store for the session's status on a timer and on direct check() calls, with at most one
 * request out at a time. check() restarts the period and sends the request. takeAnswer() reads the
 * HTTP status once that request has finished. The first status other than 200 emits
 * sessionRefreshNeeded(), and m_refreshRequested keeps it from going out again.
 */
#include "viewer/sessionkeeper.h"

#include "document/service/documentapi.h"
#include "document/service/webapiprotocolreply.h"

#include <QNetworkAccessManager>

SessionKeeper::SessionKeeper(const QUrl &url, double periodMinutes, QNetworkAccessManager *network,
                             QObject *parent)
    : QObject(parent), m_url(url), m_period(periodMinutes * 60000), m_network(network)
{
    // A period of 0.5 minutes gives 30000 ms; with a period of zero or less the timer never
    // starts.
    if (m_period > 0) {
        connect(&m_timer, &QTimer::timeout, this, &SessionKeeper::check);
        m_timer.start(int(m_period));
    }
}

SessionKeeper::~SessionKeeper()
{
    // Disconnecting first means a finished() that the abort may emit reaches no slot of this
    // object.
    if (m_request) {
        disconnect(m_request, nullptr, this, nullptr);
        m_request->abort();
        m_request->deleteLater();
        m_request = nullptr;
    }
}

void SessionKeeper::check()
{
    if (m_period <= 0)
        return;
    // Restarting here means a direct call pushes the next timed check a whole period away.
    m_timer.start(int(m_period));
    if (m_request) {
        // A request still out is only checked for an answer; no second one is sent.
        takeAnswer();
        return;
    }
    if (!m_network)
        return;
    m_request = DocumentApi::send(m_network, DocumentApi::sessionStatus(m_url));
    m_requestFinished = false;
    // The wrapper's finished() ends the request even while its inner reply is still winding down.
    connect(m_request, &WebApiProtocolReply::finished, this, [this] {
        m_requestFinished = true;
        takeAnswer();
    });
}

void SessionKeeper::takeAnswer()
{
    if (!m_request || !(m_requestFinished || m_request->isFinished()))
        return;
    WebApiProtocolReply *request = m_request;
    // m_request is cleared before deletion so the next check() sends a fresh request.
    m_request = nullptr;
    const QNetworkReply *reply = request->reply();
    // A missing reply or status counts as 0 and so triggers the refresh like any status other than
    // 200.
    const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    disconnect(request, nullptr, this, nullptr);
    request->deleteLater();
    if (status != 200 && !m_refreshRequested) {
        m_refreshRequested = true;
        emit sessionRefreshNeeded();
    }
}
