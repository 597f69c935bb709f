#include "platform/window/window_system.h"

#include "platform/kernel/win32/system_log_file.h"

namespace platform::window {

// The name shows in the system log; the system's own lists name the
// program's file.
void SetProcessName(std::string name) {
    platform::SetSystemLogProcessName(std::move(name));
}

// The system's window manager goes only with the system.
bool WindowSystemConnected() {
    return true;
}

}  // namespace platform::window
