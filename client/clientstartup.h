#pragma once

#include "client/clientservices.h"

class FolvaneApplication;

// The client's start: hands the command line to a running instance and ends, or builds the services
// from options and the main window over them and runs the event loop until the window is gone.
// Returns the exit code.
int runClient(FolvaneApplication &app, ClientOptions options);

// Before the application object, in every program that shows the client's windows: they draw with
// the raster engine and never use OpenGL, so the platform is told not to load its OpenGL stack,
// which on X11 takes about a tenth of a second of the start. A user's own choice in the environment
// stays.
void prepareClientEnvironment();
