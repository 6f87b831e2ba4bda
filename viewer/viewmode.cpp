/*
 * Converts the page layout to and from its settings text. Both directions fall back to the
 * single-page layout.
 */
#include "viewer/viewmode.h"

QString viewModeText(ViewMode mode)
{
    switch (mode) {
    case ViewMode::Continuous:
        return QStringLiteral("continuous");
    case ViewMode::Facing:
        return QStringLiteral("facing");
    // Single and any value outside the enum share the last return.
    case ViewMode::Single:
        break;
    }
    return QStringLiteral("single");
}

ViewMode viewModeFromText(const QString &text)
{
    if (text == QLatin1String("continuous"))
        return ViewMode::Continuous;
    if (text == QLatin1String("facing"))
        return ViewMode::Facing;
    return ViewMode::Single;
}
