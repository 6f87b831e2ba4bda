#pragma once

#include <QString>

// A place for secrets outside the settings file. The settings store keeps the proxy password here;
// the desktop's keyring is the real implementation and tests put a fake in its place.
//
// Calls are synchronous and come from the main thread only.
class CredentialStore
{
public:
    enum class Result
    {
        Ok,
        NotFound,
        Failed
    };

    virtual ~CredentialStore() = default;

    virtual Result readPassword(const QString &key, QString *password, QString *errorString) = 0;
    virtual Result writePassword(const QString &key, const QString &password, QString *errorString) = 0;
    // Removing a key that is not there counts as success.
    virtual Result deletePassword(const QString &key, QString *errorString) = 0;
};
