// folvane-viewer: shows the document viewer for one document URL in a plain window, without the
// browser, over the client's own services (the start-up's ClientServices: network manager, cookie
// jar, settings, page store, rendering threads), pointed at FOLVANE_STORE_URL and FOLVANE_CA_FILE.
//
//     folvane-viewer DOCUMENT_URL [--page N] [--pages-count N] [--session-minutes M]
//                    [--print-allowed] [--copy-allowed] [--screenshot FILE] [--timeout SECONDS]
//                    [--render-time-limit SECONDS]
//
// With --screenshot the window is saved to FILE once the page is shown at full resolution and the
// program exits 0; when the page fails (or nothing is shown within the timeout) it prints the reason
// and exits 1. Without it, a failed page is reported on standard error and the window stays; the
// program quits when the window is closed or on SIGTERM / SIGINT.
#include "app/applicationidentity.h"
#include "app/terminationsignals.h"
#include "client/clientservices.h"
#include "client/clientstartup.h"
#include "document/service/pagefetchahead.h"
#include "network/networkaccessmanagerex.h"
#include "operations/orderdesk.h"
#include "viewer/documentwidget.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

int run(int argc, char *argv[])
{
    prepareClientEnvironment();
    QApplication app(argc, argv);
    ApplicationIdentity::apply();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows a document of the store in the document viewer."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("DOCUMENT_URL"), QStringLiteral("URL of the document"));
    const QCommandLineOption pageOption(QStringLiteral("page"), QStringLiteral("First page shown."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption countOption(
        QStringLiteral("pages-count"),
        QStringLiteral("Page count of the document object (default: unknown)."), QStringLiteral("N"),
        QStringLiteral("-1"));
    const QCommandLineOption sessionOption(QStringLiteral("session-minutes"),
                                           QStringLiteral("Period of the session check in minutes."),
                                           QStringLiteral("M"), QStringLiteral("0"));
    const QCommandLineOption printOption(QStringLiteral("print-allowed"), QStringLiteral("Enable printing."));
    const QCommandLineOption copyOption(QStringLiteral("copy-allowed"), QStringLiteral("Enable copying."));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Save the window to FILE once the page is shown, then exit."), QStringLiteral("FILE"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"),
                                           QStringLiteral("Give up a screenshot after so many seconds."),
                                           QStringLiteral("SECONDS"), QStringLiteral("60"));
    const QCommandLineOption timeLimitOption(
        QStringLiteral("render-time-limit"),
        QStringLiteral("Give up a page rendering after so many seconds (default: the client's)."),
        QStringLiteral("SECONDS"));
    parser.addOptions({pageOption, countOption, sessionOption, printOption, copyOption, screenshotOption,
                       timeoutOption, timeLimitOption});
    parser.process(app);

    QTextStream err(stderr);
    const QStringList positional = parser.positionalArguments();
    const QUrl url = positional.isEmpty() ? QUrl() : QUrl::fromUserInput(positional.first());
    if (positional.size() != 1 || !url.isValid() || url.isRelative()) {
        err << "folvane-viewer: give exactly one absolute document URL (see --help)\n";
        return 2;
    }

    ClientOptions options = ClientOptions::fromEnvironment();
    if (parser.isSet(timeLimitOption))
        options.renderTimeLimitMs = int(parser.value(timeLimitOption).toDouble() * 1000);
    // Gone before the application object: the manager owns a web page for its user agent.
    ClientServices services(std::move(options));
    const int firstPage = parser.value(pageOption).toInt();
    // The first page's PDF is on its way (connection, TLS, download) while the window is built; the
    // viewer's own request for it waits for this download or finds the PDF in the page store. The
    // request starts from the event loop, hence the one pass.
    fetchPageAhead(services.network(), services.pages(), url, firstPage);
    QCoreApplication::processEvents();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Folvane viewer - %1").arg(url.toString()));
    services.desk()->setParentWidget(&window);
    // A first page beyond an unknown page count would be clamped to page 1 before the page sizes
    // arrive; the sizes replace this provisional count.
    int pagesCount = parser.value(countOption).toInt();
    if (pagesCount < 1 && firstPage > 1)
        pagesCount = firstPage;
    DocumentParameters parameters;
    parameters.url = url;
    parameters.firstPage = firstPage;
    // The page asked for (or the first), never the one last read: the page fetched ahead above.
    parameters.firstPageGiven = true;
    parameters.pagesCount = pagesCount;
    parameters.printAllowed = parser.isSet(printOption);
    parameters.copyAllowed = parser.isSet(copyOption);
    parameters.sessionPeriodMinutes = parser.value(sessionOption).toDouble();
    auto *widget = new DocumentWidget(parameters, services.viewerServices(), &window);
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    window.setCentralWidget(widget);
    window.resize(1000, 760);
    window.show();
    closeWindowsOnTerminationSignals();

    if (!parser.isSet(screenshotOption)) {
        QObject::connect(widget, &DocumentWidget::pageDisplayed, &app,
                         [](int page) { QTextStream(stdout) << "page " << page << " shown" << Qt::endl; });
        QObject::connect(widget, &DocumentWidget::pageDisplayFailed, &app,
                         [&err](int page, const QString &message) {
                             err << "folvane-viewer: page " << page
                                 << " failed: " << QString(message).replace('\n', ' ') << Qt::endl;
                         });
        const int code = app.exec();
        delete widget;
        services.shutDownRendering();
        return code;
    }

    const QString file = parser.value(screenshotOption);
    int result = 1;
    QObject::connect(widget, &DocumentWidget::pageDisplayed, &app, [&](int page) {
        // Let the view paint the new picture before grabbing it.
        QTimer::singleShot(100, &app, [&, page] {
            if (window.grab().save(file)) {
                QTextStream(stdout) << "page " << page << " saved to " << file << "\n";
                result = 0;
            } else {
                err << "folvane-viewer: cannot write " << file << "\n";
            }
            app.quit();
        });
    });
    QObject::connect(widget, &DocumentWidget::pageDisplayFailed, &app, [&](int page, const QString &message) {
        err << "folvane-viewer: page " << page << " failed: " << QString(message).replace('\n', ' ') << "\n";
        err.flush();
        app.quit();
    });
    QTimer::singleShot(parser.value(timeoutOption).toInt() * 1000, &app, [&] {
        err << "folvane-viewer: no page shown in time\n";
        err.flush();
        app.quit();
    });
    app.exec();
    delete widget;
    services.shutDownRendering();
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    return run(argc, argv);
}
