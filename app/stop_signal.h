// Taking the player down from outside (devctl down, a terminal's Ctrl-C):
// the system's stop request becomes a close request posted to the main
// window, so the player leaves through its own exit sequence and the
// middleware link is closed properly. A request that comes before the window
// exists waits for it.
#pragma once

#include "platform/types.h"

// Starts watching for stop requests. Call before any other thread is started.
void WatchStopSignals();
// The window a stop request closes (WM_CLOSE, which the dialog answers like
// its cancel); null forgets it.
void SetStopTarget(HWND window);
