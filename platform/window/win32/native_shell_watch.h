// The bridge's shell hook notices (native_window.h), in standard types only.
#pragma once

#include <cstdint>

#include "platform/window/win32/native_window.h"

namespace platform::native {

// The "SHELLHOOK" notices to `hwnd`: the system's shell hook where it has
// one, otherwise windows seen created by a WinEvent hook, and seen gone by
// WinEvent, by a sweep or by the end of their process.
bool WatchWindows(Window hwnd, bool enable);

}  // namespace platform::native
