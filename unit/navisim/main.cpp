// navisim: the navigation application of the emulated unit (window "Orlu"),
// installed at \Storage Card\Wendmap_Orlu\Bin\Orlu_CAV.exe.
#include <csignal>
#include <cstdio>

#include "platform/kernel/unit.h"
#include "unit/navisim/navi_app.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void OnStop(int) {
    stopRequested = 1;
}

}  // namespace

int main(int argc, char** argv) {
    platform::ConsumeRootOption(argc, argv);
    // Taking the unit down ends the application the way its close button
    // does, so the player still hears code 1005.
    (void)std::signal(SIGTERM, OnStop);
    (void)std::signal(SIGINT, OnStop);
    NaviApp app;
    app.QuitWhenDestroyed();
    app.SetStopFlag(&stopRequested);
    if (!app.Create()) {
        (void)std::fputs("navisim: no window server for this unit\n", stderr);
        return 1;
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        DispatchMessageW(&msg);
    }
    return 0;
}
