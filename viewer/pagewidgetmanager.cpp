/*
 * Queues widgets waiting for a page fetch and sends only the head widget's request, from the event
 * loop. The head widget receives the reply. Its completed() or its destruction removes it through
 * forget(), which frees the queue and schedules the next send.
 */
#include "viewer/pagewidgetmanager.h"

#include "viewer/pagewidget.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

PageWidgetManager::PageWidgetManager(QObject *parent) : QObject(parent) {}

PageWidgetManager::~PageWidgetManager()
{
    // This keeps widgets destroyed later from calling forget() on this manager.
    for (QObject *obj : qAsConst(m_waiting))
        disconnect(obj, nullptr, this, nullptr);
    m_waiting.clear();
}

void PageWidgetManager::addPageWidget(PageWidget *widget)
{
    const int at = m_waiting.indexOf(widget);
    // Waiting already: its request now has the latest size.
    if (at > 0 || (at == 0 && !m_busy))
        return;
    m_waiting.append(widget);
    connect(
        widget, &QObject::destroyed, this, [this](QObject *obj) { forget(obj, true); }, Qt::UniqueConnection);
    connect(widget, &PageWidget::completed, this, &PageWidgetManager::removePageWidget, Qt::UniqueConnection);
    if (!m_busy)
        scheduleNext();
}

void PageWidgetManager::scheduleNext()
{
    QTimer::singleShot(0, this, &PageWidgetManager::sendRequest);
}

void PageWidgetManager::sendRequest()
{
    if (m_busy || m_waiting.isEmpty())
        return;
    auto *widget = qobject_cast<PageWidget *>(m_waiting.first());
    if (!widget) {
        forget(m_waiting.first(), true);
        return;
    }
    m_busy = true;
    QNetworkReply *reply = m_network ? m_network->get(widget->request()) : nullptr;
    m_reply = reply;
    // Without a network the widget shows the failure and completes, which moves the queue on.
    widget->takeReply(reply);
}

void PageWidgetManager::removePageWidget(QObject *obj)
{
    forget(obj, false);
}

void PageWidgetManager::forget(QObject *obj, bool everyEntry)
{
    if (m_waiting.isEmpty())
        return;
    const bool wasRunning = m_busy && m_waiting.first() == obj;
    // Destruction drops every entry of the widget, while a completion drops only the first,
    // running one, so a re-queued entry survives: [A running, B, A] becomes [B, A] and B is sent
    // next.
    if (everyEntry)
        m_waiting.removeAll(obj);
    else
        m_waiting.removeOne(obj);
    if (!m_waiting.contains(obj))
        disconnect(obj, nullptr, this, nullptr);
    if (wasRunning) {
        m_busy = false;
        m_reply = nullptr;
        scheduleNext();
    }
}
