#pragma once

// TestClient: a store emulator and the client's services built by the product's start-up
// (ClientServices) against it, with the settings, cookies and cache in a private folder and every
// modal question answered by the test instead of a window. What the tests that talk to the store set
// up:
//
//     TestClient m_client;                  // member of the test object
//     void initTestCase() { QVERIFY2(m_client.start(), qPrintable(m_client.errorString())); }
//     void init() { QVERIFY(m_client.reset()); }
//
// The task questions (file, printer, pages) come from taskAnswers(), the viewer's from
// viewerAnswers(); the main window's own dialogs are rejected unless a test sets a runner of its own.

#include "client/clientservices.h"
#include "network/networkaccessmanagerex.h"
#include "support/storeemulator.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class TaskDialogAnswers;
class ViewerDialogAnswers;

class TestClient
{
public:
    // The emulator's arguments and the folder of documents it serves (empty: the samples).
    explicit TestClient(QStringList emulatorArguments = {}, QString storeRoot = QString());
    ~TestClient();

    // Starts the emulator and builds the client's services over it.
    bool start();
    // The client started again over the same settings folder (settings, cookies and disk cache as
    // the last one left them), with new answerers; the emulator goes on.
    void restart();
    // The services go, then the emulator.
    void stop();
    // Each test case starts afresh: no store faults, an empty request journal, empty caches.
    bool reset();

    QString errorString() const { return m_error; }
    StoreEmulator *store() const { return &m_store; }
    ClientServices *services() const { return m_services.get(); }
    NetworkAccessManagerEx *manager() const;
    TaskDialogAnswers *taskAnswers() const { return m_taskAnswers; }
    ViewerDialogAnswers *viewerAnswers() const { return m_viewerAnswers; }
    QString settingsDirectory() const { return m_settingsDir.path(); }

    // The emulator's journal of one document's page requests, e.g. pageRequests("long", "print").
    QList<StoreRequest> pageRequests(const QString &id, const QString &kind) const;

private:
    void buildServices();

    QTemporaryDir m_settingsDir;
    // The journal and the fault calls are not const; the emulator is the test's to use.
    mutable StoreEmulator m_store;
    std::unique_ptr<ClientServices> m_services;
    TaskDialogAnswers *m_taskAnswers = nullptr;
    ViewerDialogAnswers *m_viewerAnswers = nullptr;
    QString m_error;
};
