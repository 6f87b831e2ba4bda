#include "settings/cloudsettings.h"

#include "app/folvanesettings.h"

CloudSettings::CloudSettings(FolvaneSettings *settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("folvCloudSettings"));
}

QString CloudSettings::language() const
{
    return m_settings->language();
}

void CloudSettings::setLanguage(const QString &language)
{
    m_settings->setLanguage(language);
}

bool CloudSettings::leftSideDocPanelIsVisible() const
{
    return m_settings->showLeftSidePanel();
}

void CloudSettings::setLeftSideDocPanelIsVisible(bool visible)
{
    m_settings->setShowLeftSidePanel(visible);
}

int CloudSettings::selectedToolBoxItem() const
{
    return m_settings->subTabNum();
}

void CloudSettings::setSelectedToolBoxItem(int index)
{
    m_settings->setSubTabNum(index);
}

int CloudSettings::pushedScaleButton() const
{
    return m_settings->pushedScaleButton();
}

void CloudSettings::setPushedScaleButton(int button)
{
    m_settings->setPushedScaleButton(button);
}

bool CloudSettings::colorIsInverted() const
{
    return m_settings->colorIsInverted();
}

void CloudSettings::setColorIsInverted(bool inverted)
{
    m_settings->setColorIsInverted(inverted);
}
