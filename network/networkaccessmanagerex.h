#pragma once

#include <QNetworkAccessManager>

// Placeholder until the network layer lands: the shared manager with the signals the application
// object connects to.
class NetworkAccessManagerEx : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit NetworkAccessManagerEx(QObject *parent);

signals:
    void syncDataAppeared(bool allowed, QByteArray settingsScript);
    void canCheckUpdates();
};
