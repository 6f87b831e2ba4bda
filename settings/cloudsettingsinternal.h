#pragma once

#include "app/folvanesettings.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

class CloudSettings;

class QNetworkAccessManager;
class QNetworkReply;

// Synchronises the preferences of the settings store's table with the store while the store allows
// it. It listens to the settings store: every change is stored there at once, whether or not
// synchronisation is allowed, and an allowed change of a synchronised preference is then posted to
// the store as a settings text. Incoming settings texts are read by a strict data parser, never
// evaluated, and written into the settings store without being posted back.
class CloudSettingsInternal : public QObject
{
    Q_OBJECT

public:
    explicit CloudSettingsInternal(FolvaneSettings *settings, QObject *parent = nullptr);

    // The manager that carries the posts; start-up hands it in once it exists.
    void setNetworkManager(QNetworkAccessManager *manager);
    CloudSettings *cloudSettings() const { return m_cloudSettings; }
    FolvaneSettings *settings() const { return m_settings; }
    bool synchronizationAllowed() const;

public slots:
    void applyIncomingSettings(bool syncIsAllowed, QByteArray jsonScript);

signals:
    void synchronizeSettings(QUrl syncUrl, QByteArray JsonScript);
    void syncStateChanged(bool isEnabled);

protected slots:
    void trySynchronizeSettings(QUrl syncUrl, QByteArray data);
    void acceptSyncReply();

private:
    void preferenceChanged(FolvaneSettings::Preference preference);
    void synchronizeNow();

    FolvaneSettings *m_settings;
    CloudSettings *m_cloudSettings;
    QPointer<QNetworkReply> m_syncReply;
    QPointer<QNetworkAccessManager> m_networkManager;
    // Set while an incoming text is written into the settings store.
    bool m_applyingIncoming = false;
};
