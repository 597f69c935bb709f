// devctl's reach into the emulated unit: its window server's protocol, and
// the commands only that unit has. A unit on Wine is reached through the
// Win32 devctl.exe inside its prefix instead (wine_unit.h).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

#include "platform/graphics/png_file.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/text.h"
#include "platform/kernel/unit.h"
#include "platform/window/client.h"
#include "unit/devctl/audio_command.h"
#include "unit/devctl/cli.h"
#include "unit/devctl/log_options.h"
#include "unit/devctl/trace_command.h"
#include "unit/devctl/unit_access.h"
#include "unit/devctl/unit_control.h"
#include "unit/devctl/wine_unit.h"

namespace devctl {

namespace {

using platform::window::Client;
namespace protocol = platform::protocol;

// Saves the grabbed RGB565 frame as PNG, passing the width again as the row stride.
int Screenshot(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return UsageError("screenshot needs FILE.png");
    }
    const auto frame = GrabScreen();
    if (!frame) {
        return Fail("the unit did not answer");
    }
    if (!platform::SavePngRgb565(args[0], frame->pixels.data(), frame->width, frame->height,
                                 frame->width)) {
        return Fail("cannot write " + args[0]);
    }
    return 0;
}

// Strips trailing line ends so each entry stays on one line, then prints tick, process[pid] and
// text. The flush makes each entry appear at once when stdout is a pipe, as with --follow.
void PrintEntry(const protocol::LogEntry& entry) {
    std::string text = platform::ToUtf8(entry.text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    std::printf("%10u %s[%u] %s\n", entry.tick, entry.process.c_str(), entry.pid, text.c_str());
    std::fflush(stdout);
}

int Log(const std::vector<std::string>& args) {
    LogOptions options;
    if (const auto usage = ParseLogOptions(args, options)) {
        return *usage;
    }
    const bool follow = options.follow;
    bool onlyNew = options.onlyNew;
    const bool mark = options.mark;
    const long long afterMark = options.after;
    const std::optional<std::regex>& wait = options.wait;
    const double timeout = options.timeout;
    bool matched = false;
    // Without --wait every entry is printed. With --wait only the first match is printed, and
    // matched then ends the waiting loop below. The same lambda serves entries read in batches and
    // those pushed as events.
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
    // --mark reads to the end of the log without printing anything and then reports where the
    // reading stopped.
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
        // Stops on the first empty batch; after then holds the position past the last entry read.
        if (batch->entries.empty()) {
            break;
        }
        after = batch->next;
    }
    if (mark) {
        std::printf("%llu\n", static_cast<unsigned long long>(after));
        return 0;
    }
    // Entries logged between the final empty batch and this read arrive here, and with --wait they
    // can already make the match.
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
    // The deadline matters only with --wait; the default timeout of 10 puts it 10000 ms away.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(timeout * 1000));
    while (!matched) {
        // -1 goes to PumpEvents when there is no deadline, that is with --follow alone.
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
        // With --follow alone, matched is never set, so a dropped connection is the only way out
        // of this loop.
        if (!Client::Get().Connected()) {
            break;
        }
        Client::Get().PumpEvents(left);
    }
    // Status 1 reports that --wait timed out or lost the server before any entry matched.
    if (wait && !matched) {
        std::fprintf(stderr, "devctl: no log entry matched within %g s\n", timeout);
        return 1;
    }
    return 0;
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

// Succeeds if already connected. Otherwise it examines the root's run folder, prints one of three
// reasons and returns false. The reasons are that the folder cannot be examined for lack of
// permission, that it belongs to another user, or that no unit runs there.
bool ServerConnect() {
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

}  // namespace

std::optional<int> RunUnitCommand(const std::string& command,
                                  const std::vector<std::string>& args) {
    // The name is set first, before any server call below.
    Client::SetProcessName("devctl");
    // RunWineUnitCommand may take the command first; nullopt hands it on to the checks below.
    if (const auto onWine = RunWineUnitCommand(command, args)) {
        return onWine;
    }
    if (command == "up") {
        UpOptions options;
        for (const auto& a : args) {
            if (a == "--headless") {
                options.headless = true;
            } else if (a == "--foreground") {
                options.foreground = true;
            } else {
                return UsageError("up takes --headless and --foreground, or --wine");
            }
        }
        return Up(options);
    }
    if (command == "down") {
        return Down();
    }
    // Only these commands need the window server; any other returns nullopt for main to handle.
    const bool needsServer = command == "status" || command == "screenshot" || command == "log" ||
                             command == "audio" || command == "trace";
    if (!needsServer) {
        return std::nullopt;
    }
    if (!Connect()) {
        return 1;
    }
    if (command == "status") {
        return Status();
    }
    if (command == "screenshot") {
        return Screenshot(args);
    }
    if (command == "log") {
        return Log(args);
    }
    if (command == "audio") {
        return Audio(args);
    }
    // trace is the only command left of those needsServer admits.
    return Trace(args);
}

// A running Wine unit counts as connected without checking the window server.
bool Connect() {
    return WineUnitRuns() || ServerConnect();
}

// Copies the server's window list into WindowRow values; nullopt means the server did not answer.
std::optional<std::vector<WindowRow>> ListWindows() {
    const auto list = Client::Get().Call(protocol::ListWindows{});
    if (!list) {
        return std::nullopt;
    }
    std::vector<WindowRow> rows;
    for (const auto& w : list->windows) {
        rows.push_back(WindowRow{w.hwnd, w.className, w.title, w.rect, w.visible, w.topmost,
                                 w.foreground, w.process, w.pid});
    }
    return rows;
}

// True whenever the server answered the request; the answer's contents are not examined.
bool InjectPointer(bool down, int x, int y) {
    return Client::Get()
        .Call(protocol::InjectPointer{down, static_cast<std::int32_t>(x),
                                      static_cast<std::int32_t>(y)})
        .has_value();
}

bool InjectKey(UINT virtualKey, bool down) {
    return Client::Get().Call(protocol::InjectKey{virtualKey, down}).has_value();
}

std::optional<Screen> GrabScreen() {
    if (WineUnitRuns()) {
        return GrabWineScreen();
    }
    auto frame = Client::Get().Call(protocol::Screenshot{});
    // The frame is rejected unless it holds exactly two bytes per pixel: 240 by 320, for instance,
    // needs 153600 bytes, which become 76800 pixels.
    if (!frame ||
        frame->pixels.size() != static_cast<std::size_t>(frame->width) * frame->height * 2) {
        return std::nullopt;
    }
    Screen screen{static_cast<int>(frame->width), static_cast<int>(frame->height), {}};
    screen.pixels.resize(frame->pixels.size() / 2);
    // The bytes are copied unchanged into 16-bit pixels, so each pixel keeps the byte order the
    // server sent.
    std::memcpy(screen.pixels.data(), frame->pixels.data(), frame->pixels.size());
    return screen;
}

}  // namespace devctl
