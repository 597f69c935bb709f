#include "app/stop_signal.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/kernel/stop_request.h"
#include "platform/window/winuser.h"

namespace {

std::atomic<HWND> stopTarget{nullptr};

// How often a stop request that came before the window looks for it again.
constexpr auto kTargetPoll = std::chrono::milliseconds(20);

void CloseStopTarget() {
    HWND window = stopTarget.load();
    while (window == nullptr) {
        std::this_thread::sleep_for(kTargetPoll);
        window = stopTarget.load();
    }
    // From the watcher's thread the post goes through the window manager.
    PostMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace

void SetStopTarget(HWND window) {
    stopTarget.store(window);
}

void WatchStopSignals() {
    platform::WatchStopRequests(CloseStopTarget);
}
