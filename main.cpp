#include "app/folvaneapplication.h"
#include "app/startup/clientstartup.h"
#include "app/terminationsignals.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    int code = 0;
    bool renderingsEnded = true;
    {
        FolvaneApplication app(argc, argv);
        closeWindowsOnTerminationSignals();
        code = runClient(app, ClientOptions::fromEnvironment(), &renderingsEnded);
    }
    if (!renderingsEnded) {
        // A rendering thread is still inside the PDF engine: the static destructors would pull the
        // engine's state away under it. Everything of our own has been saved and closed above.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
