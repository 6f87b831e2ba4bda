#include "settings/settingsdialog.h"

#include "network/storeaddress.h"

#include <QEvent>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

SettingsDialog::SettingsDialog(QWidget *parent)
    : QWidget(parent), m_title(new QLabel(this)), m_store(new QLabel(this))
{
    setObjectName(QStringLiteral("SettingsDialog"));
    auto *layout = new QVBoxLayout(this);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_store->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_title);
    layout->addWidget(m_store);
    layout->addStretch();
    retranslate();
}

void SettingsDialog::retranslate()
{
    m_title->setText(tr("Settings"));
    m_store->setText(tr("Store: %1").arg(storeBaseUrl().toString()));
}

void SettingsDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
