#pragma once

// The store emulator and the client's network manager for one test executable: tasks send their
// requests through the manager the application would give them, over real HTTPS.

#include "support/storeemulator.h"

#include "document/service/pageimagereplies.h"
#include "network/networkaccessmanagerex.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class EmulatedStore
{
public:
    bool start()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
        if (!store.start()) {
            qWarning() << store.errorString();
            return false;
        }
        qputenv("FOLVANE_STORE_URL", store.baseUrl().toEncoded());
        qputenv("FOLVANE_CA_FILE", QFile::encodeName(store.caFile()));
        registerPageImageReplies();
        m_manager = std::make_unique<NetworkAccessManagerEx>(nullptr);
        return true;
    }

    NetworkAccessManagerEx *manager() const { return m_manager.get(); }

    // Requests of one document below its document URL, e.g. pageRequests("long", "print").
    QList<StoreRequest> pageRequests(const QString &id, const QString &kind)
    {
        return store.requests(QStringLiteral("/documents/%1/page/\\d+/%2").arg(id, kind));
    }

    StoreEmulator store;

private:
    QTemporaryDir m_settingsDir;
    std::unique_ptr<NetworkAccessManagerEx> m_manager;
};
