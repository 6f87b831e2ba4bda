// FolvaneApplication's constructor and run() for test executables that need the
// application object without the higher layers (main window, network manager, synchronised
// settings). Everything else of the class is the real code of app/.
//
// run() is the start-up of a first or later instance up to the point where the real one builds the
// window: it reads the start list, hands it to a running instance or listens for later ones, starts
// the debug log when configured, and then prints what later instances send, one line each:
//   urls <url> <url> ...     (incomingUrl)
//   activate                 (activationRequested)

#include "app/folvaneapplication.h"
#include "app/folvanesettings.h"

#include "folvaneconfig.h"

#include <QTextStream>

namespace {
void printLine(const QString &line)
{
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}
} // namespace

FolvaneApplication::FolvaneApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setOrganizationName(FolvaneSettings::organizationName());
    setApplicationName(FolvaneSettings::applicationName());
    setApplicationVersion(QStringLiteral(FOLVANE_VERSION));
    m_settings = new FolvaneSettings(this);
    setSettings(m_settings);
    m_releaseServices = [this] {
        setSettings(nullptr);
        delete m_settings;
        m_settings = nullptr;
    };
    m_settings->migrateFromPreviousVersion();
}

int FolvaneApplication::run()
{
    const UrlArray startList = startUrls(arguments());
    if (handOffToRunningInstance(startList))
        return exec();
    startDebugLogWhenConfigured();

    connect(this, &FolvaneApplication::incomingUrl, this, [](const UrlArray &urls) {
        QStringList texts;
        for (const QUrl &url : urls)
            texts.append(QString::fromLatin1(url.toEncoded()));
        printLine(QStringLiteral("urls ") + texts.join(QLatin1Char(' ')));
    });
    connect(this, &FolvaneApplication::activationRequested, this,
            [] { printLine(QStringLiteral("activate")); });
    printLine(QStringLiteral("started"));
    return exec();
}
