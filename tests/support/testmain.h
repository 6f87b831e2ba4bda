#pragma once

// The main() of the tests that run the client's windows and pages: the test object runs in a private
// home (settings, cache, cookies, runtime folder), so that it never touches the user's nor another
// test's files.
//
//     FOLVANE_CLIENT_TEST_MAIN(TestMainWindow)

#include "app/applicationidentity.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace ClientTest {

// A loopback port nobody listens on.
inline quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

template <typename Test> int runInPrivateHome(int argc, char **argv)
{
    QTemporaryDir home;
    for (const char *name : {"config", "cache", "data", "runtime"})
        QDir(home.path()).mkpath(QLatin1String(name));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path() + QStringLiteral("/runtime")));
    QApplication app(argc, argv);
    ApplicationIdentity::apply();
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace ClientTest

#define FOLVANE_CLIENT_TEST_MAIN(TestClass)                                                                  \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        return ClientTest::runInPrivateHome<TestClass>(argc, argv);                                          \
    }
