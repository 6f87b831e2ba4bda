// The document interface's JSON answers as the viewer reads them: page sizes, search hits on a page
// and in the document, and the permission answer. Sizes come out finite and within PDF's limits.

#include "document/service/documentapianswers.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    for (const PageSizeEntry &entry : parsePageSizes(body)) {
        if (!std::isfinite(entry.width) || !std::isfinite(entry.height) ||
            std::abs(entry.width) > MaxPagePoints || std::abs(entry.height) > MaxPagePoints)
            std::abort();
    }
    parsePageSearchHits(body);
    parseDocumentSearchHits(body);
    bool allowed = false;
    QList<int> denied;
    parseAccessAnswer(body, &allowed, &denied);
    return 0;
}
