// The bridge's hot keys (native_window.h), in standard types only.
#pragma once

#include <cstdint>

#include "platform/window/win32/native_window.h"

namespace platform::native {

// A hot key as the unit has it: with MOD_KEYUP (0x1000) among the modifiers
// it fires on the press with the modifiers but MOD_KEYUP in the low word of
// lParam, and again on the release with MOD_KEYUP.
bool RegisterKey(Window hwnd, int id, std::uint32_t modifiers, std::uint32_t virtualKey);
bool UnregisterKey(Window hwnd, int id);

// The lParam of a WM_HOTKEY from the system as the unit gives it.
std::intptr_t HotKeyLParam(Window hwnd, std::uintptr_t id, std::intptr_t lParam);

}  // namespace platform::native
