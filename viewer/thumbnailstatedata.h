#pragma once

#include <QObject>

// Download state of one page's thumbnail: whether it was refused or failed before, and how far its
// running request has come (a request more than half downloaded is not cancelled).
class ThumbnailStateData : public QObject
{
    Q_OBJECT

public:
    enum Status
    {
        None = 0,
        AccessDenied = 2,
        Failed = 3
    };

    explicit ThumbnailStateData(QObject *parent = nullptr);
    ThumbnailStateData(const ThumbnailStateData &other);
    ThumbnailStateData &operator=(const ThumbnailStateData &other);

    int status = None;
    int bytesTotal = 0;
    int bytesReceived = 0;
    bool progressConnected = false;

public slots:
    void downloadReceived(qint64 br, qint64 bt);
};
