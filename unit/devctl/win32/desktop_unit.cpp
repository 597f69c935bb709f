// devctl.exe's reach into a unit on Wine: the system's own windows, input
// and screen. Run inside the unit's prefix by the Linux devctl, which reads
// the log itself and makes screenshots from the dump this prints.
#include <cstdio>
#include <filesystem>

#include "platform/kernel/unit.h"
#include "unit/devctl/cli.h"
#include "unit/devctl/click_sound.h"
#include "unit/devctl/unit_access.h"
#include "unit/devctl/win32/native_desktop.h"

namespace devctl {

namespace {

// The device root's folders and click sound; the programs that live at
// device paths are copied there by tools/wine-unit.sh.
int PrepareRoot() {
    const std::filesystem::path root = platform::UnitRoot();
    std::error_code error;
    for (const char* folder :
         {"NAND FLASH/Ex", "ResidentFlash", "Storage Card/Wendmap_Orlu/Bin", "Windows", "run"}) {
        std::filesystem::create_directories(root / folder, error);
        if (error) {
            return Fail("cannot make " + (root / folder).string() + ": " + error.message());
        }
    }
    const auto click = root / "Windows" / "effect.wav";
    if (!std::filesystem::exists(click, error) && !WriteClick(click)) {
        return Fail("cannot write the click sound");
    }
    return 0;
}

int ScreenDump() {
    std::vector<std::uint16_t> pixels;
    int width = 0;
    int height = 0;
    if (!platform::native::GrabScreen565(pixels, width, height)) {
        return Fail("cannot read the screen");
    }
    platform::native::BinaryStandardOutput();
    std::fwrite(pixels.data(), sizeof pixels[0], pixels.size(), stdout);
    return 0;
}

}  // namespace

// What only devctl.exe does: `screen-dump` (the screen as raw RGB565 rows on
// standard output) and `prepare-root`, both for the Linux side.
std::optional<int> RunUnitCommand(const std::string& command, const std::vector<std::string>&) {
    if (command == "screen-dump") {
        return ScreenDump();
    }
    if (command == "prepare-root") {
        return PrepareRoot();
    }
    return std::nullopt;
}

bool Connect() {
    return true;  // the prefix's window system is there whenever this runs
}

std::optional<std::vector<WindowRow>> ListWindows() {
    std::vector<WindowRow> rows;
    for (const auto& w : platform::native::TopLevelWindows()) {
        rows.push_back(WindowRow{static_cast<std::uint32_t>(w.hwnd), w.className, w.title,
                                 RECT{w.left, w.top, w.right, w.bottom}, w.visible, w.topmost,
                                 w.foreground, w.process, w.pid});
    }
    return rows;
}

bool InjectPointer(bool down, int x, int y) {
    return platform::native::SendPointer(down, x, y);
}

bool InjectKey(UINT virtualKey, bool down) {
    return platform::native::SendKey(virtualKey, down);
}

std::optional<Screen> GrabScreen() {
    Screen screen;
    if (!platform::native::GrabScreen565(screen.pixels, screen.width, screen.height)) {
        return std::nullopt;
    }
    return screen;
}

}  // namespace devctl
