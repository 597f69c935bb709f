// The middleware link against a reference, measured side by side in one run:
//   RequestRoundTrip   a request without payload (TDMB_StopService) through
//                      the real link and window server to the middleware
//                      simulator and back / a raw Unix-socket round trip
//                      between two processes. The link takes the exec lock,
//                      sends through the window server (two hops each way)
//                      and reads the reply section, so 2 is its floor.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "bench/ratio.h"
#include "bench/scratch_unit.h"
#include "bench/socket_echo.h"
#include "middleware/link_protocol.h"
#include "middleware/tdmb_commands.h"
#include "middleware/tdmb_link.h"
#include "platform/window/client.h"
#include "platform/window/socket_link.h"
#include "platform/window/winuser.h"

namespace {

// The simulator of the scratch unit, without its video.
class Simulator {
public:
    explicit Simulator(const std::string& root) {
        std::string program = bench::ScratchUnit::ProgramFolder() + "/midsim";
        std::string rootFlag = "--root";
        std::string rootText = root;
        std::string noVideo = "--no-video";
        char* argv[] = {program.data(), rootFlag.data(), rootText.data(), noVideo.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
    }
    ~Simulator() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

void RequestRoundTrip(benchmark::State& state) {
    bench::ScratchUnit unit;
    if (!unit.ok()) {
        state.SkipWithError("no window server");
        return;
    }
    using platform::window::Client;
    using platform::window::SocketLink;
    Client::Install(SocketLink::Connect("bench-player"));
    Simulator simulator(unit.root());
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &DefWindowProcW;
    windowClass.lpszClassName = u"BenchPlayer";
    RegisterClassW(&windowClass);
    const HWND player = CreateWindowExW(0, u"BenchPlayer", u"player", WS_POPUP, 0, 0, 1, 1, nullptr,
                                        nullptr, nullptr, nullptr);
    if (TDMB_Init(player) != link_protocol::TDMB_OK) {
        state.SkipWithError("no link to the simulator");
        Client::Install(nullptr);
        return;
    }
    bench::SocketEcho echo;
    bench::Ratio ratio;
    for (auto _ : state) {
        ratio.Measure([&] { benchmark::DoNotOptimize(TDMB_StopService()); },
                      [&] { echo.RoundTrip(); });
        // Notifications the simulator posts meanwhile are not the subject.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    ratio.Report(state);
    TDMB_Close();
    DestroyWindow(player);
    Client::Install(nullptr);
}
BENCHMARK(RequestRoundTrip)->UseRealTime();

}  // namespace
