#pragma once

#include <QDialog>

class QAuthenticator;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the user name and password of a proxy that wants them and fills the authenticator when
// the user confirms; Cancel leaves it untouched.
class ProxyAuthDialog : public QDialog
{
    Q_OBJECT

public:
    ProxyAuthDialog(const QString &proxyName, QAuthenticator *authenticator, QWidget *parent = nullptr);

    QLineEdit *userNameEdit() const { return m_lineEditUsername; }
    QLineEdit *passwordEdit() const { return m_lineEditPassword; }

public slots:
    void acceptPressed();
    void rejectPressed();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QString m_proxyName;
    QAuthenticator *m_authenticator;
    QLabel *m_labelTitle;
    QLabel *m_labelUsername;
    QLineEdit *m_lineEditUsername;
    QLabel *m_labelPassword;
    QLineEdit *m_lineEditPassword;
    QPushButton *m_buttonOk;
    QPushButton *m_buttonCancel;
};
