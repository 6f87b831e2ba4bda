#pragma once

#include <QString>

// How the viewer lays out a document's pages: one page at a time, all pages stacked top to bottom,
// or the pages in pairs (1-2, 3-4, ...) side by side, stacked the same way.
enum class ViewMode
{
    Single,
    Continuous,
    Facing
};

// The value kept in the settings file ("single", "continuous", "facing").
QString viewModeText(ViewMode mode);
// A missing or unknown value is the single-page layout.
ViewMode viewModeFromText(const QString &text);
