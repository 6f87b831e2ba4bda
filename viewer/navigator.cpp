/*
 * Keeps the current page clamped to [m_min, m_max] and turns each change into the signals the
 * controls follow: the first and last edges, changed in three forms, and leftUnchanged when a
 * request lands on the current page.
 */
#include "viewer/navigator.h"

#include <limits>

Navigator::Navigator(QObject *parent, int current, int max) : QObject(parent), m_max(max), m_current(current)
{
}

int Navigator::clamp(int value) const
{
    // Upper bound first, so that an unknown page count (max -1) still ends at the first page.
    value = qMin(value, m_max);
    // For example, with max 5, the value 9 gives 5 and 0 gives 1; with max -1, the value 3 becomes
    // -1 and then 1.
    return qMax(value, m_min);
}

void Navigator::setCurrent(int current)
{
    const int page = clamp(current);
    if (page == m_current) {
        // Lets listeners show the page again after an input that did not move it; for example,
        // setCurrent(0) on page 1 clamps to 1 and emits only this.
        emit leftUnchanged(QString::number(m_current));
        return;
    }
    // A current page of 0 or less has no edge to clear.
    if (m_current > 0) {
        if (m_current == m_min)
            emit isFirstChanged(false);
        if (m_current == m_max)
            emit isLastChanged(false);
    }
    m_current = page;
    if (m_current == m_min)
        emit isFirstChanged(true);
    if (m_current == m_max)
        emit isLastChanged(true);
    emit changed();
    emit changed(m_current);
    emit changed(QString::number(m_current));
}

void Navigator::setCurrent(const QString &current)
{
    bool ok = false;
    // Non-numbers and negative text are ignored; very large numbers are capped at INT_MAX, and
    // clamp() then brings them down to m_max.
    const uint page = current.toUInt(&ok);
    if (ok)
        setCurrent(int(qMin<uint>(page, uint(std::numeric_limits<int>::max()))));
}

void Navigator::moveFirst()
{
    setCurrent(m_min);
}
void Navigator::movePrev()
{
    setCurrent(m_current - 1);
}
void Navigator::moveNext()
{
    setCurrent(m_current + 1);
}
void Navigator::moveLast()
{
    setCurrent(m_max);
}

void Navigator::setMax(int max)
{
    if (max == m_max)
        return;
    m_max = max;
    m_min = 1;
    emit maxChanged(QString::number(m_max));
    // The current page is not re-clamped here; only its last-page edge is reported again.
    emit isLastChanged(m_current == m_max);
}

void Navigator::refresh()
{
    emit isFirstChanged(false);
    if (m_min == m_max)
        emit isLastChanged(false);
    // Clamps a starting page given to the constructor that lies outside [m_min, m_max].
    m_current = clamp(m_current);
    if (m_current == m_min)
        emit isFirstChanged(true);
    if (m_current == m_max)
        emit isLastChanged(true);
    emit maxChanged(QString::number(m_max));
    emit isLastChanged(m_current == m_max);
    emit changed();
    emit changed(m_current);
    emit changed(QString::number(m_current));
}
