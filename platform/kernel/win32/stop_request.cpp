#include "platform/kernel/stop_request.h"

#include <windows.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<void (*)()> stopHandler{nullptr};

// The system runs console handlers on a thread of their own.
BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (auto* handler = stopHandler.load()) {
                handler();
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

void WatchStopRequests(void (*onStop)()) {
    stopHandler.store(onStop);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

}  // namespace platform
