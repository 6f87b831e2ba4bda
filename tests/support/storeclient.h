#pragma once

// StoreClient: a store emulator and the client's shared network manager pointed at it, with the
// settings (and so the cookie and cache folders) in a private temporary folder. What the network and
// document-service tests set up before they talk to the store:
//
//     StoreClient m_client;                 // member of the test object
//     void initTestCase() { QVERIFY2(m_client.start(), qPrintable(m_client.errorString())); }
//     void init() { QVERIFY(m_client.reset()); }
//
// Header only: the tests that use it link the network layer already.

#include "app/folvaneapplication.h"
#include "network/networkaccessmanagerex.h"
#include "network/networkdualcache.h"
#include "support/storeemulator.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class StoreClient
{
public:
    enum Registration
    {
        // The manager stays the test's own.
        Unregistered,
        // Also registered as the application's shared manager, for code that asks the application.
        Registered
    };

    explicit StoreClient(Registration registration = Unregistered, QStringList emulatorArguments = {})
        : m_registration(registration), m_arguments(std::move(emulatorArguments))
    {
    }

    ~StoreClient() { stop(); }

    // Starts the emulator, makes it the client's store (FOLVANE_STORE_URL) with its CA trusted
    // (FOLVANE_CA_FILE) and builds the manager; beforeManager runs just before that (to register
    // reply kinds the manager picks up when it is built).
    bool start(const std::function<void()> &beforeManager = {})
    {
        if (!m_settingsDir.isValid()) {
            m_error = QStringLiteral("no temporary folder for the settings");
            return false;
        }
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
        m_store = std::make_unique<StoreEmulator>(m_arguments);
        if (!m_store->start()) {
            m_error = m_store->errorString();
            return false;
        }
        qputenv("FOLVANE_STORE_URL", m_store->baseUrl().toEncoded());
        qputenv("FOLVANE_CA_FILE", QFile::encodeName(m_store->caFile()));
        if (beforeManager)
            beforeManager();
        m_manager = std::make_unique<NetworkAccessManagerEx>(nullptr);
        if (m_registration == Registered)
            FolvaneApplication::setNetworkManager(m_manager.get(), m_manager->cookieJarEx());
        return true;
    }

    // Each test case starts afresh: no store faults, an empty request journal, empty caches.
    bool reset()
    {
        if (!m_store || !m_manager || !m_store->clearFaults() || !m_store->clearRequestLog())
            return false;
        m_manager->clearAccessCache();
        if (m_manager->dualCache())
            m_manager->dualCache()->clear();
        return true;
    }

    void stop()
    {
        if (m_registration == Registered && m_manager)
            FolvaneApplication::setNetworkManager(nullptr, nullptr);
        m_manager.reset();
        m_store.reset();
    }

    QString errorString() const { return m_error; }
    StoreEmulator *store() const { return m_store.get(); }
    NetworkAccessManagerEx *manager() const { return m_manager.get(); }

private:
    Registration m_registration;
    QStringList m_arguments;
    QTemporaryDir m_settingsDir;
    std::unique_ptr<StoreEmulator> m_store;
    std::unique_ptr<NetworkAccessManagerEx> m_manager;
    QString m_error;
};
