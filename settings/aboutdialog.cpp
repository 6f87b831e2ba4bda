#include "settings/aboutdialog.h"

#include "folvaneconfig.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget *parent)
    : QWidget(parent), m_title(new QLabel(this)), m_version(new QLabel(this)), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("AboutDialog"));
    auto *layout = new QVBoxLayout(this);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    m_title->setFont(titleFont);
    m_title->setObjectName(QStringLiteral("labelTitle"));
    m_version->setObjectName(QStringLiteral("labelVersion"));
    m_text->setObjectName(QStringLiteral("labelText"));
    m_text->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addWidget(m_version);
    layout->addWidget(m_text);
    layout->addStretch();
    retranslate();
}

void AboutDialog::retranslate()
{
    m_title->setText(QStringLiteral("Folvane"));
    m_version->setText(tr("Version %1").arg(QStringLiteral(FOLVANE_VERSION)));
    m_text->setText(tr("Desktop client of the Folvane store: browse the store, read the documents it "
                       "grants you and carry out your orders."));
}

void AboutDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
