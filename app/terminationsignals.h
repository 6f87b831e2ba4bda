#pragma once

// SIGTERM and SIGINT close every top-level window from the event loop, as the Exit action does, so
// that a session logout or Ctrl+C in a terminal saves settings and cookies like a normal quit.
// Call once, after the application object exists.
void closeWindowsOnTerminationSignals();
