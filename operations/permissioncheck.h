#pragma once

#include "document/service/documentapi.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;

// Asks the store once whether the customer may print or copy pages, before the user is asked
// anything (a file to save to). The task that does the work asks again when it starts; this answer
// only spares the user a question about pages the store refuses.
class PermissionCheck : public QObject
{
    Q_OBJECT

public:
    enum class Answer
    {
        Pending,
        Allowed,
        Denied,
        Unknown, // the store could not be asked, or its answer is not well-formed
    };

    // Sends `request` (a print or copy access request) through `manager` at once.
    PermissionCheck(const DocumentApi::Request &request, QNetworkAccessManager *manager, QObject *parent);
    ~PermissionCheck() override;

    Answer answer() const { return m_answer; }
    // The pages the store named as refused, when it denied them.
    QList<int> restrictedPages() const { return m_restricted; }

signals:
    // The answer is in; emitted once.
    void answered();

private:
    void processReply();

    QPointer<QNetworkReply> m_reply;
    Answer m_answer = Answer::Pending;
    QList<int> m_restricted;
};
