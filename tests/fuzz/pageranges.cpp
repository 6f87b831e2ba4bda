// The page-range text a user types for a print or copy ("1-3,7,9-8"): any text against a document of
// a given page count. Every page it yields lies inside the document.

#include "operations/setofpagesdialog.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first two bytes choose the page count (up to 4096 pages), the rest is the text.
    if (size < 2)
        return 0;
    const int lastPage = 1 + ((data[0] << 8 | data[1]) & 0xfff);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 2), int(size - 2));
    QList<int> pages;
    if (SetOfPagesDialog::parsePages(text, 1, lastPage, &pages)) {
        for (int page : pages) {
            if (page < 1 || page > lastPage)
                std::abort();
        }
    }
    return 0;
}
