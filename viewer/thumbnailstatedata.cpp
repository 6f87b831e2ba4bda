/*
 * Holds one page's thumbnail download state, meaning its failure status and the bytes received so
 * far, updated by downloadReceived.
 */
#include "viewer/thumbnailstatedata.h"

ThumbnailStateData::ThumbnailStateData(QObject *parent) : QObject(parent) {}

ThumbnailStateData::ThumbnailStateData(const ThumbnailStateData &other)
    : QObject(nullptr), status(other.status), bytesTotal(other.bytesTotal), bytesReceived(other.bytesReceived)
{
}

ThumbnailStateData &ThumbnailStateData::operator=(const ThumbnailStateData &other)
{
    status = other.status;
    bytesTotal = other.bytesTotal;
    bytesReceived = other.bytesReceived;
    // A copy starts unconnected, because connections belong to the source object and are not
    // copied.
    progressConnected = false;
    return *this;
}

void ThumbnailStateData::downloadReceived(qint64 br, qint64 bt)
{
    bytesTotal = int(bt);
    bytesReceived = int(br);
}
