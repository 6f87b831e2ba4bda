#pragma once

#include <QNetworkReply>

// A reply that fails without touching the network: it reports the given error and finished() from
// the event loop, so that its creator can connect first.
class FailedNetworkReply : public QNetworkReply
{
    Q_OBJECT

public:
    FailedNetworkReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request, NetworkError code,
                       const QString &text, QObject *parent = nullptr);

    void abort() override {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};
