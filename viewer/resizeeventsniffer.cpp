/*
 * Emits updateControlsPosition() for each resize, show or hide event that reaches the filter, then
 * returns QObject's default result, so no event is stopped.
 */
#include "viewer/resizeeventsniffer.h"

#include <QEvent>

ResizeEventSniffer::ResizeEventSniffer(QObject *parent) : QObject(parent) {}

bool ResizeEventSniffer::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        emit updateControlsPosition();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
