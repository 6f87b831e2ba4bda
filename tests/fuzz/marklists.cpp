// The store's bookmark and cart lists of a document.

#include "document/marks/markrequests.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QList<int> pages;
    MarkRequests::readBookmarkList(body, &pages);
    pages.clear();
    MarkRequests::readCartList(body, &pages);
    return 0;
}
