#include "app/commandline.h"
#include "app/folvaneapplication.h"
#include "app/terminationsignals.h"
#include "client/clientstartup.h"

int main(int argc, char **argv)
{
    // Help, version and mistakes end here, before a display or a running instance is touched.
    const CommandLine commandLine = CommandLine::parse(argc, argv);
    commandLine.printMessages();
    if (commandLine.action() != CommandLine::Action::Run)
        return commandLine.exitCode();

    prepareClientEnvironment();
    FolvaneApplication app(argc, argv);
    closeWindowsOnTerminationSignals();
    // Quitting never waits for a page rendering: the start-up kills the rendering workers (they die
    // with the client anyway).
    return runClient(app, ClientOptions::fromEnvironment());
}
