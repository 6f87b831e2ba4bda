#pragma once

#include "document/renderipc/renderwire.h"

// The job kinds of the test build of the rendering worker (folvane-render-worker-test).
namespace TestWorkerJobs {

enum Kind : quint32
{
    // Holds the worker until the client cancels the job.
    WaitForCancel = RenderWire::FirstTestKind,
    // Holds the worker for ever, cancelled or not, as an engine stuck in a page does.
    Hang,
    // Tries to create a file in the home folder (ProbeFileName).
    WriteInHome,
    // Tries to create a network socket.
    CreateSocket,
    // Tries to start a shell that creates a file in the home folder (ProbeFileName).
    StartProgram
};

constexpr const char *ProbeFileName = "folvane-sandbox-probe";

} // namespace TestWorkerJobs
