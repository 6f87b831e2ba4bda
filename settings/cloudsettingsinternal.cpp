/*
 * Ties the settings store to the store's server. A change in the settings store passes through
 * preferenceChanged and synchronizeNow to the synchronizeSettings signal, whose connected slot
 * trySynchronizeSettings posts the full text; one reply is tracked at a time.
 * applyIncomingSettings records whether synchronisation is allowed and writes the received values
 * while m_applyingIncoming is set, so the changes they cause are not posted back. Posts need
 * setNetworkManager to have been called.
 */
#include "settings/cloudsettingsinternal.h"

#include "app/folvanesettings.h"
#include "network/storeaddress.h"
#include "settings/cloudsettings.h"
#include "settings/settingsscript.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

CloudSettingsInternal::CloudSettingsInternal(FolvaneSettings *settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_cloudSettings(new CloudSettings(settings, this))
{
    // The settings go to the store's own host, and only over https: they carry the customer's cookie.
    m_cloudSettings->setSyncUrl(storeBaseUrl().resolved(QUrl(QStringLiteral("settings/update"))));
    // Posting is reached through this signal, connected here to this object's own slot.
    connect(this, &CloudSettingsInternal::synchronizeSettings, this,
            &CloudSettingsInternal::trySynchronizeSettings);
    connect(settings, &FolvaneSettings::changed, this, &CloudSettingsInternal::preferenceChanged);
}

void CloudSettingsInternal::setNetworkManager(QNetworkAccessManager *manager)
{
    m_networkManager = manager;
}

bool CloudSettingsInternal::synchronizationAllowed() const
{
    return m_cloudSettings->synchronizationAllowed();
}

void CloudSettingsInternal::preferenceChanged(FolvaneSettings::Preference preference)
{
    // What came from the store is not posted back, and the window layout is the client's own.
    if (!m_applyingIncoming && !FolvaneSettings::isWindowLayout(preference))
        synchronizeNow();
}

void CloudSettingsInternal::synchronizeNow()
{
    const QUrl url = m_cloudSettings->syncUrl();
    // Nothing is posted until applyIncomingSettings has allowed synchronisation, nor while the URL
    // is invalid or empty.
    if (!url.isValid() || url.isEmpty() || !m_cloudSettings->synchronizationAllowed())
        return;
    const QByteArray script = m_cloudSettings->script();
    if (!script.isEmpty())
        emit synchronizeSettings(url, script);
}

void CloudSettingsInternal::trySynchronizeSettings(QUrl syncUrl, QByteArray data)
{
    if (!m_networkManager)
        return;
    // Any URL that isStoreHttpsUrl refuses is logged and dropped.
    if (!isStoreHttpsUrl(syncUrl)) {
        qWarning() << "Settings are posted only over https to the store; not to" << syncUrl.toString();
        return;
    }
    QNetworkRequest request(syncUrl);
    request.setPriority(QNetworkRequest::LowPriority);
    // A new post replaces the one in flight: it carries the full, newer set.
    if (m_syncReply) {
        // The old reply is disconnected first, so its finished signal can no longer reach
        // acceptSyncReply.
        m_syncReply->disconnect(this);
        m_syncReply->deleteLater();
    }
    m_syncReply = m_networkManager->post(request, data);
    connect(m_syncReply.data(), &QNetworkReply::finished, this, &CloudSettingsInternal::acceptSyncReply);
}

void CloudSettingsInternal::acceptSyncReply()
{
    // sender is the reply whose finished signal ran this slot.
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->disconnect(this);
    reply->deleteLater();
    // A reply other than the tracked one does not clear the pointer to the newer post.
    if (reply == m_syncReply)
        m_syncReply = nullptr;
}

void CloudSettingsInternal::applyIncomingSettings(bool syncIsAllowed, QByteArray jsonScript)
{
    m_cloudSettings->setSynchronizationAllowed(syncIsAllowed);
    // When synchronisation is refused, the incoming text is not read at all.
    if (!syncIsAllowed) {
        emit syncStateChanged(false);
        return;
    }
    QVariantMap values;
    QString error;
    // After a parse failure apply still runs with the map as parse left it, and
    // syncStateChanged(true) is still emitted; an empty text leaves the map empty.
    if (!jsonScript.isEmpty() && !SettingsScript::parse(jsonScript, &values, &error))
        qWarning() << "Ignoring the store's settings text:" << error;

    // preferenceChanged reads this flag to skip posting the values apply writes.
    m_applyingIncoming = true;
    m_cloudSettings->apply(values);
    m_applyingIncoming = false;
    emit syncStateChanged(true);
}
