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
    StartProgram,
    // Results that lie, as a worker the page took over may send: a picture larger than its buffer,
    LieBufferTooSmall,
    // a picture in a buffer the client was never given,
    LieUnknownBuffer,
    // a new buffer that is not sealed (the worker could shrink it under the client's mapping),
    LieUnsealedBuffer,
    // a status no job has,
    LieStatus,
    // a scale that is not a number,
    LieScale,
    // and a buffer given up that the client never had.
    LieDroppedBuffer
};

constexpr const char *ProbeFileName = "folvane-sandbox-probe";

} // namespace TestWorkerJobs
