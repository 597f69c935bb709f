// The control dial of the PIP window: the first tap that only shows it, its
// timer, what each sector's press draws and each release does (also at the
// pixels two sectors share), the volume read-out, the way back to the full
// screen and the 500 ms release debounce.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/player_dlg.h"
#include "device/settings.h"
#include "platform/shell/shell_execute.h"
#include "platform/window/winuser.h"
#include "screens/layout_rects.h"
#include "screens/skin_resources.h"
#include "tests/player/on_air.h"
#include "tests/player/touch_probe.h"

using namespace playertest;
using namespace link_protocol;
using namespace layout;

namespace {

// Passed as the last field of SkinPicture for pressed sector pictures; kDialTransparent is passed
// in the same way for the dial's upper part.
constexpr COLORREF kPressedTransparent = 0xD200FF;
constexpr COLORREF kDialTransparent = 0xD200FE;
constexpr COLORREF kReadOutColour = 0x00FFB4;
constexpr COLORREF kBlack = 0x000000;
// Area where the volume read-out is checked pixel by pixel; kHalfWindow is the part that
// RedrawDial flushes to the window.
constexpr RECT kReadOutArea{97, 196, 176, 213};
constexpr RECT kHalfWindow{0, 0, 400, 480};

// Points inside one sector only, and points two areas share.
constexpr POINT kClose{200, 110};
constexpr POINT kChUp{134, 90};
constexpr POINT kChDown{134, 280};
constexpr POINT kZoom{60, 110};
constexpr POINT kVolUp{240, 184};
constexpr POINT kVolDown{30, 184};
constexpr POINT kDmb{60, 260};
constexpr POINT kDab{210, 260};
constexpr POINT kCentre{136, 184};
// Each shared point is confirmed by the PtInRegion and PtInRect asserts of the tests, so a change
// to the layout fails there first.
constexpr POINT kCloseAndVolUp{188, 164};
constexpr POINT kCloseAndChUp{152, 135};
constexpr POINT kZoomAndVolDown{72, 161};
constexpr POINT kCentreAndClose{173, 156};
constexpr POINT kCentreAndDmb{97, 212};
constexpr POINT kCentreAndDab{172, 212};

// Installs the recording launcher for the whole life of each test and removes it in the
// destructor, so no later test uses this fixture's launcher.
class PipDialTest : public OnAirTest {
protected:
    platform::RecordingLauncher launcher;
    platform::window::FakeProcess* navi = nullptr;

    PipDialTest() { platform::InstallLauncher(&launcher); }
    ~PipDialTest() override { platform::InstallLauncher(nullptr); }

    // Television in the kind-1 PIP window over a running map, the dial not
    // yet shown.
    void InPip(int kind = 1) {
        // The navi process and its window are created before the player starts, so that the player
        // has a navi window to send WM_COPYDATA to.
        navi = &h.windows().AddProcess("navi");
        navi->CreateWindow(u"Navi", u"Orlu", RECT{0, 0, 800, 480}, true);
        StartWith(3, 3);
        // Killing the tuning-fail timer keeps it from firing during the tests' Advance calls.
        KillTimer(h.playerWindow(), TIMER_CHTUNINGFAIL);
        dlg->SetScreen(SCR_NORMAL);
        dlg->SetPIPMode(true, kind);
        h.Pump();
        // Only messages caused by the test itself remain for NaviCodes.
        navi->ClearReceived();
        ASSERT_TRUE(bPIPMode);
    }
    // The dial up, as a first tap leaves it, and the next release due.
    void WithDial() {
        // One tap shows the dial; the 600 ms that follow pass the 500 ms release debounce, so the
        // test's next release is handled.
        h.TouchAt(350, 450);
        ASSERT_TRUE(dlg->m_bPIPControls);
        h.Advance(600);
    }

    bool OnWindow(const SkinPicture& picture, const RECT& at) {
        return Shows(*dlg, dlg->m_pDC, picture, at.left, at.top);
    }
    // A height of 0 means the full height of the rectangle; the television and radio sectors pass
    // 54.
    SkinPicture Pressed(HBITMAP image, const RECT& at, int height = 0) {
        return SkinPicture{image, 0, at.right - at.left, height ? height : at.bottom - at.top,
                           kPressedTransparent};
    }
    // The dial's upper part, above the band sectors and the read-out.
    SkinPicture DialTop() { return SkinPicture{dlg->m_bmpPipDial.Get(), 0, 268, 100, kDialTransparent}; }
    bool DialOnWindow() { return Shows(*dlg, dlg->m_pDC, DialTop(), 0, iDialTop); }
    // Drawing the dial again and flushing the left half removes the previous pressed picture
    // before the next check.
    void RedrawDial() {
        dlg->DrawPIPControls();
        dlg->FlushToWindow(kHalfWindow);
    }

    // Which pixels of an area have the colour, on a surface.
    std::vector<bool> ColourMask(HDC dc, const RECT& area, COLORREF colour) {
        std::vector<bool> mask;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                mask.push_back(GetPixel(dc, x, y) == colour);
            }
        }
        return mask;
    }
    // The read-out as it should look: the text drawn the same way on black.
    std::vector<bool> ExpectedReadOut(const std::u16string& text) {
        dlg->FillBlack(dlg->m_dcCompose, kReadOutArea);
        SelectObject(dlg->m_dcCompose, dlg->m_pFont19);
        SetBkMode(dlg->m_dcCompose, TRANSPARENT);
        SetTextColor(dlg->m_dcCompose, kReadOutColour);
        RECT place = kReadOutArea;
        DrawTextW(dlg->m_dcCompose, text.c_str(), static_cast<int>(text.size()), &place, DT_CENTER);
        return ColourMask(dlg->m_dcCompose, kReadOutArea, kReadOutColour);
    }
    std::vector<DWORD> NaviCodes() {
        std::vector<DWORD> codes;
        for (const auto& received : navi->ReceivedOf(WM_COPYDATA)) {
            codes.push_back(received.dwData);
        }
        return codes;
    }
    // Each click is a sound recorded by the fake window system.
    std::size_t Clicks() { return h.windows().soundsPlayed().size(); }
};

// The press draws no pressed picture but still captures the mouse; the release only shows the
// dial, with one click, and does not change the service.
TEST_F(PipDialTest, TheFirstTapOnlyShowsTheDialWithAClickUntil3000MsAfterTheLastRelease) {
    InPip();
    const int service = dlg->m_iCurDMB;
    const std::size_t clicks = Clicks();
    h.PressAt(kChDown.x, kChDown.y);
    EXPECT_FALSE(OnWindow(Pressed(dlg->m_bmpDialChDown.Get(), rcPipChDown), rcPipChDown));
    EXPECT_EQ(GetCapture(), h.playerWindow());
    h.ReleaseAt(kChDown.x, kChDown.y);
    EXPECT_TRUE(dlg->m_bPIPControls);
    EXPECT_TRUE(DialOnWindow());
    EXPECT_EQ(dlg->m_iCurDMB, service);
    EXPECT_EQ(Clicks(), clicks + 1);

    // Television: black around the dial in the composition, and the lit
    // television sector.
    EXPECT_EQ(GetPixel(dlg->m_dcCompose, 350, 400), kBlack);
    EXPECT_TRUE(Shows(*dlg, dlg->m_pDC, SkinPicture{dlg->m_bmpDialDmbOn.Get(), 0, 59, 54, 0xFF00FF},
                      rcPipDmb.left, rcPipDmb.top));

    // A press holds the dial; the release after it gives it 3000 ms more.
    h.Advance(2000);
    h.PressAt(350, 450);
    h.Advance(5000);
    EXPECT_TRUE(dlg->m_bPIPControls);
    h.ReleaseAt(350, 450);
    h.Advance(kPipControlsMs - 1);
    EXPECT_TRUE(dlg->m_bPIPControls);
    h.Advance(1);
    EXPECT_FALSE(dlg->m_bPIPControls);
    EXPECT_FALSE(DialOnWindow());
}

// Where areas overlap, the press goes to the sector that comes first in the cases' order: exit,
// then volume up, then volume down, then previous, next, zoom, television and radio.
TEST_F(PipDialTest, EachSectorPressShowsItsPressedPictureAndSharedPixelsGoToTheFirstInOrder) {
    InPip();
    WithDial();
    struct Case {
        const char* name;
        POINT point;
        SkinBitmap CPlayerDlg::*image;
        RECT at;
        int height;
    };
    const Case cases[] = {
        {"exit", kClose, &CPlayerDlg::m_bmpDialClose, rcPipClose, 0},
        {"volume up", kVolUp, &CPlayerDlg::m_bmpDialVolUp, rcPipVolUp, 0},
        {"volume down", kVolDown, &CPlayerDlg::m_bmpDialVolDown, rcPipVolDown, 0},
        {"previous service", kChUp, &CPlayerDlg::m_bmpDialChUp, rcPipChUp, 0},
        {"next service", kChDown, &CPlayerDlg::m_bmpDialChDown, rcPipChDown, 0},
        {"zoom", kZoom, &CPlayerDlg::m_bmpDialZoom, rcPipZoom, 0},
        {"television", kDmb, &CPlayerDlg::m_bmpDialDmb, rcPipDmb, 54},
        {"radio", kDab, &CPlayerDlg::m_bmpDialDab, rcPipDab, 54},
        {"exit over volume up", kCloseAndVolUp, &CPlayerDlg::m_bmpDialClose, rcPipClose, 0},
        {"exit over previous", kCloseAndChUp, &CPlayerDlg::m_bmpDialClose, rcPipClose, 0},
        {"volume down over zoom", kZoomAndVolDown, &CPlayerDlg::m_bmpDialVolDown, rcPipVolDown, 0},
    };
    // The shared points are shared indeed.
    ASSERT_TRUE(PtInRegion(rgnPipClose, kCloseAndVolUp.x, kCloseAndVolUp.y));
    ASSERT_TRUE(PtInRegion(rgnPipVolUp, kCloseAndVolUp.x, kCloseAndVolUp.y));
    ASSERT_TRUE(PtInRegion(rgnPipClose, kCloseAndChUp.x, kCloseAndChUp.y));
    ASSERT_TRUE(PtInRegion(rgnPipChUp, kCloseAndChUp.x, kCloseAndChUp.y));
    ASSERT_TRUE(PtInRegion(rgnPipZoom, kZoomAndVolDown.x, kZoomAndVolDown.y));
    ASSERT_TRUE(PtInRegion(rgnPipVolDown, kZoomAndVolDown.x, kZoomAndVolDown.y));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RedrawDial();
        const SkinPicture picture = Pressed((dlg->*c.image).Get(), c.at, c.height);
        // Asserting absence first makes sure the press itself draws the picture, not the earlier
        // redraw.
        ASSERT_FALSE(OnWindow(picture, c.at));
        RawPress(h, c.point.x, c.point.y);
        EXPECT_TRUE(OnWindow(picture, c.at));
        h.Pump();
    }
    // The centre has no press of its own.
    RedrawDial();
    // The centre is checked with the black mask of the whole half-window, which must not change at
    // all.
    const std::vector<bool> before = ColourMask(dlg->m_pDC, kHalfWindow, kBlack);
    h.PressAt(kCentre.x, kCentre.y);
    EXPECT_EQ(ColourMask(dlg->m_pDC, kHalfWindow, kBlack), before);
}

// Release order differs from press order: the band sectors and exit take their shared pixels from
// the centre, and zoom takes them from volume down.
TEST_F(PipDialTest, ReleasesActInTheirOwnOrder) {
    InPip();
    for (POINT p : {kCentreAndClose, kCentreAndDmb, kCentreAndDab}) {
        ASSERT_TRUE(PtInRect(&rcPipCentre, p));
    }
    ASSERT_TRUE(PtInRegion(rgnPipDab, kCentreAndDab.x, kCentreAndDab.y));
    ASSERT_TRUE(PtInRegion(rgnPipDmb, kCentreAndDmb.x, kCentreAndDmb.y));
    ASSERT_TRUE(PtInRegion(rgnPipClose, kCentreAndClose.x, kCentreAndClose.y));
    struct Case {
        const char* name;
        POINT point;
        std::function<void()> arrange;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"next service", kChDown, [&] { dlg->m_iCurDMB = 0; },
         [&] {
             // From service 0, next plays service 1 on the television band.
             EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE).back(), Int32s({1, BAND_DMB}));
         }},
        {"previous service", kChUp, [&] { dlg->m_iCurDMB = 1; },
         [&] {
             EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE).back(), Int32s({0, BAND_DMB}));
         }},
        {"radio", kDab, [] {}, [&] { EXPECT_EQ(dlg->m_iCurMode, BAND_DAB); }},
        {"radio before the centre", kCentreAndDab, [] {},
         [&] { EXPECT_EQ(dlg->m_iCurMode, BAND_DAB); }},
        {"television", kDmb, [&] { dlg->m_iCurMode = BAND_DAB; },
         [&] { EXPECT_EQ(dlg->m_iCurMode, BAND_DMB); }},
        {"television before the centre", kCentreAndDmb, [&] { dlg->m_iCurMode = BAND_DAB; },
         [&] { EXPECT_EQ(dlg->m_iCurMode, BAND_DMB); }},
        {"zoom before volume down", kZoomAndVolDown, [] {},
         [&] {
             // The zoom release switches the window from kind 1 to kind 2 and sends the navi one
             // message with this code.
             EXPECT_EQ(dlg->iPIPKind, 2);
             EXPECT_EQ(NaviCodes(), std::vector<DWORD>{1037});
         }},
        {"volume up has no release", kVolUp, [] {},
         [&] { EXPECT_TRUE(h.middleware().RequestsOf(TDMB_PLAYSERVICE).empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts over from the same state: PIP kind 1, television, dial shown, and 600
        // ms after the last release so the debounce does not swallow it.
        dlg->SetPIPMode(true, 1);
        dlg->m_iCurMode = BAND_DMB;
        c.arrange();
        dlg->m_bPIPControls = true;
        h.Advance(600);
        h.middleware().ClearRequests();
        navi->ClearReceived();
        const std::size_t clicks = Clicks();
        h.ReleaseAt(c.point.x, c.point.y);
        c.check();
        EXPECT_TRUE(bPIPMode);
        EXPECT_FALSE(dlg->m_bClosing);
        // Of these points only kVolUp has x = 240; volume up acts on the press and has no release,
        // so no click is expected for it.
        if (c.point.x != kVolUp.x) {
            EXPECT_EQ(Clicks(), clicks + 1);
        }
    }
}

// Runs the exit test once for each point where the exit sector should win.
class DialExitTest : public PipDialTest, public ::testing::WithParamInterface<POINT> {};

TEST_P(DialExitTest, TheExitSectorWinsItsSharedPixelsAndClosesThePlayer) {
    InPip();
    WithDial();
    h.ReleaseAt(GetParam().x, GetParam().y);
    EXPECT_TRUE(dlg->m_bClosing);
}

// Names each instance from its point, for example At200_110 for kClose.
INSTANTIATE_TEST_SUITE_P(Points, DialExitTest,
                         ::testing::Values(kClose, kCloseAndVolUp, kCloseAndChUp, kCentreAndClose),
                         [](const ::testing::TestParamInfo<POINT>& info) {
                             return "At" + std::to_string(info.param.x) + "_" +
                                    std::to_string(info.param.y);
                         });

// Both ways out of the PIP window to the full screen: television comes back
// as full-screen video, any other screen with its control bar.
TEST_F(PipDialTest, TheCentreAndTheWideZoomReturnToTheFullScreen) {
    struct Case {
        const char* name;
        int kind;
        POINT point;
        int screen;
    };
    // InPip runs only for the first case; the later cases reuse the same player and reset the
    // band, screen, kind and m_bWaitNavi themselves.
    for (const Case& c : {Case{"centre on television", 1, kCentre, SCR_NORMAL},
                          Case{"centre on radio", 2, kCentre, SCR_RADIO},
                          Case{"zoom of the wide window", 2, kZoom, SCR_NORMAL}}) {
        SCOPED_TRACE(c.name);
        if (navi == nullptr) {
            InPip(c.kind);
        }
        dlg->m_iCurMode = c.screen == SCR_RADIO ? BAND_DAB : BAND_DMB;
        dlg->ScreenMode = c.screen;
        dlg->SetPIPMode(true, c.kind);
        dlg->m_bWaitNavi = true;
        WithDial();
        navi->ClearReceived();
        h.ReleaseAt(c.point.x, c.point.y);
        EXPECT_FALSE(bPIPMode);
        EXPECT_FALSE(dlg->m_bPIPControls);
        EXPECT_EQ(dlg->iPIPKind, 1);
        // Full-screen mode and its registry value are set only when the screen is SCR_NORMAL; the
        // radio screen returns with both off.
        EXPECT_EQ(dlg->DM_FULL, c.screen == SCR_NORMAL);
        EXPECT_EQ(RegistryDword(kTeluvarKey, kFullValue), c.screen == SCR_NORMAL ? 1u : 0u);
        EXPECT_EQ(RegistryDword(kPlayerKey, kPipValue), 0u);
        EXPECT_EQ(NaviCodes(), std::vector<DWORD>{1038});
        RECT r{};
        GetWindowRect(h.playerWindow(), &r);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.right, 800);
        EXPECT_TRUE(IsWindowVisible(h.playerWindow()));
        EXPECT_EQ(dlg->ScreenMode, c.screen);
        // The centre brings the player to the foreground; the zoom case is checked instead by
        // m_bWaitNavi being cleared.
        if (c.point.x == kCentre.x) {
            EXPECT_EQ(GetForegroundWindow(), h.playerWindow());
        } else {
            EXPECT_FALSE(dlg->m_bWaitNavi);
        }
    }
}

// Each volume press changes currentVolume by one, and the read-out shows the new level before the
// pump; the click comes with the pump.
TEST_F(PipDialTest, VolumePressesStepAndShowTheLevelInTheCentre) {
    InPip();
    WithDial();
    dlg->currentVolume = 5;
    RedrawDial();
    const std::size_t clicks = Clicks();
    RawPress(h, kVolUp.x, kVolUp.y);
    EXPECT_EQ(dlg->currentVolume, 6);
    EXPECT_EQ(ColourMask(dlg->m_pDC, kReadOutArea, kReadOutColour), ExpectedReadOut(u"VOL:6"));
    h.Pump();
    EXPECT_EQ(Clicks(), clicks + 1);  // the step's own click

    RedrawDial();
    RawPress(h, kVolDown.x, kVolDown.y);
    EXPECT_EQ(dlg->currentVolume, 5);
    EXPECT_EQ(ColourMask(dlg->m_pDC, kReadOutArea, kReadOutColour), ExpectedReadOut(u"VOL:5"));
    h.Pump();
    EXPECT_EQ(Clicks(), clicks + 2);

    // Disabled: no step, no picture, no read-out.
    dlg->iVolumeDisable = true;
    RedrawDial();
    const std::vector<bool> none = ColourMask(dlg->m_pDC, kReadOutArea, kReadOutColour);
    RawPress(h, kVolUp.x, kVolUp.y);
    RawPress(h, kVolDown.x, kVolDown.y);
    EXPECT_EQ(dlg->currentVolume, 5);
    EXPECT_EQ(ColourMask(dlg->m_pDC, kReadOutArea, kReadOutColour), none);
    EXPECT_FALSE(OnWindow(Pressed(dlg->m_bmpDialVolUp.Get(), rcPipVolUp), rcPipVolUp));
}

// The lit sector follows m_iCurMode; the composition is black around the dial only on the
// television screen.
TEST_F(PipDialTest, TheDialLightsTheCurrentBandAndOnlyTelevisionBlacksTheWindow) {
    InPip(2);
    dlg->m_bPIPControls = true;
    const SkinPicture dmbLit{dlg->m_bmpDialDmbOn.Get(), 0, 59, 54, 0xFF00FF};
    const SkinPicture dabLit{dlg->m_bmpDialDabOn.Get(), 0, 59, 54, 0xFF00FF};

    dlg->m_iCurMode = BAND_DAB;
    dlg->SetScreen(SCR_RADIO);  // the composer draws the dial with the screen
    EXPECT_TRUE(DialOnWindow());
    EXPECT_TRUE(Shows(*dlg, dlg->m_pDC, dabLit, rcPipDab.left, rcPipDab.top));
    EXPECT_FALSE(Shows(*dlg, dlg->m_pDC, dmbLit, rcPipDmb.left, rcPipDmb.top));
    // At (550, 300) the radio screen's panel stays visible behind the dial.
    EXPECT_NE(GetPixel(dlg->m_dcCompose, 550, 300), kBlack);  // the radio panel

    dlg->m_iCurMode = BAND_DMB;
    dlg->ScreenMode = SCR_NORMAL;
    dlg->DrawPIPControls();
    EXPECT_EQ(GetPixel(dlg->m_dcCompose, 550, 300), kBlack);
    EXPECT_TRUE(Shows(*dlg, dlg->m_dcCompose, dmbLit, rcPipDmb.left, rcPipDmb.top));

    // Without the dial the composer leaves it out; an unknown kind draws none.
    dlg->m_bPIPControls = false;
    dlg->SetScreen(SCR_NOSIGNAL);
    EXPECT_FALSE(DialOnWindow());
    // Kind 3 is neither 1 nor 2, and DrawPIPControls draws no dial for it.
    dlg->iPIPKind = 3;
    dlg->DrawPIPControls();
    EXPECT_FALSE(Shows(*dlg, dlg->m_dcCompose, DialTop(), 0, iDialTop));
}

// 500 ms in the PIP window, and a bounce there restarts the count.
TEST_F(PipDialTest, ReleasesWithin500MsOfTheLastOneAreIgnoredAndRestartTheCount) {
    InPip();
    dlg->m_iCurDMB = 0;
    h.TouchAt(350, 450);  // shows the dial: accepted
    h.Advance(499);
    h.TouchAt(kChDown.x, kChDown.y);
    EXPECT_TRUE(h.Logged(u"PIP_____return Tick = 499\r\n"));
    h.Advance(499);
    h.TouchAt(kChDown.x, kChDown.y);
    EXPECT_EQ(dlg->m_iCurDMB, 0);
    EXPECT_TRUE(dlg->m_bPIPControls);
    h.Advance(500);
    h.TouchAt(kChDown.x, kChDown.y);
    EXPECT_EQ(dlg->m_iCurDMB, 1);
}

}  // namespace
