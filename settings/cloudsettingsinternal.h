#pragma once

#include <QObject>

// Placeholder until settings synchronisation lands.
class CloudSettingsInternal : public QObject
{
    Q_OBJECT

public:
    explicit CloudSettingsInternal(QObject *parent = nullptr);

public slots:
    void applyIncomingSettings(bool allowed, QByteArray settingsScript);

signals:
    void syncStateChanged(bool enabled);
};
