#pragma once

#include "app/credentialstore.h"

// CredentialStore on the desktop's keyring (the Secret Service on Linux) through QtKeychain.
// QtKeychain works asynchronously; each call here waits for its job in a local event loop that
// keeps user input out, so no window reacts to clicks while a secret is read or written.
class KeychainCredentialStore : public CredentialStore
{
public:
    explicit KeychainCredentialStore(const QString &service);

    Result readPassword(const QString &key, QString *password, QString *errorString) override;
    Result writePassword(const QString &key, const QString &password, QString *errorString) override;
    Result deletePassword(const QString &key, QString *errorString) override;

private:
    QString m_service;
};
