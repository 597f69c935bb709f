// devctl: command-line control of an emulated unit, for people and tests.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/text.h"
#include "platform/kernel/unit.h"
#include "platform/storage/registry_tools.h"
#include "platform/window/winuser.h"
#include "unit/devctl/cli.h"
#include "unit/devctl/unit_access.h"

namespace {

using devctl::Fail;
using devctl::ParseNumber;
using devctl::UsageError;

// Resolves a TARGET argument. It may be broadcast, a window found by title or by class through
// FindWindowW, or a handle number from 1 through 0xFFFFFFFF. Both bad text and a window that is
// not found give false.
bool ParseTarget(const std::string& text, HWND& hwnd) {
    if (text == "broadcast") {
        hwnd = HWND_BROADCAST;
        return true;
    }
    // rfind at position 0 checks only the start, making this a prefix test; the name after the
    // six-character prefix is converted to UTF-16.
    if (text.rfind("title:", 0) == 0) {
        hwnd = FindWindowW(nullptr, platform::FromUtf8(text.substr(6)).c_str());
    } else if (text.rfind("class:", 0) == 0) {
        hwnd = FindWindowW(platform::FromUtf8(text.substr(6)).c_str(), nullptr);
    } else {
        long long value = 0;
        if (!ParseNumber(text, value) || value <= 0 || value > 0xFFFFFFFFLL) {
            return false;
        }
        hwnd = HwndFromValue(static_cast<std::uint32_t>(value));
    }
    return hwnd != nullptr;
}

// Text that parses as a number is the message number itself and must lie in 0 through 0xFFFF; it
// is never tried as a name. Anything else is registered, and 0 from RegisterWindowMessageW means
// failure.
bool ParseMessage(const std::string& text, UINT& message) {
    long long value = 0;
    if (ParseNumber(text, value)) {
        if (value < 0 || value > 0xFFFF) {
            return false;
        }
        message = static_cast<UINT>(value);
        return true;
    }
    message = RegisterWindowMessageW(platform::FromUtf8(text).c_str());
    return message != 0;
}

// A name stands for its registered message number, the way an atom stands
// for a string: `MIDSIM_HANG TDMB_PlayService 5000` names the request.
bool ParseParameter(const std::string& text, long long& value) {
    if (ParseNumber(text, value)) {
        return true;
    }
    // Only text starting like an identifier is registered, so a typo such as 12x fails instead of
    // creating a new registered message.
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) {
        return false;
    }
    value = RegisterWindowMessageW(platform::FromUtf8(text).c_str());
    return value != 0;
}

// Prints one row per window under a fixed header; the rectangle shows as left,top widthxheight,
// for example 0,0 240x320.
int Windows() {
    const auto list = devctl::ListWindows();
    if (!list) {
        return Fail("the unit did not answer");
    }
    std::printf("%-10s %-16s %-20s %-22s %-7s %-7s %-10s %s\n", "handle", "class", "title",
                "rectangle", "visible", "topmost", "foreground", "process");
    for (const auto& w : *list) {
        char rect[64];
        std::snprintf(rect, sizeof rect, "%d,%d %dx%d", w.rect.left, w.rect.top,
                      w.rect.right - w.rect.left, w.rect.bottom - w.rect.top);
        std::printf("0x%08x %-16s %-20s %-22s %-7s %-7s %-10s %s[%u]\n", w.hwnd,
                    platform::ToUtf8(w.className).c_str(),
                    ("\"" + platform::ToUtf8(w.title) + "\"").c_str(), rect,
                    w.visible ? "yes" : "no", w.topmost ? "yes" : "no", w.foreground ? "yes" : "no",
                    w.process.c_str(), w.pid);
    }
    return 0;
}

// tap injects a down and then an up at the same point, press only the down and release only the
// up. If the down fails, the up is not tried.
int Touch(const std::string& how, const std::vector<std::string>& args) {
    long long x = 0;
    long long y = 0;
    if (args.size() != 2 || !ParseNumber(args[0], x) || !ParseNumber(args[1], y)) {
        return UsageError(how + " needs X and Y");
    }
    auto inject = [&](bool down) {
        return devctl::InjectPointer(down, static_cast<int>(x), static_cast<int>(y));
    };
    if ((how != "release" && !inject(true)) || (how != "press" && !inject(false))) {
        return Fail("the unit did not answer");
    }
    return 0;
}

// Case-insensitive equality of whole strings, so escape and Escape match ESCAPE but ESC does not.
bool SameLetters(const char* a, const std::string& b) {
    if (std::strlen(a) != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

int Key(const std::vector<std::string>& args) {
    struct Name {
        const char* name;
        UINT key;
    };
    // ENTER is a second name for RETURN.
    static const Name kKeys[] = {{"ESCAPE", VK_ESCAPE}, {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN},
                                 {"UP", VK_UP},         {"DOWN", VK_DOWN},     {"LEFT", VK_LEFT},
                                 {"RIGHT", VK_RIGHT},   {"F7", VK_F7}};
    if (args.empty() || args.size() > 2) {
        return UsageError("key needs a NAME");
    }
    UINT key = 0;
    for (const Name& n : kKeys) {
        if (SameLetters(n.name, args[0])) {
            key = n.key;
        }
    }
    // 0 marks that no name matched; none of the table's virtual keys is 0.
    if (key == 0) {
        return UsageError("unknown key " + args[0]);
    }
    // Without down or up the key is pressed and then released.
    const std::string how = args.size() == 2 ? args[1] : "both";
    if (how != "down" && how != "up" && how != "both") {
        return UsageError("key takes down or up");
    }
    if ((how != "up" && !devctl::InjectKey(key, true)) ||
        (how != "down" && !devctl::InjectKey(key, false))) {
        return Fail("the unit did not answer");
    }
    return 0;
}

// send waits for the window's result and prints it; post only reports whether the message could be
// queued. W and L default to 0.
int PostOrSend(bool send, const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 4) {
        return UsageError(std::string(send ? "send" : "post") + " needs TARGET MESSAGE [W [L]]");
    }
    HWND target = nullptr;
    // A target naming no window fails with status 1, while a bad message gives the usage error's
    // 2.
    if (!ParseTarget(args[0], target)) {
        return Fail("no window " + args[0]);
    }
    UINT message = 0;
    if (!ParseMessage(args[1], message)) {
        return UsageError("bad message " + args[1]);
    }
    long long w = 0;
    long long l = 0;
    if ((args.size() > 2 && !ParseParameter(args[2], w)) ||
        (args.size() > 3 && !ParseParameter(args[3], l))) {
        return UsageError("W and L are numbers or names");
    }
    if (send) {
        const LRESULT result =
            SendMessageW(target, message, static_cast<WPARAM>(w), static_cast<LPARAM>(l));
        std::printf("%lld\n", static_cast<long long>(result));
        return 0;
    }
    if (!PostMessageW(target, message, static_cast<WPARAM>(w), static_cast<LPARAM>(l))) {
        return Fail("the message could not be posted");
    }
    return 0;
}

// Round trips of WM_NULL to a window, each waited for, timed by the host's
// clock: what one request across processes costs on this kind of unit.
int Ping(const std::vector<std::string>& args) {
    constexpr long long kDefaultRounds = 100;
    constexpr long long kMaxRounds = 100000;
    constexpr UINT kTimeoutMs = 5000;
    long long rounds = kDefaultRounds;
    HWND target = nullptr;
    // ROUNDS must be 1 through 100000, so the sorted list below is never empty.
    if (args.empty() || args.size() > 2 ||
        (args.size() == 2 &&
         (!ParseNumber(args[1], rounds) || rounds < 1 || rounds > kMaxRounds))) {
        return UsageError("ping needs TARGET [ROUNDS]");
    }
    if (!ParseTarget(args[0], target)) {
        return Fail("no window " + args[0]);
    }
    std::vector<double> micros;
    for (long long i = 0; i < rounds; ++i) {
        std::uintptr_t result = 0;
        const auto start = std::chrono::steady_clock::now();
        // Any send that fails or takes longer than 5000 ms ends the command with status 1 and
        // prints no timings.
        if (SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_NORMAL, kTimeoutMs, &result) == 0) {
            return Fail("no answer from " + args[0]);
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    // After sorting, the median is the element at size/2: for 100 rounds that is index 50, the
    // upper of the two middle values.
    std::sort(micros.begin(), micros.end());
    std::printf("%lld round trips: min %.1f us, median %.1f us, max %.1f us\n", rounds,
                micros.front(), micros[micros.size() / 2], micros.back());
    return 0;
}

int CopyData(const std::vector<std::string>& args) {
    long long code = 0;
    HWND target = nullptr;
    if (args.size() != 2 || !ParseNumber(args[1], code)) {
        return UsageError("copydata needs TARGET CODE");
    }
    if (!ParseTarget(args[0], target)) {
        return Fail("no window " + args[0]);
    }
    // dwData carries CODE truncated to a DWORD; cbData 0 and a null lpData send no payload.
    COPYDATASTRUCT copy{static_cast<DWORD>(code), 0, nullptr};
    const LRESULT result = SendMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    std::printf("%lld\n", static_cast<long long>(result));
    return 0;
}

// Several points come from one composed frame, so that what they show
// together is one moment of the screen.
int Pixel(const std::vector<std::string>& args) {
    std::vector<std::pair<long long, long long>> points;
    // Only complete pairs are parsed, so a trailing lone number is caught by the size check after
    // the loop.
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        long long x = 0;
        long long y = 0;
        if (!ParseNumber(args[i], x) || !ParseNumber(args[i + 1], y)) {
            return UsageError("pixel needs X and Y");
        }
        points.emplace_back(x, y);
    }
    if (points.empty() || args.size() % 2 != 0) {
        return UsageError("pixel needs X and Y");
    }
    const auto frame = devctl::GrabScreen();
    if (!frame) {
        return Fail("the unit did not answer");
    }
    std::string line;
    for (const auto& [x, y] : points) {
        // One point outside the frame fails the whole command, even after earlier points were
        // converted.
        if (x < 0 || y < 0 || x >= frame->width || y >= frame->height) {
            return Fail("outside the screen");
        }
        // Pixels are RGB565 words stored row after row, width per row. For example, p = 0xF800
        // gives r5 = 31, r = 248 | 7 = 255 and g = b = 0. It is printed as 0x0000FF because blue
        // goes in the high byte.
        const std::uint16_t p = frame->pixels[y * frame->width + x];
        // Widen 5/6/5 bits to 8 by repeating the top bits.
        const unsigned r5 = p >> 11;
        const unsigned g6 = (p >> 5) & 0x3F;
        const unsigned b5 = p & 0x1F;
        const unsigned r = (r5 << 3) | (r5 >> 2);
        const unsigned g = (g6 << 2) | (g6 >> 4);
        const unsigned b = (b5 << 3) | (b5 >> 2);
        char text[16];
        std::snprintf(text, sizeof text, "%s0x%06X", line.empty() ? "" : " ",
                      (b << 16) | (g << 8) | r);
        line += text;
    }
    std::printf("%s\n", line.c_str());
    return 0;
}

// args[0] is get, set or delete, args[1] the key path and args[2] the value name; only set takes a
// fourth argument.
int Registry(const std::vector<std::string>& args) {
    if (args.size() < 3) {
        return UsageError("reg needs get|set|delete KEY NAME [DWORD]");
    }
    platform::RegistryKeyPath key;
    if (!platform::ParseRegistryKeyPath(platform::FromUtf8(args[1]), key)) {
        return UsageError("unknown registry root in " + args[1]);
    }
    const std::u16string name = platform::FromUtf8(args[2]);
    if (args[0] == "get" && args.size() == 3) {
        DWORD type = 0;
        std::vector<BYTE> data;
        if (const LONG error = platform::RegistryGetValue(key, name, type, data); error != 0) {
            return Fail("no value " + args[2] + " (error " + std::to_string(error) + ")");
        }
        std::printf("%s\n", platform::DescribeRegistryValue(type, data).c_str());
        return 0;
    }
    if (args[0] == "set" && args.size() == 4) {
        long long value = 0;
        // Accepts INT32_MIN through 0xFFFFFFFF, so a negative number is stored as its 32-bit two's
        // complement: -1 becomes 0xFFFFFFFF.
        if (!ParseNumber(args[3], value) || value < INT32_MIN || value > 0xFFFFFFFFLL) {
            return UsageError("DWORD must be a 32-bit number");
        }
        if (const LONG error = platform::RegistrySetDword(key, name, static_cast<DWORD>(value));
            error != 0) {
            return Fail("cannot set the value (error " + std::to_string(error) + ")");
        }
        return 0;
    }
    if (args[0] == "delete" && args.size() == 3) {
        if (const LONG error = platform::RegistryDeleteValue(key, name); error != 0) {
            return Fail("cannot delete the value (error " + std::to_string(error) + ")");
        }
        return 0;
    }
    return UsageError("reg needs get|set|delete KEY NAME [DWORD]");
}

}  // namespace

int main(int argc, char** argv) {
    // --root DIR is dealt with before anything else; false means --root came without a folder.
    if (!platform::ConsumeRootOption(argc, argv)) {
        return UsageError("--root needs a folder");
    }
    // With no command the usage goes to stderr with exit status 2; --help or -h prints it to
    // stdout with status 0.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(devctl::kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    // The unit module tries the command first; nullopt means it is not one of its commands and
    // falls through to the ones below.
    if (const auto handled = devctl::RunUnitCommand(command, args)) {
        return *handled;
    }
    // reg runs without connecting to the unit.
    if (command == "reg") {
        return Registry(args);
    }
    // Connect prints its own reason on failure, so only the status is returned here.
    if (!devctl::Connect()) {
        return 1;
    }
    if (command == "windows") {
        return Windows();
    }
    if (command == "tap" || command == "press" || command == "release") {
        return Touch(command, args);
    }
    if (command == "key") {
        return Key(args);
    }
    if (command == "post" || command == "send") {
        return PostOrSend(command == "send", args);
    }
    if (command == "copydata") {
        return CopyData(args);
    }
    if (command == "ping") {
        return Ping(args);
    }
    if (command == "pixel") {
        return Pixel(args);
    }
    return UsageError("unknown command " + command);
}
