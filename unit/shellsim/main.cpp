// shellsim: the device shell of the emulated unit (window "Vornhalle").
#include <cstdio>

#include "platform/kernel/unit.h"
#include "platform/window/winuser.h"
#include "unit/shellsim/device_shell.h"

int main(int argc, char** argv) {
    platform::ConsumeRootOption(argc, argv);
    SpawnPlayerLauncher launcher(PlayerBesideThisProgram());
    DeviceShell shell(launcher);
    shell.QuitWhenDestroyed();
    // Without a window system the reason goes to stderr and the exit status is 1.
    if (!shell.Create()) {
        (void)std::fputs("shellsim: no window server for this unit\n", stderr);
        return 1;
    }
    MSG msg;
    // Runs until GetMessageW returns zero on the quit message, which QuitWhenDestroyed lets the
    // home window's destruction bring about.
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        DispatchMessageW(&msg);
    }
    return 0;
}
