#pragma once

#include <QObject>

#include <functional>

class QWidget;

// F6 and Shift+F6 move focus between the regions of a window (for the main window: the address bar,
// the page and the operations panel), as a reader without a mouse expects from a browser. A region
// that is hidden is passed over; focus anywhere inside a region counts as being in it.
class FocusRegions : public QObject
{
    Q_OBJECT

public:
    // regions: the regions in their order, asked anew at each key (tabs and panels change).
    FocusRegions(QWidget *window, std::function<QList<QWidget *>()> regions);

    // Moves focus to the next (or previous) shown region; false when none is shown.
    bool move(bool forward);

private:
    QWidget *m_window;
    std::function<QList<QWidget *>()> m_regions;
};
