// The middleware simulator program: the hidden "TDMB_MID" window, the link,
// the world of a scenario and the video overlay.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "channels/channel_plan.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/program_path.h"
#include "platform/kernel/unit.h"
#include "platform/window/window_system.h"
#include "platform/window/winuser.h"
#include "unit/midsim/audio_output.h"
#include "unit/midsim/fault_messages.h"
#include "unit/midsim/link_server.h"
#include "unit/midsim/options.h"
#include "unit/midsim/scenario_parser.h"
#include "unit/midsim/simulator.h"
#include "unit/midsim/start_faults.h"
#include "unit/midsim/video_output.h"

namespace {

// How often the world moves on: scan steps, play start, reports.
constexpr UINT kPollTimerId = 1;
// Twenty real milliseconds, but never coarser than 100 unit milliseconds,
// so a sped-up unit does not spin and timings stay well inside what the
// player allows (its quiet time is 1000 ms).
constexpr int kExitCrash = 3;

struct App {
    midsim::Scenario world;
    midsim::ServiceStore store;
    std::unique_ptr<midsim::LinkServer> link;
    std::unique_ptr<midsim::Simulator> simulator;
    std::unique_ptr<midsim::VideoOutput> video;
    std::unique_ptr<midsim::AudioOutput> audio;
    midsim::FaultMessages faultMessages;
};
App* g_app = nullptr;

// The timer sleeps until the simulator's next due step and is not armed
// while nothing waits, so an idle middleware wakes nobody. Re-armed after
// every message, since a request or a fault may have scheduled something.
void ArmTimer(HWND hwnd) {
    const auto next = g_app->simulator->NextDue();
    if (!next) {
        KillTimer(hwnd, kPollTimerId);
        return;
    }
    const std::int32_t wait = static_cast<std::int32_t>(*next - GetTickCount());
    SetTimer(hwnd, kPollTimerId, static_cast<UINT>(std::max(wait, 0)), nullptr);
}

LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    App& app = *g_app;
    if (message == WM_TIMER && wParam == kPollTimerId) {
        app.simulator->Poll();
        return 0;
    }
    if (app.link->HandleRequest(message)) {
        return 0;
    }
    switch (app.faultMessages.Handle(message, wParam, lParam, app.simulator->faults())) {
        case midsim::FaultOutcome::kCrash:
            std::fflush(nullptr);
            std::_Exit(kExitCrash);
        case midsim::FaultOutcome::kApplied:
            return 0;
        case midsim::FaultOutcome::kNotAFault:
            break;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = HandleMessage(hwnd, message, wParam, lParam);
    if (message != WM_DESTROY && g_app->simulator) {
        ArmTimer(hwnd);
    }
    return result;
}

std::vector<std::uint32_t> PlanFrequencies() {
    std::vector<std::uint32_t> plan;
    for (const FrequencyEntry& row : ChannelPlan) {
        plan.push_back(row.frequencyKhz);
    }
    return plan;
}

// The player scans and tunes only the channel plan's frequencies: an
// ensemble elsewhere is accepted but never found.
void WarnOffPlanEnsembles(const midsim::Scenario& world) {
    const std::vector<std::uint32_t> plan = PlanFrequencies();
    for (const midsim::EnsembleSpec& ensemble : world.ensembles) {
        if (std::find(plan.begin(), plan.end(), ensemble.frequencyKhz) == plan.end()) {
            NKDbgPrintfW(u"[MIDSIM] ensemble %s on %u kHz is off the channel plan: never found\r\n",
                         ensemble.name, ensemble.frequencyKhz);
        }
    }
}

void Usage() {
    std::printf(
        "usage: midsim [--root DIR] [--scenario FILE] [--empty] [--no-video]\n"
        "  --scenario FILE  the broadcast world (default: %s beside the program)\n"
        "  --empty          start from an empty store (no service lists)\n"
        "  --no-video       no pictures in the overlay plane\n"
        "Faults: post MIDSIM_* messages to class:TDMB_MID (see the README).\n",
        midsim::kDefaultScenarioName);
}

}  // namespace

int main(int argc, char** argv) {
    if (!platform::ConsumeRootOption(argc, argv)) {
        std::fprintf(stderr, "midsim: --root needs a folder\n");
        return 2;
    }
    midsim::Options options;
    std::string error;
    if (!midsim::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "midsim: %s\n", error.c_str());
        Usage();
        return 2;
    }
    if (options.help) {
        Usage();
        return 0;
    }
    if (options.scenario.empty()) {
        options.scenario = platform::ProgramFolder() / midsim::kDefaultScenarioName;
    }
    platform::window::SetProcessName("midsim");

    App app;
    g_app = &app;
    if (!midsim::LoadScenarioFile(options.scenario, app.world, error)) {
        // Into the unit's log as well, where a person looking at the unit
        // reads (the debug print also goes to standard error).
        if (platform::window::WindowSystemConnected()) {
            NKDbgPrintfW(u"[MIDSIM] scenario refused: %s\r\n", error);
        } else {
            std::fprintf(stderr, "midsim: %s\n", error.c_str());
        }
        return 1;
    }
    if (FindWindowW(link_protocol::kMiddlewareClass, nullptr) != nullptr) {
        std::fprintf(stderr, "midsim: a middleware already runs on this unit\n");
        return 1;
    }
    const midsim::StartFaults startFaults =
        midsim::TakeStartFaults(platform::UnitRunDir() / midsim::kStartFaultsFile);
    if (startFaults.exitBeforeWindow) {
        NKDbgPrintfW(u"[MIDSIM] ends before its window (start fault)\r\n");
        return kExitCrash;
    }
    WarnOffPlanEnsembles(app.world);

    app.link = std::make_unique<midsim::LinkServer>(app.store);
    app.simulator = std::make_unique<midsim::Simulator>(app.world, *app.link);
    app.link->SetSimulator(app.simulator.get());
    if (!app.link->Open()) {
        std::fprintf(stderr, "midsim: cannot open the link's shared objects\n");
        return 1;
    }

    // The lists of the default data folder, until the player names another.
    app.store.SetFolder(midsim::kDefaultDataFolder);
    if (options.emptyStore) {
        app.store.Remove();
        NKDbgPrintfW(u"[MIDSIM] starting with an empty store\r\n");
    } else if (!app.store.HasFile()) {
        app.store.Save(app.simulator->FactoryLists(PlanFrequencies()));
        NKDbgPrintfW(u"[MIDSIM] store seeded with the lists of %s\r\n", app.world.name);
    }
    ChannelInfo lists;
    app.store.Load(lists);
    app.simulator->SetLists(lists);

    midsim::ArmStartFaults(startFaults, app.simulator->faults());
    if (startFaults.windowDelayMs > 0) {
        NKDbgPrintfW(u"[MIDSIM] window in %u ms (start fault)\r\n", startFaults.windowDelayMs);
        Sleep(startFaults.windowDelayMs);
        // Started again meanwhile, the other one has the window.
        if (FindWindowW(link_protocol::kMiddlewareClass, nullptr) != nullptr) {
            std::fprintf(stderr, "midsim: a middleware already runs on this unit\n");
            return 1;
        }
    }

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.lpszClassName = link_protocol::kMiddlewareClass;
    RegisterClassW(&windowClass);
    app.faultMessages.Register();
    HWND hwnd = CreateWindowExW(0, link_protocol::kMiddlewareClass, u"TDMB_MID", WS_POPUP, 0, 0, 0,
                                0, nullptr, nullptr, nullptr, nullptr);
    if (hwnd == nullptr) {
        std::fprintf(stderr, "midsim: cannot create the middleware window\n");
        return 1;
    }
    app.audio = std::make_unique<midsim::AudioOutput>();
    if (app.audio->Start()) {
        app.link->SetAudioListener(
            [&app](const midsim::AudioState& state) { app.audio->Update(state); });
    } else {
        NKDbgPrintfW(u"[MIDSIM] no sound device: programmes are silent\r\n");
        app.audio.reset();
    }
    if (options.video) {
        app.video = std::make_unique<midsim::VideoOutput>();
        if (app.audio) {
            app.video->SetMedia([&app] { return app.audio->media(); });
        }
        if (app.video->Start()) {
            app.link->SetVideoListener(
                [&app](const midsim::VideoState& state) { app.video->Update(state); });
        } else {
            NKDbgPrintfW(u"[MIDSIM] no overlay plane: video off\r\n");
        }
    }
    ArmTimer(hwnd);
    if (startFaults.busyMs > 0) {
        // Its window is there and what is sent to it waits.
        NKDbgPrintfW(u"[MIDSIM] busy for %u ms before its loop (start fault)\r\n",
                     startFaults.busyMs);
        Sleep(startFaults.busyMs);
    }
    NKDbgPrintfW(u"[MIDSIM] ready: %s, %d television and %d radio services stored\r\n",
                 app.world.name, lists.dmbCount, lists.dabCount);

    // The loop ends when the window is destroyed, or when the window server
    // goes away: then nobody can reach the middleware again.
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        DispatchMessageW(&msg);
    }
    if (!platform::window::WindowSystemConnected()) {
        NKDbgPrintfW(u"[MIDSIM] the window server is gone\r\n");
    }
    app.video.reset();
    app.audio.reset();
    return 0;
}
