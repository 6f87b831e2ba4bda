#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

class CloudSettings;
class FolvaneSettings;
class QNetworkAccessManager;
class QNetworkReply;

// Keeps the viewer's preferences, the operations panel flag and the interface language, and
// synchronises them with the store while the store allows it. Every change is stored locally at
// once, whether or not synchronisation is allowed; allowed changes are then posted to the store as a
// settings text. Incoming settings texts are read by a strict data parser, never evaluated.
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
    void setLanguage(QString lang);
    void setOpPanelIsVisible(bool flag);
    void setLeftSideDocPanelVisibility(bool flag);
    void setSelectedToolBoxItem(int numTab);
    void setPushedScaleButton(int num);
    void setColorIsInverted(bool flag);
    void applyIncomingSettings(bool syncIsAllowed, QByteArray jsonScript);

signals:
    void synchronizeSettings(QUrl syncUrl, QByteArray JsonScript);
    void syncStateChanged(bool isEnabled);

protected slots:
    void trySynchronizeSettings(QUrl syncUrl, QByteArray data);
    void acceptSyncReply();

private:
    void synchronizeNow();

    FolvaneSettings *m_settings;
    CloudSettings *m_cloudSettings;
    QPointer<QNetworkReply> m_syncReply;
    QPointer<QNetworkAccessManager> m_networkManager;
};
