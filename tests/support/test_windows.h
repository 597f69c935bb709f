// Windows for window-system tests: each records what reaches it and may
// answer through a function set per window.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "platform/window/winuser.h"

namespace testsupport {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Everything every test window of this process received, in order.
std::vector<Seen>& SeenMessages();
std::vector<Seen> SeenOf(UINT message);
// Forgets what was seen and every answer (handles are reused by the next
// test's server).
void ResetTestWindows();
// An answer for one window; messages without one get DefWindowProc.
void Answer(HWND hwnd, std::function<LRESULT(UINT, WPARAM, LPARAM)> answer);

HWND MakeTestWindow(const char16_t* title, RECT rect, bool visible, DWORD exStyle = 0);

}  // namespace testsupport
