/*
 * Constructs the page-widget manager as a child QObject of parent.
 */
#include "document/viewer/pagewidgetmanager.h"

PageWidgetManager::PageWidgetManager(QObject *parent) : QObject(parent) {}

void PageWidgetManager::removePageWidget(QObject *obj)
{
    Q_UNUSED(obj);
}
