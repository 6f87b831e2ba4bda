#pragma once

#include "app/startup/clientservices.h"

class FolvaneApplication;

// The client's start: hands the command line to a running instance and ends, or builds the services
// from options and the main window over them and runs the event loop until the window is gone.
// Returns the exit code. *renderingsEnded is false when a page rendering is still inside the PDF
// engine: the caller then ends the process with std::_Exit() once the application object is gone.
int runClient(FolvaneApplication &app, ClientOptions options, bool *renderingsEnded);
