// What devctl needs from a kind of unit: its windows, the screen, touches
// and keys, and the commands that kind alone has. The emulated unit answers
// through its window server (server_unit.cpp); the unit on Wine through the
// system's own window manager (win32/desktop_unit.cpp), devctl.exe run
// inside the unit's Wine prefix.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace devctl {

struct WindowRow {
    std::uint32_t hwnd = 0;
    std::u16string className;
    std::u16string title;
    RECT rect{};
    bool visible = false;
    bool topmost = false;
    bool foreground = false;
    std::string process;
    std::uint32_t pid = 0;
};

// The composed screen, RGB565 rows of `width` pixels.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> pixels;
};

// Commands that only one kind of unit has, or that it handles its own way
// (bringing it up and down, the log, sound, the trace); run before the
// shared ones. Nothing when `command` is not one of them.
std::optional<int> RunUnitCommand(const std::string& command, const std::vector<std::string>& args);
// Reaches the running unit, or says why not and returns false.
bool Connect();
// Top-level windows, topmost first.
std::optional<std::vector<WindowRow>> ListWindows();
bool InjectPointer(bool down, int x, int y);
bool InjectKey(UINT virtualKey, bool down);
std::optional<Screen> GrabScreen();

}  // namespace devctl
