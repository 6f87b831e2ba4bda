#include "app/keychaincredentialstore.h"

#include <QEventLoop>

#include <qt5keychain/keychain.h>

namespace {

// Runs a job to its end. The plain-text fallback of QtKeychain stays off: a secret that the
// keyring cannot take must not land in a settings file instead.
CredentialStore::Result runJob(QKeychain::Job &job, QString *errorString)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&done, &loop] {
        done = true;
        loop.quit();
    });
    job.start();
    // Some failures finish the job inside start(); quit() before exec() would not end the loop.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    switch (job.error()) {
    case QKeychain::NoError:
        return CredentialStore::Result::Ok;
    case QKeychain::EntryNotFound:
        return CredentialStore::Result::NotFound;
    default:
        if (errorString)
            *errorString = job.errorString();
        return CredentialStore::Result::Failed;
    }
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(const QString &service) : m_service(service) {}

CredentialStore::Result KeychainCredentialStore::readPassword(const QString &key, QString *password,
                                                              QString *errorString)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    const Result result = runJob(job, errorString);
    if (result == Result::Ok && password)
        *password = job.textData();
    return result;
}

CredentialStore::Result KeychainCredentialStore::writePassword(const QString &key, const QString &password,
                                                               QString *errorString)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(password);
    return runJob(job, errorString);
}

CredentialStore::Result KeychainCredentialStore::deletePassword(const QString &key, QString *errorString)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    const Result result = runJob(job, errorString);
    return result == Result::NotFound ? Result::Ok : result;
}
