// A first or later instance of the application object without the client's services, for the
// single-instance tests. Started with the client's command line, it does what the client does on the
// local pipe: it hands the start list to a running instance and ends, or listens for later instances
// and prints what they send, one line each:
//   started                  (listening)
//   urls <url> <url> ...     (incomingUrl)
//   activate                 (activationRequested)

#include "app/folvaneapplication.h"
#include "app/folvanesettings.h"

#include <QTextStream>

namespace {

void printLine(const QString &line)
{
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    FolvaneApplication app(argc, argv);
    const UrlArray startList = FolvaneApplication::startUrls(app.arguments());
    if (app.handOffToRunningInstance(startList))
        return app.exec();
    const FolvaneSettings settings;
    FolvaneApplication::startDebugLogWhenConfigured(settings);

    QObject::connect(&app, &FolvaneApplication::incomingUrl, &app, [](const UrlArray &urls) {
        QStringList texts;
        for (const QUrl &url : urls)
            texts.append(QString::fromLatin1(url.toEncoded()));
        printLine(QStringLiteral("urls ") + texts.join(QLatin1Char(' ')));
    });
    QObject::connect(&app, &FolvaneApplication::activationRequested, &app,
                     [] { printLine(QStringLiteral("activate")); });
    printLine(QStringLiteral("started"));
    return app.exec();
}
