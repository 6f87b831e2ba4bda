/*
 * Adds two window-wide shortcut actions, F6 forward and Shift+F6 backward, each calling move. move
 * asks the callback for the current regions, keeps those that are visible and enabled, finds the
 * one holding focus, and focuses its neighbour, wrapping at both ends.
 */
#include "browser/focusregions.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

FocusRegions::FocusRegions(QWidget *window, std::function<QList<QWidget *>()> regions)
    : QObject(window), m_window(window), m_regions(std::move(regions))
{
    for (const bool forward : {true, false}) {
        auto *action = new QAction(this);
        action->setShortcut(forward ? QKeySequence(Qt::Key_F6) : QKeySequence(Qt::SHIFT + Qt::Key_F6));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, forward] { move(forward); });
        window->addAction(action);
    }
}

bool FocusRegions::move(bool forward)
{
    QList<QWidget *> shown;
    for (QWidget *region : m_regions()) {
        if (region && region->isVisible() && region->isEnabled())
            shown << region;
    }
    if (shown.isEmpty())
        return false;
    int current = -1;
    QWidget *focus = QApplication::focusWidget();
    for (int i = 0; i < shown.size(); ++i) {
        if (focus && (focus == shown.at(i) || shown.at(i)->isAncestorOf(focus)))
            current = i;
    }
    const int count = int(shown.size());
    // With three regions and focus in the last, forward gives (2+1)%3 = 0. Backward adds count-1
    // instead of subtracting 1, so from 0 it gives 2 with no negative remainder. With focus
    // outside all regions, forward starts at the first and backward at the last.
    const int next = current < 0 ? (forward ? 0 : count - 1) : (current + (forward ? 1 : count - 1)) % count;
    shown.at(next)->setFocus(Qt::ShortcutFocusReason);
    return true;
}
