/*
 * Converts between the settings store and the settings text through the preference table. script
 * writes the current value of each table entry that has a script name, in table order. apply looks
 * up each such name in the incoming map, checks that the value's kind matches the preference,
 * converts it and stores it. Entries without a script name are neither written nor read here.
 */
#include "settings/cloudsettings.h"

#include "app/folvanesettings.h"
#include "settings/settingsscript.h"
#include "settings/translationmodel.h"

CloudSettings::CloudSettings(FolvaneSettings *settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("folvCloudSettings"));
}

QByteArray CloudSettings::script() const
{
    SettingsScript::Fields fields;
    for (const FolvaneSettings::PreferenceInfo &info : FolvaneSettings::preferences()) {
        if (!info.scriptName.isEmpty())
            fields.append({info.scriptName, m_settings->value(info.preference)});
    }
    return SettingsScript::write(fields);
}

void CloudSettings::apply(const QVariantMap &values)
{
    for (const FolvaneSettings::PreferenceInfo &info : FolvaneSettings::preferences()) {
        if (info.scriptName.isEmpty())
            continue;
        const auto incoming = values.constFind(QString::fromLatin1(info.scriptName));
        if (incoming == values.cend())
            continue;
        const int given = incoming->userType();
        // Any of the three number kinds counts as a number, so for example a Double 3.0 is
        // accepted for an Int preference and converted.
        const bool numeric =
            given == QMetaType::Int || given == QMetaType::LongLong || given == QMetaType::Double;
        const bool fits = (info.type == QMetaType::Bool && given == QMetaType::Bool) ||
                          (info.type == QMetaType::Int && numeric) ||
                          (info.type == QMetaType::QString && given == QMetaType::QString);
        QVariant value = *incoming;
        // A value of the wrong kind, or one that fails to convert, is skipped and the stored value
        // stays.
        if (!fits || !value.convert(info.type))
            continue;
        // A language from the store is taken only in the shape of a language code (or empty,
        // "Auto"), and only when the installation has it.
        if (info.preference == FolvaneSettings::Preference::Language &&
            ((!value.toString().isEmpty() && !TranslationModel::isLanguageCode(value.toString())) ||
             !TranslationModel::offers(value.toString())))
            continue;
        // setValue is called only when the value differs from the one stored.
        if (m_settings->value(info.preference) != value)
            m_settings->setValue(info.preference, value);
    }
}
