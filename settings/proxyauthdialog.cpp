/*
 * A dialog that asks for a proxy's credentials. It fills the username from the authenticator; OK
 * copies both fields into the authenticator and then accepts, while Cancel rejects without
 * touching it. The authenticator may be null, in which case OK only accepts. The visible texts are
 * set in retranslate, at construction and on each language change.
 */
#include "settings/proxyauthdialog.h"

#include <QAuthenticator>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ProxyAuthDialog::ProxyAuthDialog(const QString &proxyName, QAuthenticator *authenticator, QWidget *parent)
    : QDialog(parent), m_proxyName(proxyName), m_authenticator(authenticator), m_labelTitle(new QLabel(this)),
      m_labelUsername(new QLabel(this)), m_lineEditUsername(new QLineEdit(this)),
      m_labelPassword(new QLabel(this)), m_lineEditPassword(new QLineEdit(this)),
      m_buttonOk(new QPushButton(this)), m_buttonCancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("ProxyAuthDialog"));
    resize(557, 140);
    m_labelTitle->setObjectName(QStringLiteral("labelTitle"));
    // Rich text lets the paragraph's font size apply; retranslate escapes the text placed inside
    // it.
    m_labelTitle->setTextFormat(Qt::RichText);
    m_labelTitle->setAlignment(Qt::AlignCenter);
    m_lineEditUsername->setObjectName(QStringLiteral("lineEditUsername"));
    m_lineEditPassword->setObjectName(QStringLiteral("lineEditPassword"));
    m_lineEditPassword->setEchoMode(QLineEdit::Password);
    m_buttonOk->setObjectName(QStringLiteral("ButtonOk"));
    m_buttonOk->setDefault(true);
    m_buttonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    // Only the username is filled in; the password field starts empty.
    if (authenticator)
        m_lineEditUsername->setText(authenticator->user());

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_labelTitle);
    auto *grid = new QGridLayout;
    m_labelUsername->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_labelPassword->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_labelUsername, 0, 0);
    grid->addWidget(m_lineEditUsername, 0, 1);
    grid->addWidget(m_labelPassword, 1, 0);
    grid->addWidget(m_lineEditPassword, 1, 1);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_buttonOk);
    buttons->addWidget(m_buttonCancel);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(m_buttonOk, &QPushButton::clicked, this, &ProxyAuthDialog::acceptPressed);
    connect(m_buttonCancel, &QPushButton::clicked, this, &ProxyAuthDialog::rejectPressed);
    retranslate();
}

void ProxyAuthDialog::retranslate()
{
    setWindowTitle(tr("Authentication required"));
    // The proxy name is escaped together with the translated sentence, so a name such as a<b shows
    // literally instead of being read as markup.
    m_labelTitle->setText(
        QStringLiteral("<p style=\"font-size:9pt\">%1</p>")
            .arg(tr("Proxy '%1' requires authentication").arg(m_proxyName).toHtmlEscaped()));
    m_labelUsername->setText(tr("Username: "));
    m_labelPassword->setText(tr("Password: "));
    m_buttonOk->setText(tr("Ok"));
    m_buttonCancel->setText(tr("Cancel"));
}

void ProxyAuthDialog::acceptPressed()
{
    if (m_authenticator) {
        // The authenticator is written only here, on OK.
        m_authenticator->setUser(m_lineEditUsername->text());
        m_authenticator->setPassword(m_lineEditPassword->text());
    }
    // The credentials are in the authenticator before accept, so they are set by the time the
    // dialog reports acceptance.
    accept();
}

void ProxyAuthDialog::rejectPressed()
{
    // Rejecting leaves the authenticator as it was.
    reject();
}

void ProxyAuthDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}
