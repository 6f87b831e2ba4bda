/*
 * Stacks the general and proxy widgets above Save and Cancel buttons. Both widgets report edits
 * through changed, and checkChanges enables the two buttons only while either widget differs from
 * what is saved. Save submits and Cancel reverts both widgets, then rechecks. The second
 * constructor adopts widgets built elsewhere, and both constructors share build().
 */
#include "settings/settingsdialog.h"

#include "app/folvanesettings.h"
#include "settings/generalsettingswidget.h"
#include "settings/proxysettingswidget.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SettingsDialog::SettingsDialog(FolvaneSettings *settings, QWidget *parent) : QWidget(parent)
{
    // The client's one store: what the page saves is what the synchronisation and the viewers hear.
    Q_ASSERT(settings);
    m_widgetGeneral = new GeneralSettingsWidget(settings, this);
    m_widgetProxy = new ProxySettingsWidget(settings, this);
    build();
}

SettingsDialog::SettingsDialog(GeneralSettingsWidget *general, ProxySettingsWidget *proxy, QWidget *parent)
    : QWidget(parent), m_widgetGeneral(general), m_widgetProxy(proxy)
{
    // Reparented so that the page owns and deletes the widgets and they appear inside it.
    general->setParent(this);
    proxy->setParent(this);
    build();
}

void SettingsDialog::build()
{
    setObjectName(QStringLiteral("SettingsDialog"));
    m_widgetGeneral->setObjectName(QStringLiteral("widgetGeneral"));
    m_widgetProxy->setObjectName(QStringLiteral("widgetProxy"));
    auto *layout = new QVBoxLayout(this);
    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("labelAppIcon"));
    logo->setPixmap(QPixmap(QStringLiteral(":/Logo.png")));
    logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    layout->addWidget(m_widgetGeneral);
    layout->addWidget(m_widgetProxy);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(10);
    m_saveButton = new QPushButton(this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_cancelButton = new QPushButton(this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);
    layout->addStretch();
    // The page has a fixed size, so the layout cannot grow to fit longer translations.
    setFixedSize(445, 600);

    connect(m_saveButton, &QPushButton::clicked, this, &SettingsDialog::applyChanges);
    connect(m_cancelButton, &QPushButton::clicked, this, &SettingsDialog::cancelChanges);
    connect(m_widgetGeneral, &GeneralSettingsWidget::changed, this, &SettingsDialog::checkChanges);
    connect(m_widgetProxy, &ProxySettingsWidget::changed, this, &SettingsDialog::checkChanges);
    retranslate();
    // Run once after the connections so that the buttons start from the widgets' current state.
    checkChanges();
}

void SettingsDialog::retranslate()
{
    setWindowTitle(tr("Application settings"));
    m_saveButton->setText(tr("Save"));
    m_cancelButton->setText(tr("Cancel"));
}

void SettingsDialog::checkChanges()
{
    const bool changed = m_widgetGeneral->isChanged() || m_widgetProxy->isChanged();
    m_saveButton->setEnabled(changed);
    m_cancelButton->setEnabled(changed);
}

void SettingsDialog::applyChanges()
{
    // The proxy is submitted first, then general; afterwards the buttons are reset from the
    // widgets' new state.
    m_widgetProxy->submit();
    m_widgetGeneral->submit();
    checkChanges();
}

void SettingsDialog::cancelChanges()
{
    // Both widgets reload from the settings, and then the buttons follow their state again.
    m_widgetProxy->revert();
    m_widgetGeneral->revert();
    checkChanges();
}

void SettingsDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
