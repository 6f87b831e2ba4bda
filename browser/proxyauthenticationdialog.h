#pragma once

#include <QDialog>

class QAuthenticator;
class QLineEdit;

// Asks for the user name and password of a proxy that wants them; fills the authenticator when the
// user confirms.
class ProxyAuthenticationDialog : public QDialog
{
    Q_OBJECT

public:
    ProxyAuthenticationDialog(const QString &proxyText, QAuthenticator *authenticator,
                              QWidget *parent = nullptr);

    void accept() override;

private:
    QAuthenticator *m_authenticator;
    QLineEdit *m_user;
    QLineEdit *m_password;
};
