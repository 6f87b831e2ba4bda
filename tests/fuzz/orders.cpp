// Orders from the store's pages: the order description the order desk fetches (JSON) and the script
// argument a store page passes to print, copy or download ({url, pages}), here made from the same
// bytes read as JSON.

#include "operations/longtimeoperationitem.h"
#include "operations/orderdesk.h"
#include "operations/ordertask.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QVariant>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QList<TaskCanvas> canvases;
    OrderTask::parseOrder(body, &canvases);

    const QVariant argument = QJsonDocument::fromJson(body).toVariant();
    for (bool withPages : {false, true}) {
        QUrl url;
        QList<int> pages;
        if (OrderDesk::readScriptArgument(argument, withPages, &url, withPages ? &pages : nullptr) &&
            !OrderDesk::isAcceptedUrl(url))
            std::abort();
    }
    return 0;
}
