#include "app/commandline.h"
#include "app/folvaneapplication.h"
#include "app/terminationsignals.h"
#include "client/clientstartup.h"
#include "network/storeaddress.h"

#include <cstdio>

int main(int argc, char **argv)
{
    // Help, version and mistakes end here, before a display or a running instance is touched.
    const CommandLine commandLine = CommandLine::parse(argc, argv);
    commandLine.printMessages();
    if (commandLine.action() != CommandLine::Action::Run)
        return commandLine.exitCode();

    // A store that is not https would refuse every page, order and check later: said here, before a
    // window opens, with the exit status of a mistake on the command line.
    ClientOptions options = ClientOptions::fromEnvironment();
    const QUrl store = options.storeUrl.isEmpty() ? storeBaseUrl() : options.storeUrl;
    if (store.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || store.host().isEmpty()) {
        std::fprintf(stderr,
                     "folvane: the store address %s is not an https address; the client talks to its store "
                     "over https only (set FOLVANE_STORE_URL, or the build's FOLVANE_STORE_BASE_URL, to an "
                     "https address)\n",
                     store.toString().toLocal8Bit().constData());
        return 2;
    }

    prepareClientEnvironment();
    FolvaneApplication app(argc, argv);
    closeWindowsOnTerminationSignals();
    // Quitting never waits for a page rendering: the start-up kills the rendering workers (they die
    // with the client anyway).
    return runClient(app, std::move(options));
}
