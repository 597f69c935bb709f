// A request from outside to stop the program (a terminal's Ctrl-C, the
// unit's "down"): on Linux SIGTERM and SIGINT, on Windows the console's
// control events. The program is told on a thread of its own, never by
// interrupting one of its threads.
#pragma once

namespace platform {

// Starts watching; `onStop` runs on the watcher's thread for each request.
// Call before any other thread is started.
void WatchStopRequests(void (*onStop)());

}  // namespace platform
