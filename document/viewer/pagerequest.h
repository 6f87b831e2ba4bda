#pragma once

#include <QMetaType>

// One request for the picture of a page in the main view. The page is rendered at dpi and shown
// scaled by viewFactor (a picture asked for at half resolution is shown at twice its size).
// statisticsOwed: the store is told once the picture has arrived that the page was displayed; that
// is owed once per navigation, not for a zoom or a retry at a lower resolution.
struct PageRequest
{
    int page = -1;
    qreal dpi = 0;
    qreal viewFactor = 1;
    bool statisticsOwed = false;

    bool isValid() const { return page >= 1 && dpi > 0; }
};

Q_DECLARE_METATYPE(PageRequest)
