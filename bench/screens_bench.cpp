// The screen composer against a plain copy, measured side by side in one run:
//   SetScreen/<screen>   one full-screen composition and its copy to the
//                        window surface / memcpy of an 800 x 480 x 2 frame
//                        (goal <= 3)
// The player runs here without a window system or middleware: its surfaces
// are memory surfaces and the link is down, so no request is sent.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "bench/ratio.h"
#include "platform/graphics/gdi.h"
#include "screens/skin_resources.h"

namespace {

using bench::Ratio;

constexpr int kWidth = 800;
constexpr int kHeight = 480;

// A player with its drawing resources made as the window's initialisation
// makes them, the window's context standing in as a memory surface.
struct OfflinePlayer {
    OfflinePlayer() {
        dlg.m_pDC = CreateCompatibleDC(nullptr);
        windowBitmap = CreateCompatibleBitmap(dlg.m_pDC, kWidth, kHeight);
        SelectObject(dlg.m_pDC, windowBitmap);
        dlg.m_dcCompose = CreateCompatibleDC(dlg.m_pDC);
        dlg.m_dcSlide = CreateCompatibleDC(dlg.m_pDC);
        dlg.m_bmpCompose = CreateCompatibleBitmap(dlg.m_pDC, kWidth, kHeight);
        dlg.m_bmpSlide = CreateCompatibleBitmap(dlg.m_pDC, kWidth, kHeight);
        SelectObject(dlg.m_dcCompose, dlg.m_bmpCompose);
        SelectObject(dlg.m_dcSlide, dlg.m_bmpSlide);
        dlg.m_dcImage = CreateCompatibleDC(dlg.m_dcCompose);
        dlg.LoadSkinBitmaps();
        dlg.CreateFonts();
        dlg.CreateImageLists();
        dlg.m_strChannelInfo = u"[CH:8] SBS TV";
        dlg.m_strDLS = u"라디오 라벨: a dynamic label long enough to wrap onto a second line";
        bDMBInit = false;
        bPIPMode = false;
    }
    CPlayerDlg dlg;
    HBITMAP windowBitmap = nullptr;
};

void SetScreenFull(benchmark::State& state) {
    static OfflinePlayer player;
    const int screen = static_cast<int>(state.range(0));
    std::vector<std::uint16_t> from(kWidth * kHeight, 0x1234);
    std::vector<std::uint16_t> to(kWidth * kHeight);
    Ratio ratio;
    for (auto _ : state) {
        ratio.Measure([&] { player.dlg.SetScreen(screen); },
                      [&] { std::memcpy(to.data(), from.data(), to.size() * sizeof(to[0])); });
        benchmark::ClobberMemory();
    }
    ratio.Report(state);
}
BENCHMARK(SetScreenFull)
    ->Arg(SCR_START)
    ->Arg(SCR_NORMAL)
    ->Arg(SCR_RADIO)
    ->Arg(SCR_SCAN)
    ->Arg(SCR_TUNING)
    ->Arg(SCR_NOSIGNAL)
    ->Arg(SCR_NOCHANNEL);

}  // namespace
