// This process and the unit's window system, for the unit's own programs.
#pragma once

#include <string>

namespace platform::window {

// The name under which this process appears in the unit's lists and log;
// before the first window-system call.
void SetProcessName(std::string name);
// False once the window system can no longer be reached.
bool WindowSystemConnected();

}  // namespace platform::window
