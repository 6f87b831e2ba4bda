/*
 * A tab bar with fixed-width tabs that closes a tab on a middle-button release over it and re-lays
 * its tabs out whenever the current tab changes.
 */
#include "browser/tabbarex.h"

#include <QMouseEvent>

TabBarEx::TabBarEx(QWidget *parent) : QTabBar(parent)
{
    connect(this, &QTabBar::currentChanged, this, &TabBarEx::validateTabSizes);
}

QSize TabBarEx::tabSizeHint(int index) const
{
    QSize hint = QTabBar::tabSizeHint(index);
    // Every tab is TabWidth wide whatever its text, so long titles are elided. The height is at
    // least MinimumTabHeight.
    hint.setWidth(TabWidth);
    hint.setHeight(qMax(hint.height(), MinimumTabHeight));
    return hint;
}

void TabBarEx::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        const int index = tabAt(event->pos());
        // A middle click outside every tab (index -1) falls through to the normal handling.
        if (index >= 0) {
            emit closeTab(index);
            return;
        }
    }
    QTabBar::mouseReleaseEvent(event);
}

void TabBarEx::validateTabSizes()
{
    // Setting the same icon size makes the bar lay its tabs out again.
    setIconSize(iconSize());
}
