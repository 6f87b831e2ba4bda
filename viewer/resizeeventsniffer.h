#pragma once

#include <QObject>

// Event filter that reports every resize, show and hide of the objects it watches and lets the event
// through; the page view uses it to keep its progress bar in the corner of the viewport.
class ResizeEventSniffer : public QObject
{
    Q_OBJECT

public:
    explicit ResizeEventSniffer(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void updateControlsPosition();
};
