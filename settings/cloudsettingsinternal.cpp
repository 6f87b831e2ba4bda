#include "settings/cloudsettingsinternal.h"

CloudSettingsInternal::CloudSettingsInternal(QObject *parent) : QObject(parent) {}

void CloudSettingsInternal::applyIncomingSettings(bool allowed, QByteArray settingsScript)
{
    Q_UNUSED(allowed);
    Q_UNUSED(settingsScript);
}
