#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class MemoryManager;
class PageWidget;
class QNetworkAccessManager;
class QNetworkReply;

// The shared fetch queue of the single-page widgets: one page fetch at a time, in the order in which
// the widgets got their size. A widget queued again while it waits keeps its place and is fetched
// once, at its latest size; one queued again while its fetch runs is fetched again afterwards. The
// queue moves on after every completion or destruction, so it never stays busy.
class PageWidgetManager : public QObject
{
    Q_OBJECT

public:
    explicit PageWidgetManager(QObject *parent = nullptr);
    ~PageWidgetManager() override;

    // The manager that carries the fetches and the memory budget asked before decoding; start-up
    // passes them in once they exist.
    void setNetworkManager(QNetworkAccessManager *network) { m_network = network; }
    void setMemoryManager(MemoryManager *memory) { m_memory = memory; }
    MemoryManager *memoryManager() const { return m_memory; }

    void addPageWidget(PageWidget *widget);
    bool isBusy() const { return m_busy; }
    int waitingCount() const { return m_waiting.size(); }

public slots:
    // A widget's fetch has ended, or the widget is gone.
    void removePageWidget(QObject *obj);

protected slots:
    void sendRequest();

private:
    void forget(QObject *obj, bool everyEntry);
    void scheduleNext();

    QList<QObject *> m_waiting;
    bool m_busy = false;
    QPointer<QNetworkReply> m_reply;
    QPointer<QNetworkAccessManager> m_network;
    MemoryManager *m_memory = nullptr;
};
