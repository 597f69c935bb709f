// The running unit against references, measured side by side in one run on
// a headless unit started by devctl (window server, simulator, shell,
// navigation application and player, each its own process):
//   TouchToScreen  a press injected into the window server on the control
//                  bar's television button until a composed frame holds its
//                  pressed image / a raw Unix-socket round trip between two
//                  processes. A touch comes to a resting unit, so both are
//                  timed after the same rest (on a virtual machine, waking
//                  a resting process costs more than the message it gets).
//                  The press goes this process -> server -> player, the
//                  player asks the server to play the click and waits for
//                  the answer, draws, reports its damage, and the server
//                  composes and answers here: three round trips, so 3 is
//                  the floor before any drawing or composing.
//   ChannelChange  a press on the next-service arrow (television playing)
//                  until the middleware simulator logs the TDMB_PlayService
//                  request it received / the same raw round trip plus the
//                  pauses the link prescribes on the way, both after the
//                  same rest. The link waits 10 ms before each request
//                  with a payload (CheckService, ShowVideo, PlayService:
//                  counted in each round from the simulator's log), which
//                  is most of the subject's time, so the reference sleeps
//                  as often; own_us is the subject less those sleeps. On
//                  the way: the click (a round trip to the server), the
//                  pressed arrow drawn, the service checked with the
//                  middleware, the selection saved, the tuning screen
//                  composed, and the log line carried from the simulator
//                  through the server here.
//   StartUp        a tap on the shell's "full screen" icon until a composed
//                  frame shows the player's start-up warning box, as a
//                  person starts it / starting a program that loads the
//                  same shared libraries and exits at once, and waiting for
//                  it. Before each round the shell is brought to the front
//                  and the last player's repaint waited out: a round where
//                  the screen did not go quiet within 10 s goes on all the
//                  same and is counted (never_quiet), since the map redraws
//                  itself every 200 ms and may always be drawing.
// Both see the screen with the window server's WaitFrame request instead of
// taking screenshots. Each round holds waits the behaviour prescribes (the
// release debounce; the player's exit), which are not timed, so these run a
// fixed number of rounds instead of Google Benchmark's minimum time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/ratio.h"
#include "bench/scratch_unit.h"
#include "bench/socket_echo.h"
#include "middleware/link_protocol.h"
#include "platform/kernel/unit.h"
#include "platform/window/client.h"
#include "platform/window/socket_link.h"
#include "platform/window/winuser.h"
#include "screens/layout_rects.h"
#include "unit/shellsim/home_screen.h"

extern char** environ;

namespace {

namespace protocol = platform::protocol;
using platform::window::Client;
using platform::window::SocketLink;

// Rounds of each benchmark (see the top of the file).
constexpr int kTouchRounds = 40;
constexpr int kStartUpRounds = 15;
constexpr int kChannelRounds = 30;
// The player ignores a release this soon after the last one (unit
// milliseconds, real ones here): the next round waits it out.
constexpr auto kReleaseDebounce = std::chrono::milliseconds(320);
// What every process of the unit has been doing before a touch: nothing.
constexpr auto kRest = std::chrono::milliseconds(50);
// Generous limits for a loaded machine; reaching one is an error.
constexpr int kFrameWaitMs = 5000;
constexpr auto kScreenTimeout = std::chrono::seconds(10);
constexpr auto kExitTimeout = std::chrono::seconds(10);
// The start-up screen of devctl's player is read twice this far apart and
// must not change between (the player leaves it after three seconds).
constexpr auto kStartScreenSettle = std::chrono::milliseconds(400);
// The unit counts as resting once this long passes without a frame.
constexpr auto kQuietSpan = std::chrono::milliseconds(50);
constexpr char16_t kPlayerWindowClass[] = u"#32770";
// The simulator's line for a play request, and the player's once the
// television shows again.
constexpr std::u16string_view kPlayServiceLine = u"[MIDSIM] TDMB_PlayService";
constexpr std::u16string_view kTelevisionShownLine = u"9.SetScreen";
// The simulator logs every request it takes as "[MIDSIM] NAME ...".
constexpr std::u16string_view kSimulatorPrefix = u"[MIDSIM] ";
// The link's pause between writing a request's payload and sending it.
constexpr auto kPayloadPause = std::chrono::milliseconds(10);
// The shell, and its private message that brings its home screen to the front.
constexpr char16_t kShellWindowClass[] = u"VornhalleShell";
constexpr char16_t kShellShowHome[] = u"SHELLSIM_HIDE";
constexpr int kPumpSliceMs = 100;

using Clock = std::chrono::steady_clock;

// Runs a program of the build with `arguments`, its output dropped; its pid.
pid_t Start(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> raw;
    for (auto& argument : argv) {
        raw.push_back(argument.data());
    }
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, raw.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a program to its end; true when it exited with status 0.
bool Run(const std::string& program, const std::vector<std::string>& arguments) {
    const pid_t pid = Start(program, arguments);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::string Program(const char* name) {
    return bench::ScratchUnit::ProgramFolder() + "/" + name;
}

// A headless unit in a scratch root, brought up and down with devctl, with
// this process connected to its window server.
class Unit {
public:
    Unit() {
        char pattern[] = "/tmp/korvelin-bench-unit-XXXXXX";
        root_ = mkdtemp(pattern);
        platform::SetUnitRoot(root_);
        up_ = Devctl({"up", "--headless"});
        if (up_) {
            Client::Install(SocketLink::Connect("unit-bench"));
        }
    }
    ~Unit() {
        Client::Install(nullptr);
        Devctl({"down"});
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    bool up() const { return up_; }
    bool Devctl(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"--root", root_});
        return Run(Program("devctl"), arguments);
    }

private:
    std::string root_;
    bool up_ = false;
};

// The pixels of `area` in the first frame after frame `after`.
std::optional<protocol::ComposedArea> NextFrame(std::uint64_t after, const RECT& area) {
    return Client::Get().Call(protocol::WaitFrame{after, area}, -1, kFrameWaitMs);
}

// The pixels of `area` in the frame composed last.
std::optional<protocol::ComposedArea> CurrentFrame(const RECT& area) {
    return NextFrame(0, area);
}

// Waits frame by frame, from the one after `after`, until `area` satisfies
// `wanted`; that frame, or nothing when none did in time.
std::optional<protocol::ComposedArea> FrameWhere(
    std::uint64_t after, const RECT& area, const std::function<bool(const std::string&)>& wanted,
    Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        auto frame = NextFrame(after, area);
        if (!frame) {
            return std::nullopt;
        }
        if (wanted(frame->pixels)) {
            return frame;
        }
        after = frame->frame;
    }
    return std::nullopt;
}

// Until the window server has composed no frame for kQuietSpan: whatever
// the unit still drew is done. False when that did not happen within the
// screen time-out.
bool WaitUntilQuiet() {
    const auto deadline = Clock::now() + kScreenTimeout;
    auto status = Client::Get().Call(protocol::Status{});
    while (status && Clock::now() < deadline) {
        std::this_thread::sleep_for(kQuietSpan);
        const auto next = Client::Get().Call(protocol::Status{});
        if (!next || next->framesComposed == status->framesComposed) {
            return true;
        }
        status = next;
    }
    return false;
}

bool Inject(bool down, POINT point) {
    const auto ack = Client::Get().Call(protocol::InjectPointer{down, point.x, point.y});
    return ack && ack->ok;
}

POINT Centre(const RECT& rect) {
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Whether a log line is the simulator taking a request that carries a
// payload, so that the link paused before sending it.
bool IsPayloadRequest(std::u16string_view text) {
    if (text.substr(0, kSimulatorPrefix.size()) != kSimulatorPrefix) {
        return false;
    }
    text.remove_prefix(kSimulatorPrefix.size());
    for (const link_protocol::RequestInfo& request : link_protocol::kRequests) {
        const std::string_view name = request.name;
        if (request.payload != link_protocol::PayloadKind::kNone && text.size() > name.size() &&
            text[name.size()] == u' ' &&
            std::equal(name.begin(), name.end(), text.begin(),
                       [](char a, char16_t b) { return static_cast<char16_t>(a) == b; })) {
            return true;
        }
    }
    return false;
}

void TouchToScreen(benchmark::State& state) {
    Unit unit;
    // Television plays with the control bar up: the unit's first screen
    // after the start-up one.
    if (!unit.up() || !unit.Devctl({"log", "--wait", "9.SetScreen", "--timeout", "30"})) {
        state.SkipWithError("the unit did not reach the television screen");
        return;
    }
    // The television band button: television already plays, so its release
    // only takes the pressed image away.
    const RECT button = layout::rcDmbButton;
    const POINT point{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    bench::SocketEcho echo;
    bench::Ratio ratio;
    for (auto _ : state) {
        const auto before = CurrentFrame(button);
        if (!before) {
            state.SkipWithError("no answer from the window server");
            break;
        }
        const std::string released = before->pixels;
        // A touch comes to a resting unit: the reference, too, is timed
        // after a rest. Frames the video composes meanwhile are passed over
        // while the player already works on the press.
        std::this_thread::sleep_for(kRest);
        ratio.MeasureReference([&] { echo.RoundTrip(); });
        std::this_thread::sleep_for(kRest);
        std::optional<protocol::ComposedArea> pressed;
        ratio.MeasureSubject([&] {
            if (Inject(true, point)) {
                pressed = FrameWhere(
                    before->frame, button,
                    [&](const std::string& pixels) { return pixels != released; }, kScreenTimeout);
            }
        });
        Inject(false, point);
        if (!pressed) {
            state.SkipWithError("the pressed image did not show");
            break;
        }
        // Untimed: the release's repaint, then the debounce.
        FrameWhere(
            pressed->frame, button,
            [&](const std::string& pixels) { return pixels != pressed->pixels; }, kScreenTimeout);
        std::this_thread::sleep_for(kReleaseDebounce);
    }
    ratio.Report(state);
}
BENCHMARK(TouchToScreen)->UseRealTime()->Iterations(kTouchRounds);

// Follows the unit's log from its end: `seen` is called for every entry
// logged from now on, while this process waits for the server.
bool FollowLog(const std::function<void(const std::u16string&)>& seen) {
    std::uint64_t after = 0;
    for (;;) {
        const auto batch = Client::Get().Call(protocol::ReadLog{after, 0, false});
        if (!batch) {
            return false;
        }
        if (batch->entries.empty()) {
            break;
        }
        after = batch->next;
    }
    Client::Get().SetLogListener([seen](const protocol::LogEntry& entry) { seen(entry.text); });
    return Client::Get().Call(protocol::ReadLog{after, 0, true}).has_value();
}

// Pumps the server's events until `done` holds; false at the timeout.
bool PumpUntil(const std::function<bool()>& done, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        Client::Get().PumpEvents(kPumpSliceMs);  // false when nothing came
    }
    return true;
}

void ChannelChange(benchmark::State& state) {
    Unit unit;
    if (!unit.up() || !unit.Devctl({"log", "--wait", "9.SetScreen", "--timeout", "30"})) {
        state.SkipWithError("the unit did not reach the television screen");
        return;
    }
    bool requested = false;
    bool playing = false;
    int pauses = 0;  // before the play request, in this round
    if (!FollowLog([&](const std::u16string& text) {
            if (!requested && IsPayloadRequest(text)) {
                ++pauses;
            }
            requested = requested || text.find(kPlayServiceLine) != std::u16string::npos;
            playing = playing || text.find(kTelevisionShownLine) != std::u16string::npos;
        })) {
        state.SkipWithError("no answer from the window server");
        return;
    }
    const RECT arrow = layout::rcNextTouch;
    const POINT point{(arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2};
    bench::SocketEcho echo;
    bench::Ratio ratio;
    double pauseSeconds = 0;
    long pausesInAll = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(kRest);
        // What the last round's play start logged (the video window, the
        // level) is still on its way here: taken before this round counts.
        while (Client::Get().PumpEvents(0)) {
        }
        requested = false;
        playing = false;
        pauses = 0;
        bool reached = false;
        ratio.MeasureSubject([&] {
            reached = Inject(true, point) && PumpUntil([&] { return requested; }, kScreenTimeout);
        });
        Inject(false, point);
        if (!reached) {
            state.SkipWithError("TDMB_PlayService did not reach the middleware");
            break;
        }
        // Untimed: the service plays again, then the release debounce.
        if (!PumpUntil([&] { return playing; }, kScreenTimeout)) {
            state.SkipWithError("the next service did not start");
            break;
        }
        std::this_thread::sleep_for(kReleaseDebounce);
        // The reference: the round trip and the link's pauses of this round,
        // slept as the player sleeps them.
        std::this_thread::sleep_for(kRest);
        ratio.MeasureReference([&] {
            echo.RoundTrip();
            const auto t0 = Clock::now();
            for (int i = 0; i < pauses; ++i) {
                std::this_thread::sleep_for(kPayloadPause);
            }
            pauseSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        });
        pausesInAll += pauses;
    }
    Client::Get().SetLogListener(nullptr);
    ratio.Report(state);
    const double rounds = static_cast<double>(state.iterations());
    state.counters["pauses"] = static_cast<double>(pausesInAll) / rounds;
    state.counters["own_us"] = state.counters["subject_us"] - 1e6 * pauseSeconds / rounds;
}
BENCHMARK(ChannelChange)->UseRealTime()->Iterations(kChannelRounds);

// The player started by devctl, found by its window.
std::optional<pid_t> RunningPlayer() {
    const auto list = Client::Get().Call(protocol::ListWindows{});
    if (!list) {
        return std::nullopt;
    }
    for (const auto& window : list->windows) {
        if (window.className == kPlayerWindowClass) {
            return static_cast<pid_t>(window.pid);
        }
    }
    return std::nullopt;
}

bool WaitGone(pid_t pid, bool child) {
    const auto deadline = Clock::now() + kExitTimeout;
    while (Clock::now() < deadline) {
        if (child ? waitpid(pid, nullptr, WNOHANG) == pid : kill(pid, 0) != 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Ends a player through its own exit sequence (a stop signal closes its
// window), so that nothing of it is left for the next one.
bool StopPlayer(pid_t pid, bool child) {
    kill(pid, SIGTERM);
    if (WaitGone(pid, child)) {
        return true;
    }
    kill(pid, SIGKILL);
    WaitGone(pid, child);
    return false;
}

// Brings the shell's home screen to the front, as it stands when one taps
// its icon; true once the shell's window is the foreground one.
bool ShowShellHome() {
    const HWND shell = FindWindowW(kShellWindowClass, nullptr);
    if (shell == nullptr || !PostMessageW(shell, RegisterWindowMessageW(kShellShowHome), 0, 0)) {
        return false;
    }
    const auto deadline = Clock::now() + kScreenTimeout;
    while (Clock::now() < deadline) {
        const auto list = Client::Get().Call(protocol::ListWindows{});
        if (!list) {
            return false;
        }
        for (const auto& window : list->windows) {
            if (window.className == kShellWindowClass && window.foreground) {
                return true;
            }
        }
        std::this_thread::sleep_for(kQuietSpan);
    }
    return false;
}

void StartUp(benchmark::State& state) {
    Unit unit;
    const auto first = unit.up() ? RunningPlayer() : std::nullopt;
    if (!first) {
        state.SkipWithError("the unit did not start its player");
        return;
    }
    // The picture to wait for: the warning box of devctl's player, once it
    // has stood a while unchanged. The players the shell starts show the same.
    const RECT box = layout::kMessageBoxRect;
    std::this_thread::sleep_for(kStartScreenSettle);
    const auto shown = CurrentFrame(box);
    std::this_thread::sleep_for(kStartScreenSettle);
    const auto settled = CurrentFrame(box);
    if (!shown || !settled || settled->pixels != shown->pixels ||
        settled->pixels.find_first_not_of('\0') == std::string::npos) {
        state.SkipWithError("no steady start-up screen");
        return;
    }
    const std::string warning = settled->pixels;
    if (!StopPlayer(*first, false)) {
        state.SkipWithError("the first player did not end");
        return;
    }
    const RECT startButton = HomeButtons()[0].rect;  // "DMB 전체 화면"
    const std::string trivial = Program("exit_at_once");
    int neverQuiet = 0;
    bench::Ratio ratio;
    for (auto _ : state) {
        if (!ShowShellHome()) {
            state.SkipWithError("the shell's home screen did not show");
            break;
        }
        const auto before = CurrentFrame(box);
        if (!before || before->pixels == warning) {
            state.SkipWithError("the last player's screen stayed");
            break;
        }
        if (!WaitUntilQuiet()) {
            ++neverQuiet;
        }
        ratio.MeasureReference([&] { Run(trivial, {}); });
        std::this_thread::sleep_for(kRest);
        std::optional<protocol::ComposedArea> started;
        ratio.MeasureSubject([&] {
            if (Inject(true, Centre(startButton))) {
                Inject(false, Centre(startButton));
                started = FrameWhere(
                    before->frame, box,
                    [&](const std::string& pixels) { return pixels == warning; }, kScreenTimeout);
            }
        });
        const auto pid = RunningPlayer();
        const bool stopped = pid && StopPlayer(*pid, false);
        if (!started || !stopped) {
            state.SkipWithError(!started ? "no start-up screen" : "a player did not end");
            break;
        }
    }
    ratio.Report(state);
    state.counters["never_quiet"] = neverQuiet;
}
BENCHMARK(StartUp)->UseRealTime()->Iterations(kStartUpRounds);

}  // namespace
