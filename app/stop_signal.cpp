#include "app/stop_signal.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/window/winuser.h"

namespace {

std::atomic<HWND> stopTarget{nullptr};

// How often a stop signal that came before the window looks for it again.
constexpr auto kTargetPoll = std::chrono::milliseconds(20);

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

}  // namespace

void SetStopTarget(HWND window) {
    stopTarget.store(window);
}

void WatchStopSignals() {
    const sigset_t signals = StopSignals();
    // Blocked everywhere, taken by the watcher alone: no thread is ever
    // interrupted by them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        for (;;) {
            int received = 0;
            if (sigwait(&signals, &received) != 0) {
                return;
            }
            HWND window = stopTarget.load();
            while (window == nullptr) {
                std::this_thread::sleep_for(kTargetPoll);
                window = stopTarget.load();
            }
            // From this thread the post goes through the window manager.
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }).detach();
}
