/*
 * Tells whether a window belongs to this process, passing its handle's value through the native
 * bridge.
 */
#include "platform/window/window_owner.h"

#include "platform/window/win32/native_window.h"

namespace platform::window {

bool IsWindowOfThisProcess(HWND hwnd) {
    return platform::native::WindowOfThisProcess(reinterpret_cast<platform::native::Window>(hwnd));
}

}  // namespace platform::window
