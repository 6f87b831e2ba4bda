/*
 * Replaces CredentialStore in tests by keeping secrets in a heap hash reached through a shared
 * pointer; each call first checks the public failing flag, then works on that hash.
 */
#pragma once

#include "app/credentialstore.h"

#include <QHash>
#include <QSharedPointer>

// An in-memory credential store. Copies made with sharingWith() see the same secrets, like two
// sessions of one desktop keyring; `failing` makes every call fail as a missing keyring does.
class FakeCredentialStore : public CredentialStore
{
public:
    FakeCredentialStore() : m_secrets(new QHash<QString, QString>) {}

    // Drops the fresh hash made by the constructor and points at other's, so writes through either
    // store show in both.
    static std::unique_ptr<FakeCredentialStore> sharingWith(const FakeCredentialStore &other)
    {
        auto store = std::make_unique<FakeCredentialStore>();
        store->m_secrets = other.m_secrets;
        return store;
    }

    Result readPassword(const QString &key, QString *password, QString *errorString) override
    {
        if (failing)
            return fail(errorString);
        // A missing key gives NotFound and leaves *password untouched.
        if (!m_secrets->contains(key))
            return Result::NotFound;
        *password = m_secrets->value(key);
        return Result::Ok;
    }
    Result writePassword(const QString &key, const QString &password, QString *errorString) override
    {
        if (failing)
            return fail(errorString);
        m_secrets->insert(key, password);
        return Result::Ok;
    }
    Result deletePassword(const QString &key, QString *errorString) override
    {
        if (failing)
            return fail(errorString);
        // Removing a key that is not there still returns Ok.
        m_secrets->remove(key);
        return Result::Ok;
    }

    // Returns a copy, so a test can inspect the secrets without changing them.
    QHash<QString, QString> secrets() const { return *m_secrets; }

    bool failing = false;

private:
    static Result fail(QString *errorString)
    {
        *errorString = QStringLiteral("No keychain service available");
        return Result::Failed;
    }

    QSharedPointer<QHash<QString, QString>> m_secrets;
};
