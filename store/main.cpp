// folvane-store: a local HTTPS store serving a folder of PDFs to the client on loopback.

#include "certificates.h"
#include "storecontext.h"
#include "storeserver.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <httplib.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Written to stdout for --help and appended to the argument errors on stderr.
const char Usage[] =
    "Usage: folvane-store --root DIR --data DIR [--https-port N] [--http-port N]\n"
    "                     [--cert-mode normal|wrong-host|self-signed|expired] [--scenario FILE]\n"
    "                     [--test-control] [--help]\n"
    "\n"
    "Serves the PDF documents of DIR (listed in DIR/catalogue.json, or every *.pdf in DIR) over HTTPS\n"
    "and HTTP on 127.0.0.1. Port 0 picks a free port; the first line written is\n"
    "  folvane-store listening https=<port> http=<port>\n"
    "The data folder keeps the CA (ca.pem), the server certificates and the customers' data.\n"
    "  --cert-mode    serve a certificate for another host, a self-signed or an expired one\n"
    "  --scenario     JSON file {\"faults\": [rules]} applied from the start\n"
    "  --test-control enable the /__control/ resource and exit when standard input closes\n";

// Prints a startup error with the program's prefix and returns 1, so main can use "return
// fail(...)" as its exit status.
int fail(const QString &message)
{
    std::fprintf(stderr, "folvane-store: %s\n", qPrintable(message));
    return 1;
}

// Accepts only a whole integer in 0..65535. toInt clears ok for text such as "80a", and 0 stays
// valid as the request for a free port.
bool readPort(const QString &text, int *port)
{
    bool ok = false;
    *port = text.toInt(&ok);
    return ok && *port >= 0 && *port <= 65535;
}

// Only SO_REUSEADDR: the library's default also allows a second process on the same port, so a
// store left over from an earlier run would silently share the demo's traffic.
void exclusivePort(socket_t socket)
{
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

// Returns the bound port, or a value of zero or below on failure. For port 0, bind_to_any_port
// returns the port the system picked; otherwise the requested port is echoed back, or -1. The
// socket-options callback is set first so that it applies to the listening socket.
int bind(httplib::Server &server, int port)
{
    server.set_socket_options(exclusivePort);
    if (port == 0)
        return server.bind_to_any_port("127.0.0.1");
    return server.bind_to_port("127.0.0.1", port) ? port : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QString root, dataDir, scenario;
    // Used when the port options are absent.
    int httpsPort = 8443, httpPort = 8080;
    Certificates::Mode certMode = Certificates::Mode::Normal;
    bool testControl = false;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &option = arguments.at(i);
        // A value option consumes the next argument with ++i. hasValue guards that read, so a
        // trailing "--root" with nothing after it ends in the error branch instead of reading past
        // the list.
        const bool hasValue = i + 1 < arguments.size();
        // --help and --test-control take no value, so they are tested before the hasValue check.
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            std::fputs(Usage, stdout);
            return 0;
        } else if (option == QLatin1String("--test-control")) {
            testControl = true;
        } else if (!hasValue) {
            return fail(
                QStringLiteral("unknown option or missing value: %1\n%2").arg(option, QLatin1String(Usage)));
        } else if (option == QLatin1String("--root")) {
            root = arguments.at(++i);
        } else if (option == QLatin1String("--data")) {
            dataDir = arguments.at(++i);
        } else if (option == QLatin1String("--scenario")) {
            scenario = arguments.at(++i);
        } else if (option == QLatin1String("--https-port")) {
            if (!readPort(arguments.at(++i), &httpsPort))
                return fail(QStringLiteral("invalid https port"));
        } else if (option == QLatin1String("--http-port")) {
            if (!readPort(arguments.at(++i), &httpPort))
                return fail(QStringLiteral("invalid http port"));
        } else if (option == QLatin1String("--cert-mode")) {
            // On failure, i already points at the consumed value, so the message names the
            // rejected mode.
            if (!Certificates::parseMode(arguments.at(++i), &certMode))
                return fail(QStringLiteral("unknown certificate mode %1").arg(arguments.at(i)));
        } else {
            return fail(QStringLiteral("unknown option %1\n%2").arg(option, QLatin1String(Usage)));
        }
    }
    if (root.isEmpty() || dataDir.isEmpty())
        return fail(QStringLiteral("--root and --data are required\n%1").arg(QLatin1String(Usage)));

    StoreContext store;
    store.testControl = testControl;
    QString error;
    if (!store.catalogue.load(root, &error))
        return fail(error);
    // Every catalogued document is opened at startup. A file that cannot be read as a PDF, or one
    // with zero pages, stops the store before it starts listening.
    for (const CatalogueDocument &document : store.catalogue.documents()) {
        int count = 0;
        if (!store.pdfs.pageCount(document.filePath, &count, &error) || count == 0)
            return fail(QStringLiteral("document %1: %2").arg(document.id, error));
    }
    if (!scenario.isEmpty() && !store.control.loadScenario(scenario, &error))
        return fail(error);

    // The data folder holds private keys and customer data: the user's only.
    if (!QDir().mkpath(dataDir) || ::chmod(QFile::encodeName(dataDir).constData(), 0700) != 0)
        return fail(QStringLiteral("cannot create the data folder %1").arg(dataDir));
    // Prepared only after the data folder exists with mode 0700, since the certificates and keys
    // are kept there.
    QString certFile, keyFile;
    if (!Certificates::prepare(dataDir, certMode, &certFile, &keyFile, &error))
        return fail(error);
    if (!store.database.open(QDir(dataDir).filePath(QStringLiteral("store.sqlite")), &error))
        return fail(error);

    httplib::SSLServer httpsServer(QFile::encodeName(certFile).constData(),
                                   QFile::encodeName(keyFile).constData());
    httplib::Server httpServer;
    if (!httpsServer.is_valid())
        return fail(QStringLiteral("cannot serve with %1").arg(certFile));
    // One StoreServer installs its handlers on both servers; the flag tells each installation
    // whether it serves HTTPS.
    StoreServer server(store);
    server.install(httpsServer, true);
    server.install(httpServer, false);
    // Both servers bind before either listens, so the printed line carries the real port numbers
    // even when 0 was asked for.
    const int boundHttps = bind(httpsServer, httpsPort);
    const int boundHttp = bind(httpServer, httpPort);
    // Names the requested port of the server that failed, HTTPS first.
    if (boundHttps <= 0 || boundHttp <= 0)
        return fail(
            QStringLiteral("cannot listen on 127.0.0.1 port %1").arg(boundHttps <= 0 ? httpsPort : httpPort));
    // Kept after binding, so URLs built from the store context use the actual HTTPS port.
    store.httpsPort = quint16(boundHttps);
    store.httpPort = quint16(boundHttp);

    // The single line callers read to learn the ports. It is flushed at once because stdout to a
    // pipe is block-buffered.
    std::printf("folvane-store listening https=%d http=%d\n", boundHttps, boundHttp);
    std::fflush(stdout);

    if (testControl) {
        // A test that dies must not leave its store behind: stdin is the test's pipe.
        std::thread([] {
            char buffer[256];
            // read returns 0 at end of file and -1 on error; both end the loop. _Exit then ends
            // the process without running destructors or atexit handlers.
            while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
            }
            std::_Exit(0);
        }).detach();
    }
    // HTTP is served on its own thread while HTTPS blocks the main thread. When HTTPS listening
    // returns, the HTTP server is stopped and its thread joined before main exits.
    std::thread httpThread([&httpServer] { httpServer.listen_after_bind(); });
    httpsServer.listen_after_bind();
    httpServer.stop();
    httpThread.join();
    return 0;
}
