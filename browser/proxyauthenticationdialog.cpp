/*
 * A modal form that asks for the user name and password of a proxy. The authenticator is filled
 * only when the user confirms, through accept(). The proxy text is placed as-is into the prompt
 * label.
 */
#include "browser/proxyauthenticationdialog.h"

#include <QAuthenticator>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

ProxyAuthenticationDialog::ProxyAuthenticationDialog(const QString &proxyText, QAuthenticator *authenticator,
                                                     QWidget *parent)
    : QDialog(parent), m_authenticator(authenticator), m_user(new QLineEdit(this)),
      m_password(new QLineEdit(this))
{
    setWindowTitle(tr("Proxy authentication"));
    m_password->setEchoMode(QLineEdit::Password);
    // Only the user name is filled in beforehand; the password field always starts empty.
    if (authenticator)
        m_user->setText(authenticator->user());
    auto *layout = new QFormLayout(this);
    layout->addRow(new QLabel(tr("The proxy %1 requires a user name and a password.").arg(proxyText), this));
    layout->addRow(tr("User name:"), m_user);
    layout->addRow(tr("Password:"), m_password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
}

void ProxyAuthenticationDialog::accept()
{
    // Cancel never reaches here, so the authenticator keeps what it had. A null authenticator
    // still lets the dialog close as accepted, with nothing stored.
    if (m_authenticator) {
        m_authenticator->setUser(m_user->text());
        m_authenticator->setPassword(m_password->text());
    }
    QDialog::accept();
}
