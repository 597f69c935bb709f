// Whether a window belongs to this process, for code shared by both window
// back ends (the framework binds its objects only to its own windows).
#pragma once

#include "platform/types.h"

namespace platform::window {

bool IsWindowOfThisProcess(HWND hwnd);

}  // namespace platform::window
