#include "platform/kernel/stop_request.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace platform {

void WatchStopRequests(void (*onStop)()) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocked everywhere, taken by the watcher alone: no thread is ever
    // interrupted by them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, onStop] {
        for (;;) {
            int received = 0;
            if (sigwait(&signals, &received) != 0) {
                return;
            }
            onStop();
        }
    }).detach();
}

}  // namespace platform
