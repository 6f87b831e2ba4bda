#include "settings/aboutdialog.h"

#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget *parent)
    : QWidget(parent), m_labelAppName(new QLabel(this)), m_versionLabel(new QLabel(this)),
      m_labelCopyright(new QLabel(this)), m_licenseLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("AboutDialog"));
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

    auto *grid = new QGridLayout;
    grid->setContentsMargins(9, 0, 9, 0);
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("label"));
    icon->setPixmap(QPixmap(QStringLiteral(":/MainIcon/32.png")));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The icon spans rows 0 to 3 of column 0, so each text row beside it starts at column 1 and
    // spans two columns.
    grid->addWidget(icon, 0, 0, 4, 1);
    m_labelAppName->setObjectName(QStringLiteral("labelAppName"));
    QFont nameFont = m_labelAppName->font();
    nameFont.setBold(true);
    m_labelAppName->setFont(nameFont);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_labelCopyright->setObjectName(QStringLiteral("labelCopyright"));
    m_licenseLabel->setObjectName(QStringLiteral("licenseLabel"));
    m_licenseLabel->setWordWrap(true);
    grid->addWidget(m_labelAppName, 0, 1, 1, 2);
    grid->addWidget(m_versionLabel, 1, 1, 1, 2);
    grid->addWidget(m_labelCopyright, 2, 1, 1, 2);
    // The expanding spacer in row 3 takes the spare height and pushes the licence text to the
    // bottom of the grid.
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 1);
    grid->addWidget(m_licenseLabel, 4, 1, 1, 2);
    layout->addLayout(grid);
    // The size is fixed, so a longer translation does not grow the dialog; of the labels, only the
    // licence label wraps.
    setFixedSize(445, 250);

    connect(m_licenseLabel, &QLabel::linkActivated, this, &AboutDialog::handleClickedLinked);
    retranslate();
}

void AboutDialog::retranslate()
{
    // The name is not passed through tr, so it reads the same in every language.
    m_labelAppName->setText(QStringLiteral("Folvane"));
    m_versionLabel->setText(tr("Version %1").arg(QCoreApplication::applicationVersion()));
    // The year is read each time retranslate runs, that is at construction or at the last language
    // change.
    m_labelCopyright->setText(
        tr("Copyright © %1 OMBRI. All rights reserved.").arg(QDate::currentDate().year()));
    // The link target is only a marker: a click asks for the licence page.
    m_licenseLabel->setText(tr("This product is distributed under the terms of the "
                               "<a href=\"%1\">licence agreement</a>."));
}

void AboutDialog::handleClickedLinked()
{
    // The link's target is not looked at; every activation emits the same signal.
    emit licenseAgreementRequested();
}

void AboutDialog::changeEvent(QEvent *event)
{
    // The texts are refreshed before the base class handles the event.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
