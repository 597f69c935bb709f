// Taking the player down from outside (devctl down, a terminal's Ctrl-C):
// SIGTERM and SIGINT become a close request posted to the main window, so
// the player leaves through its own exit sequence and the middleware link is
// closed properly. A signal that comes before the window exists waits for it.
#pragma once

#include "platform/types.h"

// Blocks SIGTERM and SIGINT in the process and starts the thread that waits
// for them. Call before any other thread is started.
void WatchStopSignals();
// The window a stop signal closes (WM_CLOSE, which the dialog answers like
// its cancel); null forgets it.
void SetStopTarget(HWND window);
