#include "settings/cloudsettingsinternal.h"

#include "app/folvanesettings.h"
#include "network/storeaddress.h"
#include "settings/cloudsettings.h"
#include "settings/settingsscript.h"

#include <QDebug>
#include <QMetaProperty>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

CloudSettingsInternal::CloudSettingsInternal(FolvaneSettings *settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_cloudSettings(new CloudSettings(settings, this))
{
    // The settings go to the store's own host, and only over https: they carry the customer's cookie.
    m_cloudSettings->setSyncUrl(storeBaseUrl().resolved(QUrl(QStringLiteral("settings/update"))));
    connect(this, &CloudSettingsInternal::synchronizeSettings, this,
            &CloudSettingsInternal::trySynchronizeSettings);
}

void CloudSettingsInternal::setNetworkManager(QNetworkAccessManager *manager)
{
    m_networkManager = manager;
}

bool CloudSettingsInternal::synchronizationAllowed() const
{
    return m_cloudSettings->synchronizationAllowed();
}

void CloudSettingsInternal::setLanguage(QString lang)
{
    if (lang == m_settings->language())
        return;
    m_cloudSettings->setLanguage(lang);
    synchronizeNow();
}

void CloudSettingsInternal::setOpPanelIsVisible(bool flag)
{
    if (flag == m_settings->operationsPanelVisible())
        return;
    m_settings->setOperationsPanelVisible(flag);
    synchronizeNow();
}

void CloudSettingsInternal::setLeftSideDocPanelVisibility(bool flag)
{
    if (flag == m_settings->showLeftSidePanel())
        return;
    m_settings->setShowLeftSidePanel(flag);
    synchronizeNow();
}

void CloudSettingsInternal::setSelectedToolBoxItem(int numTab)
{
    if (numTab == m_settings->subTabNum())
        return;
    m_settings->setSubTabNum(numTab);
    synchronizeNow();
}

void CloudSettingsInternal::setPushedScaleButton(int num)
{
    if (num == m_settings->pushedScaleButton())
        return;
    m_settings->setPushedScaleButton(num);
    synchronizeNow();
}

void CloudSettingsInternal::setColorIsInverted(bool flag)
{
    if (flag == m_settings->colorIsInverted())
        return;
    m_settings->setColorIsInverted(flag);
    synchronizeNow();
}

void CloudSettingsInternal::synchronizeNow()
{
    const QUrl url = m_cloudSettings->syncUrl();
    if (!url.isValid() || url.isEmpty() || !m_cloudSettings->synchronizationAllowed())
        return;
    const QByteArray script = SettingsScript::write(m_cloudSettings);
    if (!script.isEmpty())
        emit synchronizeSettings(url, script);
}

void CloudSettingsInternal::trySynchronizeSettings(QUrl syncUrl, QByteArray data)
{
    if (!m_networkManager)
        return;
    if (!isStoreHttpsUrl(syncUrl)) {
        qWarning() << "Settings are posted only over https to the store; not to" << syncUrl.toString();
        return;
    }
    QNetworkRequest request(syncUrl);
    request.setPriority(QNetworkRequest::LowPriority);
    // A new post replaces the one in flight: it carries the full, newer set.
    if (m_syncReply) {
        m_syncReply->disconnect(this);
        m_syncReply->deleteLater();
    }
    m_syncReply = m_networkManager->post(request, data);
    connect(m_syncReply.data(), &QNetworkReply::finished, this, &CloudSettingsInternal::acceptSyncReply);
}

void CloudSettingsInternal::acceptSyncReply()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->disconnect(this);
    reply->deleteLater();
    if (reply == m_syncReply)
        m_syncReply = nullptr;
}

void CloudSettingsInternal::applyIncomingSettings(bool syncIsAllowed, QByteArray jsonScript)
{
    m_cloudSettings->setSynchronizationAllowed(syncIsAllowed);
    if (!syncIsAllowed) {
        emit syncStateChanged(false);
        return;
    }
    QVariantMap values;
    QString error;
    if (!jsonScript.isEmpty() && !SettingsScript::parse(jsonScript, &values, &error))
        qWarning() << "Ignoring the store's settings text:" << error;

    const QMetaObject *meta = m_cloudSettings->metaObject();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QByteArray name = it.key().toUtf8();
        if (name == "objectName" || name == "syncUrl")
            continue;
        const int index = meta->indexOfProperty(name.constData());
        if (index < 0)
            continue;
        const QMetaProperty property = meta->property(index);
        // Values of the wrong kind (a text for a flag, a list for a number) are skipped.
        QVariant value = it.value();
        const int type = property.userType();
        const int given = value.userType();
        const bool numeric =
            given == QMetaType::Int || given == QMetaType::LongLong || given == QMetaType::Double;
        const bool fits = (type == QMetaType::Bool && given == QMetaType::Bool) ||
                          (type == QMetaType::Int && numeric) ||
                          (type == QMetaType::QString && given == QMetaType::QString);
        if (!fits || !value.convert(type))
            continue;
        if (property.read(m_cloudSettings) != value)
            property.write(m_cloudSettings, value);
    }
    emit syncStateChanged(true);
}
