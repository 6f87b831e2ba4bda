#include "app/folvaneapplication.h"
#include "app/terminationsignals.h"
#include "document/service/renderpool.h"

int main(int argc, char **argv)
{
    FolvaneApplication app(argc, argv);
    closeWindowsOnTerminationSignals();
    const int code = app.run();
    // Quitting never waits for a page rendering: the workers are killed (they die with the client
    // anyway).
    RenderPool::shutdownShared();
    return code;
}
