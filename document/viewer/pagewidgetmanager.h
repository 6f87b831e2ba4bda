#pragma once

#include <QObject>

// Placeholder until single-page widgets land: the shared fetch queue of page widgets.
class PageWidgetManager : public QObject
{
    Q_OBJECT

public:
    explicit PageWidgetManager(QObject *parent = nullptr);

public slots:
    void removePageWidget(QObject *obj);
};
