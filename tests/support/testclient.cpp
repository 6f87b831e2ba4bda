/*
 * Runs a store emulator and builds the client's services against it, keeping settings in a
 * temporary folder that outlives restarts. start() must succeed before the other calls are useful.
 * buildServices() hands the dialog answerers to the services and keeps raw pointers to them. Those
 * pointers are valid only while m_services lives.
 */
#include "support/testclient.h"

#include "network/networkaccessmanagerex.h"
#include "network/networkdualcache.h"
#include "operations/taskdialoganswers.h"
#include "viewer/viewerdialoganswers.h"

#include <QDialog>

TestClient::TestClient(QStringList emulatorArguments, QString storeRoot)
    : m_store(emulatorArguments, storeRoot)
{
}

TestClient::~TestClient()
{
    // Services go before the emulator, so nothing in the client is left pointing at a stopped
    // store.
    stop();
}

bool TestClient::start()
{
    // An invalid QTemporaryDir means the folder could not be created; the emulator is not started
    // then.
    if (!m_settingsDir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the settings");
        return false;
    }
    if (!m_store.start()) {
        m_error = m_store.errorString();
        return false;
    }
    buildServices();
    return true;
}

void TestClient::restart()
{
    m_services.reset();
    buildServices();
}

void TestClient::buildServices()
{
    ClientOptions options;
    options.storeUrl = m_store.baseUrl();
    options.caFile = m_store.caFile();
    options.settingsDirectory = m_settingsDir.path();
    auto taskAnswers = std::make_unique<TaskDialogAnswers>();
    // Ownership moves into options and then into the services, so this pointer dangles once
    // m_services is reset; stop() nulls it.
    m_taskAnswers = taskAnswers.get();
    options.taskDialogs = std::move(taskAnswers);
    auto viewerAnswers = std::make_shared<ViewerDialogAnswers>();
    m_viewerAnswers = viewerAnswers.get();
    options.viewerDialogs = std::move(viewerAnswers);
    // Every main-window dialog is rejected at once and never shown.
    options.windowDialogs = [](QDialog &) { return int(QDialog::Rejected); };
    m_services = std::make_unique<ClientServices>(std::move(options));
}

void TestClient::stop()
{
    m_services.reset();
    m_taskAnswers = nullptr;
    m_viewerAnswers = nullptr;
    m_store.stop();
}

bool TestClient::reset()
{
    // Fails when start() has not succeeded; the request log is cleared only after the faults were
    // cleared.
    if (!m_services || !m_store.clearFaults() || !m_store.clearRequestLog())
        return false;
    NetworkAccessManagerEx *network = manager();
    network->clearAccessCache();
    if (network->dualCache())
        network->dualCache()->clear();
    return true;
}

NetworkAccessManagerEx *TestClient::manager() const
{
    return m_services ? m_services->network() : nullptr;
}

QList<StoreRequest> TestClient::pageRequests(const QString &id, const QString &kind) const
{
    // The page number is a regex wildcard: pageRequests("long", "print") matches
    // /documents/long/page/7/print for any page.
    return m_store.requests(QStringLiteral("/documents/%1/page/\\d+/%2").arg(id, kind));
}
