#pragma once

#include <QMetaType>
#include <QtGlobal>

// One request for the picture of a page in the main view. The page is rendered at dpi and shown
// scaled by viewFactor (a picture asked for at half resolution is shown at twice its size).
// dpi is in logical pixels; the page is rendered with pixelRatio device pixels to each of them (a
// high-density screen), so that it is sharp there while fitting and zoom stay logical.
struct PageRequest
{
    int page = -1;
    qreal dpi = 0;
    qreal viewFactor = 1;
    qreal pixelRatio = 1;

    qreal renderDpi() const { return dpi * pixelRatio; }
    // Whether a picture made for `other` serves this request as well.
    bool sameRendering(const PageRequest &other) const
    {
        return page == other.page && qFuzzyCompare(dpi, other.dpi) &&
               qFuzzyCompare(viewFactor, other.viewFactor) && qFuzzyCompare(pixelRatio, other.pixelRatio);
    }

    bool isValid() const { return page >= 1 && dpi > 0; }
};

Q_DECLARE_METATYPE(PageRequest)
