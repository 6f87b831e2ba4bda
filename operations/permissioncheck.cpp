/*
 * Sends one access request at construction and turns its outcome into an Answer. answered() is
 * emitted once the reply finishes or, when no request could be sent, from the event loop.
 */
#include "operations/permissioncheck.h"

#include "document/service/documentapianswers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

PermissionCheck::PermissionCheck(const DocumentApi::Request &request, QNetworkAccessManager *manager,
                                 QObject *parent)
    : QObject(parent)
{
    QNetworkRequest current = request.request;
    // The store's current answer, never a cached one.
    current.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    current.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    m_reply = manager ? manager->get(current) : nullptr;
    if (!m_reply) {
        m_answer = Answer::Unknown;
        // The caller connects to answered() after construction.
        QTimer::singleShot(0, this, &PermissionCheck::answered);
        return;
    }
    connect(m_reply.data(), &QNetworkReply::finished, this, &PermissionCheck::processReply);
}

PermissionCheck::~PermissionCheck()
{
    // The pending request is disconnected before abort(), so a finished signal that the abort
    // emits does not run processReply() on an object being destroyed.
    if (QNetworkReply *reply = m_reply.data()) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void PermissionCheck::processReply()
{
    QNetworkReply *reply = m_reply.data();
    if (!reply || sender() != reply)
        return;
    // With m_reply cleared, a later finished signal finds no reply and returns, so answered() is
    // emitted once.
    m_reply = nullptr;
    reply->deleteLater();
    bool allowed = false;
    // A failed request is the task's to retry and report.
    if (reply->error() != QNetworkReply::NoError)
        m_answer = Answer::Unknown;
    else if (!parseAccessAnswer(reply->readAll(), &allowed, &m_restricted))
        m_answer = Answer::Unknown;
    else
        m_answer = allowed ? Answer::Allowed : Answer::Denied;
    emit answered();
}
