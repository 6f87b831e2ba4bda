#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class WebApiProtocolReply;

// Keeps the reading session of one document in view: every period, and whenever a request of the
// document was refused with 403, it asks the store for the session's status. The first answer
// other than 200 announces sessionRefreshNeeded(), once; the browser tab then reloads the store's
// page, which signs the reader in again.
class SessionKeeper : public QObject
{
    Q_OBJECT

public:
    // A period of 0 minutes or less switches the checks off.
    SessionKeeper(const QUrl &url, double periodMinutes, QNetworkAccessManager *network, QObject *parent);
    ~SessionKeeper() override;

    bool refreshRequested() const { return m_refreshRequested; }

public slots:
    void check();

signals:
    void sessionRefreshNeeded();

private:
    void takeAnswer();

    QUrl m_url;
    double m_period;
    QPointer<QNetworkAccessManager> m_network;
    QTimer m_timer;
    WebApiProtocolReply *m_request = nullptr;
    bool m_requestFinished = false;
    bool m_refreshRequested = false;
};
