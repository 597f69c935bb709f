// The screen composer against references, measured side by side in one run:
//   SetScreenFull/<screen>    one full-screen composition and its copy to the
//                             window surface / memcpy of an 800 x 480 x 2 frame
//                             (goal <= 3)
//   SetScreenRadioSlide       the radio screen with a slide shown, the same
//   SetScreenRadioNewLabel    the radio screen with another label each time
//                             (the label's outline painted anew), the same
//   ShowNewLabel              a new label as the middleware's label notice
//                             shows it on the radio screen (its background,
//                             the slide area and the label redrawn and only
//                             that copied to the window), with or without a
//                             slide, the same
//   SetScreenPip/<kind>/<s>   one composition in the PIP window of kind 1
//                             (400 x 480) or 2 (600 x 480) / the same memcpy
//   ScreenChange/<from>/<to>  a full-screen screen shown after another, which
//                             let go of the skin bitmaps it alone draws: their
//                             reading included / the same memcpy
//   DrawChannelList           the first page of a twelve-service list / memcpy
//   SelectListRow             a row choice (two rows redrawn) / memcpy
//   SlidePath                 a 320 x 240 slide read from its section, scaled
//                             to 484 x 260 with DrawSlideImage and copied into
//                             the composition / pixman scaling the same image
//                             from 24 bits to RGB565 (nearest)
// The player runs here without a window system or middleware: its surfaces
// are memory surfaces and the link is down, so no request is sent.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "bench/ratio.h"
#include "channels/channel_info.h"
#include "channels/channel_plan.h"
#include "middleware/pad_link.h"
#include "platform/graphics/gdi.h"
#include "platform/kernel/unit.h"
#include "screens/channel_list.h"
#include "screens/layout_rects.h"
#include "screens/skin_resources.h"

namespace {

using bench::Ratio;

constexpr int kWidth = 800;
constexpr int kHeight = 480;
constexpr int kSlideWidth = 320;
constexpr int kSlideHeight = 240;
constexpr int kSlideAreaWidth = 484;
constexpr int kSlideAreaHeight = 260;
constexpr int kListServices = 12;

// A frame copied by memcpy: the reference of every composition.
struct FrameCopy {
    std::vector<std::uint16_t> from = std::vector<std::uint16_t>(kWidth * kHeight, 0x1234);
    std::vector<std::uint16_t> to = std::vector<std::uint16_t>(kWidth * kHeight);
    void operator()() { std::memcpy(to.data(), from.data(), to.size() * sizeof(to[0])); }
};

// A slide of many colours, 3 bytes a pixel as the middleware writes it.
std::vector<BYTE> SlidePixels() {
    std::vector<BYTE> pixels(std::size_t{kSlideWidth} * kSlideHeight * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<BYTE>((i * 2654435761u) >> 24);
    }
    return pixels;
}

// A player with its drawing resources made as the window's initialisation
// makes them, the window's context standing in as a memory surface, a
// channel table of twelve television services and a slide in its buffer.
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
        dlg.m_iCurMode = BAND_DMB;
        bDMBInit = false;
        bPIPMode = false;

        ChannelInfo& table = PlayerChannelTable();
        table.dmbCount = kListServices;
        for (int i = 0; i < kListServices; ++i) {
            ServiceEntry& entry = table.dmb[i];
            const std::string name = "Service " + std::to_string(i + 1);
            std::strncpy(entry.name, name.c_str(), sizeof(entry.name) - 1);
            entry.frequencyKhz =
                ChannelPlan[static_cast<std::size_t>(i % kChannelPlanRows)].frequencyKhz;
        }
        CHInfo = &table;

        const std::vector<BYTE> slide = SlidePixels();
        std::memcpy(abSlideBuffer.data(), slide.data(), slide.size());
        iSlideWidth = kSlideWidth;
        iSlideHeight = kSlideHeight;
    }
    CPlayerDlg dlg;
    HBITMAP windowBitmap = nullptr;
};

OfflinePlayer& Player() {
    static OfflinePlayer player;
    return player;
}

void SetScreenFull(benchmark::State& state) {
    OfflinePlayer& player = Player();
    const int screen = static_cast<int>(state.range(0));
    bPIPMode = false;
    bSlideImage = false;
    FrameCopy copy;
    Ratio ratio;
    for (auto _ : state) {
        ratio.Measure([&] { player.dlg.SetScreen(screen); }, copy);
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

void SetScreenRadioSlide(benchmark::State& state) {
    OfflinePlayer& player = Player();
    bPIPMode = false;
    FrameCopy copy;
    Ratio ratio;
    for (auto _ : state) {
        bSlideImage = true;
        ratio.Measure([&] { player.dlg.SetScreen(SCR_RADIO); }, copy);
        benchmark::ClobberMemory();
    }
    ratio.Report(state);
}
BENCHMARK(SetScreenRadioSlide);

// Times `show` with another label each round (two labels in turn, so that
// no drawing is copied from the one before), as when the station sends one.
template <typename Show>
void MeasureNewLabels(benchmark::State& state, Show show) {
    OfflinePlayer& player = Player();
    const std::u16string label = player.dlg.m_strDLS;
    FrameCopy copy;
    Ratio ratio;
    int round = 0;
    for (auto _ : state) {
        player.dlg.m_strDLS = label + (++round % 2 == 0 ? u" 1" : u" 2");
        ratio.Measure(show, copy);
        benchmark::ClobberMemory();
    }
    ratio.Report(state);
    player.dlg.m_strDLS = label;
}

// A screen composed again keeps its unchanged label's drawing; here each
// composition has a new label.
void SetScreenRadioNewLabel(benchmark::State& state) {
    OfflinePlayer& player = Player();
    bPIPMode = false;
    bSlideImage = false;
    MeasureNewLabels(state, [&] { player.dlg.SetScreen(SCR_RADIO); });
}
BENCHMARK(SetScreenRadioNewLabel);

void ShowNewLabel(benchmark::State& state) {
    OfflinePlayer& player = Player();
    bPIPMode = false;
    bSlideImage = state.range(0) != 0;
    player.dlg.SetScreen(SCR_RADIO);
    // The label notice is only taken once the middleware is up.
    bDMBInit = true;
    MeasureNewLabels(state, [&] { player.dlg.ShowLabel(); });
    bDMBInit = false;
    bSlideImage = false;
}
BENCHMARK(ShowNewLabel)->Arg(0)->Arg(1);

void SetScreenPip(benchmark::State& state) {
    OfflinePlayer& player = Player();
    bPIPMode = true;
    player.dlg.iPIPKind = static_cast<int>(state.range(0));
    const int screen = static_cast<int>(state.range(1));
    FrameCopy copy;
    Ratio ratio;
    for (auto _ : state) {
        bSlideImage = screen == SCR_RADIO;
        ratio.Measure([&] { player.dlg.SetScreen(screen); }, copy);
        benchmark::ClobberMemory();
    }
    ratio.Report(state);
    bPIPMode = false;
}
BENCHMARK(SetScreenPip)
    ->ArgsProduct({{1, 2},
                   {SCR_NORMAL, SCR_RADIO, SCR_SCAN, SCR_TUNING, SCR_NOSIGNAL, SCR_NOCHANNEL}});

// A screen shown after another: the skin bitmaps the first screen does not
// draw were let go, so the second reads its own again (SCR_LIST: the list's
// background, drawn by the list itself).
void ScreenChange(benchmark::State& state) {
    OfflinePlayer& player = Player();
    bPIPMode = false;
    bSlideImage = false;
    const int from = static_cast<int>(state.range(0));
    const int to = static_cast<int>(state.range(1));
    auto show = [&](int screen) {
        player.dlg.SetScreen(screen);
        if (screen == SCR_LIST) {
            player.dlg.iCurrentPageDMB = 0;
            benchmark::DoNotOptimize(player.dlg.DrawChannelList(BAND_DMB, 0));
        }
    };
    FrameCopy copy;
    Ratio ratio;
    for (auto _ : state) {
        show(from);
        ratio.Measure([&] { show(to); }, copy);
        benchmark::ClobberMemory();
    }
    ratio.Report(state);
}
BENCHMARK(ScreenChange)
    ->Args({SCR_NORMAL, SCR_TUNING})
    ->Args({SCR_TUNING, SCR_RADIO})
    ->Args({SCR_RADIO, SCR_LIST})
    ->Args({SCR_LIST, SCR_NORMAL});

void DrawChannelList(benchmark::State& state) {
    OfflinePlayer& player = Player();
    bPIPMode = false;
    FrameCopy copy;
    Ratio ratio;
    for (auto _ : state) {
        player.dlg.iCurrentPageDMB = 0;
        ratio.Measure([&] { benchmark::DoNotOptimize(player.dlg.DrawChannelList(BAND_DMB, 0)); },
                      copy);
        benchmark::ClobberMemory();
    }
    ratio.Report(state);
}
BENCHMARK(DrawChannelList);

void SelectListRow(benchmark::State& state) {
    OfflinePlayer& player = Player();
    bPIPMode = false;
    player.dlg.iCurrentPageDMB = 0;
    player.dlg.DrawChannelList(BAND_DMB, 0);
    FrameCopy copy;
    Ratio ratio;
    int row = 1;
    for (auto _ : state) {
        row = row == 1 ? 2 : 1;
        ratio.Measure([&] { player.dlg.SelectListRow(row); }, copy);
        benchmark::ClobberMemory();
    }
    ratio.Report(state);
}
BENCHMARK(SelectListRow);

// The slide section lives in the unit's shared memory: a scratch root keeps
// the benchmark's sections apart from any running unit.
class ScratchRoot {
public:
    ScratchRoot() {
        char pattern[] = "/tmp/korvelin-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            root_ = pattern;
            platform::SetUnitRoot(root_);
        }
    }
    ~ScratchRoot() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }

private:
    std::string root_;
};

void SlidePath(benchmark::State& state) {
    OfflinePlayer& player = Player();
    ScratchRoot root;
    if (!InitPAD()) {
        state.SkipWithError("no slide section");
        return;
    }
    std::vector<BYTE> slide = SlidePixels();
    const std::int32_t width = kSlideWidth;
    const std::int32_t height = kSlideHeight;
    BYTE* section = ThePadLink().slideView;
    std::memcpy(section + link_protocol::kSlideWidthOffset, &width, sizeof width);
    std::memcpy(section + link_protocol::kSlideHeightOffset, &height, sizeof height);
    std::memcpy(section + link_protocol::kSlidePixelsOffset, slide.data(), slide.size());

    std::vector<std::uint16_t> scaled(std::size_t{kSlideAreaWidth} * kSlideAreaHeight);
    pixman_image_t* source =
        pixman_image_create_bits(PIXMAN_r8g8b8, kSlideWidth, kSlideHeight,
                                 reinterpret_cast<uint32_t*>(slide.data()), kSlideWidth * 3);
    pixman_image_t* dest =
        pixman_image_create_bits(PIXMAN_r5g6b5, kSlideAreaWidth, kSlideAreaHeight,
                                 reinterpret_cast<uint32_t*>(scaled.data()), kSlideAreaWidth * 2);
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform,
                                pixman_double_to_fixed(double(kSlideWidth) / kSlideAreaWidth),
                                pixman_double_to_fixed(double(kSlideHeight) / kSlideAreaHeight));
    pixman_image_set_transform(source, &transform);
    pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);

    Ratio ratio;
    for (auto _ : state) {
        ratio.Measure(
            [&] {
                ReadSLS(&iSlideWidth, &iSlideHeight, abSlideBuffer.data(), abSlideBuffer.size());
                player.dlg.ForgetScaledSlide();  // a new slide, as on its notification
                player.dlg.DrawSlideImage(kSlideAreaWidth, kSlideAreaHeight);
                BitBlt(player.dlg.m_dcCompose, layout::rcVideoNormal.left,
                       layout::rcVideoNormal.top, kSlideAreaWidth, kSlideAreaHeight,
                       player.dlg.m_dcSlide, 0, 0, SRCCOPY);
            },
            [&] {
                pixman_image_composite(PIXMAN_OP_SRC, source, nullptr, dest, 0, 0, 0, 0, 0, 0,
                                       kSlideAreaWidth, kSlideAreaHeight);
            });
        benchmark::ClobberMemory();
    }
    ratio.Report(state);
    pixman_image_unref(source);
    pixman_image_unref(dest);
    ClosePAD();
}
BENCHMARK(SlidePath);

}  // namespace
