// The window system against references, measured side by side in one run:
//   SendRoundTrip      SendMessage to another process's window through the
//                      window server / a raw Unix-socket round trip between
//                      two processes (two hops each way make 2 the floor;
//                      goal <= 2.5)
//   SendRoundTripTraced the same SendMessage with the server's message trace
//                      recording / with it stopped, in alternating batches
//                      (goal <= 1.05)
//   ComposeFullFrame   composing an 800 x 480 screen covered by one window /
//                      memcpy of the frame's bytes (goal <= 1.5)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "bench/scratch_unit.h"
#include "bench/socket_echo.h"
#include "platform/kernel/unit.h"
#include "platform/window/client.h"
#include "platform/window/socket_link.h"
#include "platform/window/winuser.h"
#include "unit/windowserver/compositor.h"

extern char** environ;

namespace {

constexpr UINT kPing = WM_USER + 1;

LRESULT Echo(HWND, UINT message, WPARAM wParam, LPARAM) {
    return message == kPing ? static_cast<LRESULT>(wParam) + 1 : 0;
}

using platform::window::Client;
using platform::window::SocketLink;

// A window that answers, in a process of its own, and this process
// connected to the same window server.
class EchoPeer {
public:
    EchoPeer() {
        pid_ = fork();
        if (pid_ == 0) {
            Client::Install(SocketLink::Connect("bench-peer"));
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &Echo;
            windowClass.lpszClassName = u"Echo";
            RegisterClassW(&windowClass);
            CreateWindowExW(0, u"Echo", u"echo", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                            nullptr);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0)) {
                DispatchMessageW(&msg);
            }
            _exit(0);
        }
        Client::Install(SocketLink::Connect("bench"));
        for (int i = 0; i < 1000 && target_ == nullptr; ++i) {
            target_ = FindWindowW(nullptr, u"echo");
            usleep(1000);
        }
    }
    ~EchoPeer() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        Client::Install(nullptr);
    }
    HWND target() const { return target_; }

private:
    pid_t pid_ = -1;
    HWND target_ = nullptr;
};

void SendRoundTrip(benchmark::State& state) {
    bench::ScratchUnit unit;
    if (!unit.ok()) {
        state.SkipWithError("no window server");
        return;
    }
    const EchoPeer peer;
    // The reference: the same exchange over a bare socket pair.
    bench::SocketEcho echo;
    bench::Ratio ratio;
    WPARAM value = 0;
    for (auto _ : state) {
        ratio.Measure(
            [&] { benchmark::DoNotOptimize(SendMessageW(peer.target(), kPing, value++, 0)); },
            [&] { echo.RoundTrip(); });
    }
    ratio.Report(state);
}
BENCHMARK(SendRoundTrip)->UseRealTime();

// What recording the trace costs a send. The switch between batches is not
// timed; a batch of sends keeps work the server does after its answer (the
// trace file's lines) within the batch that caused it.
void SendRoundTripTraced(benchmark::State& state) {
    bench::ScratchUnit unit;
    if (!unit.ok()) {
        state.SkipWithError("no window server");
        return;
    }
    const EchoPeer peer;
    constexpr int kBatch = 16;
    auto batch = [&, value = WPARAM{0}]() mutable {
        for (int i = 0; i < kBatch; ++i) {
            benchmark::DoNotOptimize(SendMessageW(peer.target(), kPing, value++, 0));
        }
    };
    bench::Ratio ratio;
    for (auto _ : state) {
        Client::Get().Call(platform::protocol::RecordTrace{true});
        ratio.MeasureSubject(batch);
        Client::Get().Call(platform::protocol::RecordTrace{false});
        ratio.MeasureReference(batch);
    }
    Client::Get().Call(platform::protocol::RecordTrace{true});
    ratio.Report(state);
}
BENCHMARK(SendRoundTripTraced)->UseRealTime();

// One client window covering the screen, as the player's full-screen window.
class OneWindow final : public platform::window::Peer {
public:
    void Posted(const platform::protocol::PostedEvent&) override {}
    void Sent(const platform::protocol::SendEvent&) override {}
    void Exposed(const platform::protocol::ExposeEvent&) override {}
};

void ComposeFullFrame(benchmark::State& state) {
    platform::window::WindowManager manager;
    windowserver::Compositor compositor;
    OneWindow peer;
    const auto id = manager.AddPeer(&peer, 1, "bench");
    platform::protocol::CreateWindow create;
    create.rect = RECT{0, 0, 800, 480};
    create.visible = true;
    const std::uint32_t hwnd = manager.CreateWindow(id, create);
    platform::window::Surface surface;
    for (std::size_t i = 0; i < 800 * 480; ++i) {
        surface.pixels()[i] = static_cast<std::uint16_t>(i * 2654435761u >> 16);
    }
    compositor.AttachSurface(hwnd, dup(surface.fd()));
    std::vector<std::uint16_t> from(800 * 480, 0x1234);
    std::vector<std::uint16_t> to(800 * 480);
    bench::Ratio ratio;
    for (auto _ : state) {
        ratio.Measure(
            [&] {
                compositor.Damage(RECT{0, 0, 800, 480});
                benchmark::DoNotOptimize(compositor.Compose(manager));
            },
            [&] { std::memcpy(to.data(), from.data(), to.size() * sizeof(to[0])); });
        benchmark::ClobberMemory();
    }
    ratio.Report(state);
}
BENCHMARK(ComposeFullFrame);

}  // namespace
