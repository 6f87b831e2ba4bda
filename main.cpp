#include "app/folvaneapplication.h"
#include "app/startup/clientstartup.h"
#include "app/terminationsignals.h"

int main(int argc, char **argv)
{
    FolvaneApplication app(argc, argv);
    closeWindowsOnTerminationSignals();
    // Quitting never waits for a page rendering: the start-up kills the rendering workers (they die
    // with the client anyway).
    return runClient(app, ClientOptions::fromEnvironment());
}
