// The Win32 desktop as devctl needs it, in neutral types: the bridge
// between devctl's side (our platform's declarations) and <windows.h>.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::native {

struct DesktopWindow {
    std::uintptr_t hwnd = 0;
    std::u16string className;
    std::u16string title;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool visible = false;
    bool topmost = false;
    bool foreground = false;
    std::string process;  // the program's file name without ".exe"
    std::uint32_t pid = 0;
};

// Every top-level window of the desktop, topmost first, but for the
// system's own (input method windows) and this process's.
std::vector<DesktopWindow> TopLevelWindows();
// A touch: the pointer moved to x, y with the left button going down or up.
bool SendPointer(bool down, int x, int y);
bool SendKey(std::uint32_t virtualKey, bool down);
// The whole screen in RGB565, rows of `width` pixels.
bool GrabScreen565(std::vector<std::uint16_t>& pixels, int& width, int& height);
// Standard output in binary mode, for a dump.
void BinaryStandardOutput();

}  // namespace platform::native
