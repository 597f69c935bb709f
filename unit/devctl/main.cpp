// devctl: command-line control of an emulated unit, for people and tests.
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/graphics/png_file.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/text.h"
#include "platform/kernel/unit.h"
#include "platform/storage/registry_tools.h"
#include "platform/window/client.h"
#include "platform/window/winuser.h"
#include "unit/devctl/audio_command.h"
#include "unit/devctl/trace_command.h"
#include "unit/devctl/unit_control.h"

namespace {

using platform::window::Client;
namespace protocol = platform::protocol;

const char kUsage[] = R"(usage: devctl [--root DIR] COMMAND ...

Controls the emulated unit whose device root is DIR (default: $UNIT_ROOT,
else the per-user default root).

  up [--headless] [--foreground]   prepare the root and start the unit: the window
                                   server, then each program of the unit that exists
  down                             stop every program of the unit: the player
                                   first, closed through its own exit sequence,
                                   then the others, last started first
  status                           clients, windows, sounds played, frames composed,
                                   audio streams, output underruns, master volume
  windows                          every window: handle, class, title, rectangle,
                                   visible, topmost, foreground, process
  tap X Y | press X Y | release X Y
                                   touch the screen at X, Y
  key NAME [down|up]               ESCAPE RETURN UP DOWN F7 (the player's keys;
                                   LEFT RIGHT are sent too); without down/up a
                                   press and a release
  post TARGET MESSAGE [W [L]]      post a message
  send TARGET MESSAGE [W [L]]      send a message and print the result
  copydata TARGET CODE             send WM_COPYDATA with dwData CODE and no data
                                   TARGET: title:NAME | class:NAME | HANDLE | broadcast
                                   MESSAGE: a registered message name or a number
                                   W, L: numbers, or a name for its registered number
  screenshot FILE.png              save the composed screen
  pixel X Y [X Y ...]              print composed pixels of one frame as 0xBBGGRR
  audio level                      RMS of the last 200 ms of sound output in dBFS
                                   ("-inf" for silence)
  audio mark                       print a mark for --from: the sound output so far
  audio record FILE.wav --seconds S [--from MARK]
                                   record the next S seconds of sound output, or
                                   S seconds from MARK (at most 4 s back)
  log [--follow] [--wait REGEX [--timeout S]] [--new | --after MARK]
                                   print the system log; --wait ends with status 0
                                   once an entry matches REGEX, 1 after S seconds
                                   (default 10); --new leaves out the entries
                                   logged before the call, --after those up to MARK
  log --mark                       print a mark for --after: where the log is now
  reg get|set|delete KEY NAME [DWORD]
                                   registry values, KEY like HKCU\Software\Shell
  trace [--follow] [--since TICK] [--to TICK] [--process NAME] [--message NAME]
                                   the messages between the unit's processes, one
                                   line each (NAME: a pattern like 'TDMB_*')
  trace --json FILE | --svg FILE   the same as trace-event JSON (Perfetto,
                                   chrome://tracing) or an SVG sequence diagram
  trace --on | --off               start or stop recording (on when the unit starts)
)";

int Fail(const std::string& message) {
    std::fprintf(stderr, "devctl: %s\n", message.c_str());
    return 1;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "devctl: %s\n%s", message.c_str(), kUsage);
    return 2;
}

bool ParseNumber(const std::string& text, long long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0';
}

bool Connect() {
    if (Client::Get().Connected()) {
        return true;
    }
    // The window server answers only its own user: say so rather than
    // "no unit" when the root is someone else's.
    const std::filesystem::path run = platform::UnitRoot() / "run";
    struct stat folder {};
    const bool found = stat(run.c_str(), &folder) == 0;
    if (!found && errno == EACCES) {
        std::fprintf(stderr, "devctl: %s is not yours to look into\n", run.c_str());
    } else if (found && folder.st_uid != getuid()) {
        const passwd* owner = getpwuid(folder.st_uid);
        std::fprintf(stderr,
                     "devctl: the unit at %s belongs to %s; devctl reaches only its own "
                     "user's units\n",
                     platform::UnitRoot().c_str(),
                     owner != nullptr ? owner->pw_name : std::to_string(folder.st_uid).c_str());
    } else {
        std::fprintf(stderr, "devctl: no unit runs at %s (start it with devctl up)\n",
                     platform::UnitRoot().c_str());
    }
    return false;
}

bool ParseTarget(const std::string& text, HWND& hwnd) {
    if (text == "broadcast") {
        hwnd = HWND_BROADCAST;
        return true;
    }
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
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) {
        return false;
    }
    value = RegisterWindowMessageW(platform::FromUtf8(text).c_str());
    return value != 0;
}

int Windows() {
    const auto list = Client::Get().Call(protocol::ListWindows{});
    if (!list) {
        return Fail("the window server did not answer");
    }
    std::printf("%-10s %-16s %-20s %-22s %-7s %-7s %-10s %s\n", "handle", "class", "title",
                "rectangle", "visible", "topmost", "foreground", "process");
    for (const auto& w : list->windows) {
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

int Touch(const std::string& how, const std::vector<std::string>& args) {
    long long x = 0;
    long long y = 0;
    if (args.size() != 2 || !ParseNumber(args[0], x) || !ParseNumber(args[1], y)) {
        return UsageError(how + " needs X and Y");
    }
    auto inject = [&](bool down) {
        return Client::Get().Call(protocol::InjectPointer{down, static_cast<std::int32_t>(x),
                                                          static_cast<std::int32_t>(y)});
    };
    if ((how != "release" && !inject(true)) || (how != "press" && !inject(false))) {
        return Fail("the window server did not answer");
    }
    return 0;
}

int Key(const std::vector<std::string>& args) {
    struct Name {
        const char* name;
        UINT key;
    };
    static const Name kKeys[] = {{"ESCAPE", VK_ESCAPE}, {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN},
                                 {"UP", VK_UP},         {"DOWN", VK_DOWN},     {"LEFT", VK_LEFT},
                                 {"RIGHT", VK_RIGHT},   {"F7", VK_F7}};
    if (args.empty() || args.size() > 2) {
        return UsageError("key needs a NAME");
    }
    UINT key = 0;
    for (const Name& n : kKeys) {
        if (strcasecmp(n.name, args[0].c_str()) == 0) {
            key = n.key;
        }
    }
    if (key == 0) {
        return UsageError("unknown key " + args[0]);
    }
    const std::string how = args.size() == 2 ? args[1] : "both";
    if (how != "down" && how != "up" && how != "both") {
        return UsageError("key takes down or up");
    }
    if ((how != "up" && !Client::Get().Call(protocol::InjectKey{key, true})) ||
        (how != "down" && !Client::Get().Call(protocol::InjectKey{key, false}))) {
        return Fail("the window server did not answer");
    }
    return 0;
}

int PostOrSend(bool send, const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 4) {
        return UsageError(std::string(send ? "send" : "post") + " needs TARGET MESSAGE [W [L]]");
    }
    HWND target = nullptr;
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

int CopyData(const std::vector<std::string>& args) {
    long long code = 0;
    HWND target = nullptr;
    if (args.size() != 2 || !ParseNumber(args[1], code)) {
        return UsageError("copydata needs TARGET CODE");
    }
    if (!ParseTarget(args[0], target)) {
        return Fail("no window " + args[0]);
    }
    COPYDATASTRUCT copy{static_cast<DWORD>(code), 0, nullptr};
    const LRESULT result = SendMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    std::printf("%lld\n", static_cast<long long>(result));
    return 0;
}

std::optional<protocol::Frame> Grab() {
    auto frame = Client::Get().Call(protocol::Screenshot{});
    if (!frame ||
        frame->pixels.size() != static_cast<std::size_t>(frame->width) * frame->height * 2) {
        return std::nullopt;
    }
    return frame;
}

int Screenshot(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return UsageError("screenshot needs FILE.png");
    }
    const auto frame = Grab();
    if (!frame) {
        return Fail("the window server did not answer");
    }
    std::vector<std::uint16_t> pixels(frame->pixels.size() / 2);
    std::memcpy(pixels.data(), frame->pixels.data(), frame->pixels.size());
    if (!platform::SavePngRgb565(args[0], pixels.data(), frame->width, frame->height,
                                 frame->width)) {
        return Fail("cannot write " + args[0]);
    }
    return 0;
}

// Several points come from one composed frame, so that what they show
// together is one moment of the screen.
int Pixel(const std::vector<std::string>& args) {
    std::vector<std::pair<long long, long long>> points;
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
    const auto frame = Grab();
    if (!frame) {
        return Fail("the window server did not answer");
    }
    std::string line;
    for (const auto& [x, y] : points) {
        if (x < 0 || y < 0 || x >= frame->width || y >= frame->height) {
            return Fail("outside the screen");
        }
        std::uint16_t p;
        std::memcpy(&p, frame->pixels.data() + (y * frame->width + x) * 2, 2);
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

void PrintEntry(const protocol::LogEntry& entry) {
    std::string text = platform::ToUtf8(entry.text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    std::printf("%10u %s[%u] %s\n", entry.tick, entry.process.c_str(), entry.pid, text.c_str());
    std::fflush(stdout);
}

int Log(const std::vector<std::string>& args) {
    bool follow = false;
    bool onlyNew = false;
    bool mark = false;
    long long afterMark = 0;
    std::optional<std::regex> wait;
    double timeout = 10;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--follow") {
            follow = true;
        } else if (args[i] == "--new") {
            onlyNew = true;
        } else if (args[i] == "--mark") {
            mark = true;
        } else if (args[i] == "--after" && i + 1 < args.size()) {
            if (!ParseNumber(args[++i], afterMark) || afterMark < 0) {
                return UsageError("--after takes a mark that log --mark printed");
            }
        } else if (args[i] == "--wait" && i + 1 < args.size()) {
            try {
                wait.emplace(args[++i]);
            } catch (const std::regex_error&) {
                return UsageError("bad regular expression " + args[i]);
            }
        } else if (args[i] == "--timeout" && i + 1 < args.size()) {
            timeout = std::atof(args[++i].c_str());
        } else {
            return UsageError(
                "log takes --follow, --wait REGEX, --timeout S, --new, --after MARK and --mark");
        }
    }
    if (onlyNew && !follow && !wait) {
        return UsageError("log --new goes with --follow or --wait");
    }
    if (mark && (follow || wait || onlyNew || afterMark != 0)) {
        return UsageError("log --mark goes alone");
    }
    bool matched = false;
    auto consider = [&](const protocol::LogEntry& entry) {
        if (!wait) {
            PrintEntry(entry);
        } else if (!matched && std::regex_search(platform::ToUtf8(entry.text), *wait)) {
            PrintEntry(entry);
            matched = true;
        }
    };
    Client::Get().SetLogListener(consider);
    // The server answers a bounded batch at a time: read on until a batch
    // comes back empty, and only that last read starts the following, so
    // what is logged from then on arrives as events and nothing is missed.
    // With --new the entries up to there are passed over: "new" is what
    // comes after devctl has read the log to its end. A mark is a sequence
    // number: --after starts reading behind it, --mark prints where the
    // reading ended. Unlike --new, a mark taken before an action cannot
    // miss what the action logs, however slowly the waiting devctl starts.
    std::uint64_t after = static_cast<std::uint64_t>(afterMark);
    if (mark) {
        onlyNew = true;
    }
    for (;;) {
        const auto batch = Client::Get().Call(protocol::ReadLog{after, 0, false});
        if (!batch) {
            return Fail("the window server did not answer");
        }
        for (const auto& entry : batch->entries) {
            if (!onlyNew) {
                consider(entry);
            }
        }
        if (batch->entries.empty()) {
            break;
        }
        after = batch->next;
    }
    if (mark) {
        std::printf("%llu\n", static_cast<unsigned long long>(after));
        return 0;
    }
    if (follow || wait) {
        const auto rest = Client::Get().Call(protocol::ReadLog{after, 0, true});
        if (!rest) {
            return Fail("the window server did not answer");
        }
        for (const auto& entry : rest->entries) {
            consider(entry);
        }
    }
    if (!follow && !wait) {
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(timeout * 1000));
    while (!matched) {
        int left = -1;
        if (wait) {
            const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (remaining.count() <= 0) {
                break;
            }
            // Pump takes unit time; convert back from the real remaining time.
            left = static_cast<int>(remaining.count() * platform::UnitTimeScale()) + 1;
        }
        if (!Client::Get().Connected()) {
            break;
        }
        Client::Get().PumpEvents(left);
    }
    if (wait && !matched) {
        std::fprintf(stderr, "devctl: no log entry matched within %g s\n", timeout);
        return 1;
    }
    return 0;
}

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

int Status() {
    const auto status = Client::Get().Call(protocol::Status{});
    if (!status) {
        return Fail("the window server did not answer");
    }
    std::printf("clients %u\nwindows %u\nsounds played %u\nlast sound %s\nframes composed %llu\n",
                status->clients, status->windows, status->soundsPlayed,
                platform::ToUtf8(status->lastSound).c_str(),
                static_cast<unsigned long long>(status->framesComposed));
    std::printf("audio streams %u\naudio underruns %u\nwave volume 0x%08X\n", status->audioStreams,
                status->audioUnderruns, status->waveVolume);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!platform::ConsumeRootOption(argc, argv)) {
        return UsageError("--root needs a folder");
    }
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    Client::SetProcessName("devctl");

    if (command == "up") {
        devctl::UpOptions options;
        for (const auto& a : args) {
            if (a == "--headless") {
                options.headless = true;
            } else if (a == "--foreground") {
                options.foreground = true;
            } else {
                return UsageError("up takes --headless and --foreground");
            }
        }
        return devctl::Up(options);
    }
    if (command == "down") {
        return devctl::Down();
    }
    if (command == "reg") {
        return Registry(args);
    }
    if (!Connect()) {
        return 1;
    }
    if (command == "windows") {
        return Windows();
    }
    if (command == "status") {
        return Status();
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
    if (command == "screenshot") {
        return Screenshot(args);
    }
    if (command == "pixel") {
        return Pixel(args);
    }
    if (command == "log") {
        return Log(args);
    }
    if (command == "audio") {
        return devctl::Audio(args);
    }
    if (command == "trace") {
        return devctl::Trace(args);
    }
    return UsageError("unknown command " + command);
}
