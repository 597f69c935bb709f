/*
 * Answers whether a window is this process's own by asking the shared Client.
 */
#include "platform/window/window_owner.h"

#include "platform/window/client.h"

namespace platform::window {

bool IsWindowOfThisProcess(HWND hwnd) {
    return Client::Get().IsLocal(hwnd);
}

}  // namespace platform::window
