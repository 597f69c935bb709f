// Touches on the full-screen screens and the channel list as messages at
// exact client coordinates: what each press draws, what each release does,
// the guards that refuse a touch, the release debounce and the control
// bar's timer.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/player_dlg.h"
#include "app/registered_messages.h"
#include "device/launch.h"
#include "device/settings.h"
#include "platform/shell/shell_execute.h"
#include "platform/window/winuser.h"
#include "screens/channel_list.h"
#include "screens/layout_rects.h"
#include "tests/player/on_air.h"
#include "tests/player/touch_probe.h"

using namespace playertest;
using namespace link_protocol;
using namespace layout;

namespace {

constexpr COLORREF kMagenta = 0xFF00FF;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kBlack = 0x000000;

class TouchTest : public OnAirTest {
protected:
    platform::RecordingLauncher launcher;

    TouchTest() { platform::InstallLauncher(&launcher); }
    ~TouchTest() override { platform::InstallLauncher(nullptr); }

    // Two services in each band, television playing with the control bar.
    void OnTelevision() {
        StartWith(2, 2);
        // No play start comes: the tuning timeout stays out of the way.
        KillTimer(h.playerWindow(), TIMER_CHTUNINGFAIL);
        dlg->m_bTuning = false;
        ShowScreen(SCR_NORMAL);
    }
    void ShowScreen(int screen) {
        if (screen == SCR_LIST) {
            ASSERT_EQ(dlg->DrawChannelList(dlg->m_iCurMode, 0), 1);
        }
        dlg->SetScreen(screen);
        h.Pump();
    }

public:
    // The skin's strips, cut as the image lists are (public: the press table
    // names them by member pointer).
    SkinPicture TopBar(int cell) { return StripCell(dlg->m_bmpTopBar.Get(), 37, 36, cell, kMagenta); }
    SkinPicture ControlBar(int cell) {
        return StripCell(dlg->m_bmpControlBar.Get(), 60, 49, cell, kBlue);
    }
    SkinPicture SideArrows(int cell) {
        return StripCell(dlg->m_bmpSideArrows.Get(), 50, 37, cell, kBlack);
    }
    SkinPicture ListArrows(int cell) {
        return StripCell(dlg->m_bmpListArrows.Get(), 37, 32, cell, kBlack);
    }
    SkinPicture VolumeButtons(int cell) {
        return StripCell(dlg->m_bmpVolumeButtons.Get(), 35, 35, cell, kBlack);
    }
    SkinPicture RoundButtons(int cell) {
        return StripCell(dlg->m_bmpRoundButtons.Get(), 82, 82, cell, kMagenta);
    }

protected:
    bool OnWindowAt(const SkinPicture& picture, const RECT& at) {
        return Shows(*dlg, dlg->m_pDC, picture, at.left, at.top);
    }
    // Blacks out an area on the window and in the composition, so that a
    // picture found there afterwards was drawn by what came after.
    void Blank(const RECT& area) {
        dlg->FillBlack(dlg->m_dcCompose, area);
        dlg->FillBlack(dlg->m_pDC, area);
    }

    // The next release is not taken for a bounce of the last one.
    void PastDebounce() { h.Advance(500); }
    // Handling a touch takes time of its own (each middleware request
    // pauses), so waits are measured from the last accepted release.
    void AdvanceToSinceLastRelease(DWORD ms) {
        const DWORD due = dwLastTouchTick + ms;
        ASSERT_GE(due, GetTickCount());
        h.Advance(due - GetTickCount());
    }
    bool Captured() { return GetCapture() == h.playerWindow(); }
    std::size_t Clicks() { return h.windows().soundsPlayed().size(); }
};

// What the press of each button draws, on the window, before anything it
// queued is handled.
TEST_F(TouchTest, EachPressShowsItsPressedImage) {
    struct Case {
        const char* name;
        int screen;
        POINT point;
        SkinPicture (TouchTest::*picture)(int);
        int cell;
        RECT at;
    };
    const Case cases[] = {
        {"exit", SCR_NORMAL, {760, 20}, &TouchTest::TopBar, 2, rcTop3},
        {"home, after its pause", SCR_NORMAL, {700, 20}, &TouchTest::TopBar, 3, rcTop2},
        {"mute, now muted", SCR_NORMAL, {640, 20}, &TouchTest::TopBar, 11, rcTop1},
        {"navigation", SCR_NORMAL, {700, 430}, &TouchTest::ControlBar, 14, rcPipButton},
        {"television", SCR_NORMAL, {80, 430}, &TouchTest::ControlBar, 10, rcDmbButton},
        {"radio", SCR_NORMAL, {230, 430}, &TouchTest::ControlBar, 11, rcDabButton},
        {"list, on its top row", SCR_NORMAL, {540, 407}, &TouchTest::ControlBar, 13, rcListButton},
        {"scan", SCR_NORMAL, {400, 430}, &TouchTest::ControlBar, 12, rcScanButton},
        {"volume minus", SCR_NORMAL, {370, 20}, &TouchTest::VolumeButtons, 2, rcVolumeDown},
        {"volume plus", SCR_NORMAL, {570, 20}, &TouchTest::VolumeButtons, 3, rcVolumeUp},
        {"transmitter, off", SCR_NORMAL, {700, 200}, &TouchTest::RoundButtons, 5, rcFMT},
        {"previous service", SCR_SCAN, {80, 130}, &TouchTest::SideArrows, 5, rcPrevIcon},
        {"next service", SCR_SCAN, {80, 300}, &TouchTest::SideArrows, 2, rcNextIcon},
        {"list back", SCR_LIST, {760, 20}, &TouchTest::TopBar, 5, rcTop3},
        {"list mute, now muted", SCR_LIST, {700, 20}, &TouchTest::TopBar, 11, rcTop2},
        {"list OK", SCR_LIST, {390, 420}, &TouchTest::RoundButtons, 2, rcListOK},
        {"page up, after its pause", SCR_LIST, {700, 140}, &TouchTest::ListArrows, 0, rcListPageUp},
        {"page down, after its pause",
         SCR_LIST,
         {700, 360},
         &TouchTest::ListArrows,
         3,
         rcListPageDown},
    };
    OnTelevision();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg->bMuteStat = false;
        dlg->m_bFMTOn = false;
        ShowScreen(c.screen);
        Blank(c.at);
        const SkinPicture picture = (this->*c.picture)(c.cell);
        ASSERT_FALSE(OnWindowAt(picture, c.at));
        RawPress(h, c.point.x, c.point.y);
        EXPECT_TRUE(OnWindowAt(picture, c.at));
        EXPECT_TRUE(Captured());
        h.Pump();
        ReleaseCapture();
    }
}

TEST_F(TouchTest, BandPressesShowThePressedBandBesideTheOtherOneUnlit) {
    OnTelevision();
    Blank(rcDabButton);
    RawPress(h, 100, 450);
    EXPECT_TRUE(OnWindowAt(ControlBar(1), rcDabButton));
    Blank(rcDmbButton);
    RawPress(h, 260, 450);
    EXPECT_TRUE(OnWindowAt(ControlBar(0), rcDmbButton));
    EXPECT_TRUE(OnWindowAt(ControlBar(11), rcDabButton));
}

// Shared and neighbouring pixels: the list button starts one row above the
// rest of the control bar, and right and bottom edges are outside.
TEST_F(TouchTest, EdgesDecideWhichButtonAPixelBelongsTo) {
    OnTelevision();
    struct Case {
        POINT point;
        bool listPressed;
        bool televisionPressed;
    };
    for (const Case& c : {Case{{526, 407}, true, false}, Case{{585, 455}, true, false},
                          Case{{526, 456}, false, false}, Case{{586, 430}, false, false},
                          Case{{58, 407}, false, false}, Case{{58, 408}, false, true},
                          Case{{118, 430}, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        Blank(rcListButton);
        Blank(rcDmbButton);
        RawPress(h, c.point.x, c.point.y);
        EXPECT_EQ(OnWindowAt(ControlBar(13), rcListButton), c.listPressed);
        EXPECT_EQ(OnWindowAt(ControlBar(10), rcDmbButton), c.televisionPressed);
        h.Pump();
    }
}

TEST_F(TouchTest, MuteInvertsAfterItsPauseAndShowsTheNewState) {
    OnTelevision();
    dlg->currentVolume = 5;
    const DWORD before = GetTickCount();
    h.PressAt(640, 20);
    EXPECT_TRUE(dlg->bMuteStat);
    EXPECT_EQ(GetTickCount() - before, 100u);
    EXPECT_TRUE(OnWindowAt(TopBar(11), rcTop1));
    h.PressAt(640, 20);
    EXPECT_FALSE(dlg->bMuteStat);
    EXPECT_TRUE(OnWindowAt(TopBar(6), rcTop1));
}

// Every guard returns silently: no image, no sound, no change, and the
// pointer is not taken.
TEST_F(TouchTest, GuardsRefuseTheirPresses) {
    OnTelevision();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        POINT point;
        RECT watched;
    };
    const Case cases[] = {
        {"slider while the volume is disabled",
         [&] { dlg->iVolumeDisable = true; },
         {500, 20},
         rcVolumeTouch},
        {"minus while disabled", [&] { dlg->iVolumeDisable = true; }, {370, 20}, rcVolumeDown},
        {"plus while disabled", [&] { dlg->iVolumeDisable = true; }, {570, 20}, rcVolumeUp},
        {"mute while disabled", [&] { dlg->iVolumeDisable = true; }, {640, 20}, rcTop1},
        {"mute at volume 0", [&] { dlg->currentVolume = 0; }, {640, 20}, rcTop1},
        {"list mute at volume 0",
         [&] {
             dlg->currentVolume = 0;
             ShowScreen(SCR_LIST);
         },
         {700, 20},
         rcTop2},
        {"television on the scan screen", [&] { ShowScreen(SCR_SCAN); }, {80, 430}, rcDmbButton},
        {"radio on the scan screen", [&] { ShowScreen(SCR_SCAN); }, {230, 430}, rcDabButton},
        {"list of a band without services",
         [&] {
             dlg->m_iCurMode = BAND_DAB;
             CHInfo->dabCount = 0;
         },
         {540, 430},
         rcListButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg->iVolumeDisable = false;
        dlg->currentVolume = 5;
        dlg->bMuteStat = false;
        dlg->m_iCurMode = BAND_DMB;
        CHInfo->dabCount = 2;
        ShowScreen(SCR_NORMAL);
        c.arrange();
        const int screen = dlg->ScreenMode;
        const int volume = dlg->currentVolume;
        const std::size_t clicks = Clicks();
        Blank(c.watched);
        ReleaseCapture();
        h.PressAt(c.point.x, c.point.y);
        EXPECT_FALSE(Captured());
        EXPECT_EQ(Clicks(), clicks);
        EXPECT_EQ(dlg->currentVolume, volume);
        EXPECT_FALSE(dlg->bMuteStat);
        EXPECT_EQ(dlg->ScreenMode, screen);
        EXPECT_EQ(GetPixel(dlg->m_pDC, c.watched.left + 10, c.watched.top + 10), kBlack);
    }
}

TEST_F(TouchTest, TheScanScreenRefusesTheBandListScanServiceAndVideoButtons) {
    OnTelevision();
    ShowScreen(SCR_SCAN);
    const int band = dlg->m_iCurMode;
    const int service = dlg->m_iCurDMB;
    for (POINT p : {POINT{80, 430}, POINT{230, 430}, POINT{540, 430}, POINT{400, 430},
                    POINT{80, 130}, POINT{80, 300}, POINT{400, 200}}) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        Blank(rcListButton);
        Blank(rcScanButton);
        h.middleware().ClearRequests();
        PastDebounce();
        h.TouchAt(p.x, p.y);
        EXPECT_EQ(dlg->ScreenMode, SCR_SCAN);
        EXPECT_EQ(dlg->m_iCurMode, band);
        EXPECT_EQ(dlg->m_iCurDMB, service);
        EXPECT_TRUE(h.middleware().RequestsOf(TDMB_PLAYSERVICE).empty());
        EXPECT_TRUE(h.middleware().RequestsOf(TDMB_STARTSEARCH).empty());
        EXPECT_FALSE(dlg->DM_FULL);
    }
}

TEST_F(TouchTest, TheScanScreenKeepsExitHomeNavigationVolumeMuteAndTransmitter) {
    platform::window::FakeProcess& navi = h.windows().AddProcess("navi");
    navi.CreateWindow(u"Navi", u"Orlu", RECT{0, 0, 800, 480}, false);
    OnTelevision();
    ShowScreen(SCR_SCAN);
    dlg->m_bScanning = true;
    auto volumeAnnounced = [&] {
        const auto sent = h.shell().ReceivedOf(WM_APP_VOLSET);
        return sent.empty() ? -1 : static_cast<int>(sent.back().wParam);
    };
    dlg->currentVolume = 5;
    struct VolumeCase {
        const char* name;
        POINT point;
        int volume;
    };
    for (const VolumeCase& c : {VolumeCase{"minus", {370, 20}, 4}, VolumeCase{"plus", {570, 20}, 5},
                                VolumeCase{"slider", {480, 20}, 6}}) {
        SCOPED_TRACE(c.name);
        PastDebounce();
        h.TouchAt(c.point.x, c.point.y);
        EXPECT_EQ(dlg->currentVolume, c.volume);
        EXPECT_EQ(volumeAnnounced(), c.volume);
    }
    PastDebounce();
    h.TouchAt(640, 20);
    EXPECT_TRUE(dlg->bMuteStat);
    ASSERT_FALSE(h.shell().ReceivedOf(WM_APP_MUTESET).empty());
    EXPECT_EQ(h.shell().ReceivedOf(WM_APP_MUTESET).back().wParam, 1u);

    // The transmitter.
    dlg->m_bFMTOn = false;
    PastDebounce();
    h.TouchAt(700, 200);
    EXPECT_TRUE(dlg->m_bFMTOn);
    ASSERT_EQ(launcher.Launches().size(), 1u);
    EXPECT_EQ(launcher.Launches()[0].file, kFmtProgram);
    EXPECT_EQ(launcher.Launches()[0].parameters, u"2");

    // Navigation: the scan screen goes into the PIP window over the map.
    PastDebounce();
    h.TouchAt(700, 430);
    EXPECT_TRUE(bPIPMode);
    EXPECT_EQ(dlg->ScreenMode, SCR_SCAN);
    ASSERT_EQ(navi.ReceivedOf(WM_COPYDATA).size(), 1u);
    EXPECT_EQ(navi.ReceivedOf(WM_COPYDATA)[0].dwData, 1036u);
    h.SendFromShell(WM_SH_DMBFULL, 0, 0);
    h.Pump();
    ASSERT_FALSE(bPIPMode);

    // Home: the shell comes forward, the player hides.
    h.middleware().ClearRequests();
    PastDebounce();
    h.TouchAt(710, 20);
    EXPECT_FALSE(IsWindowVisible(h.playerWindow()));
    EXPECT_FALSE(dlg->m_bActive);
    ASSERT_FALSE(PayloadsOf(TDMB_SHOWVIDEO).empty());
    for (const Bytes& shown : PayloadsOf(TDMB_SHOWVIDEO)) {
        EXPECT_EQ(shown, Bytes{0});
    }

    // Exit, while the scan runs: the search is cancelled and the player stays.
    h.middleware().ClearRequests();
    PastDebounce();
    h.TouchAt(770, 20);
    EXPECT_EQ(h.middleware().RequestsOf(TDMB_CANCELSEARCH).size(), 1u);
    EXPECT_TRUE(h.middleware().RequestsOf(TDMB_CLOSE).empty());
    EXPECT_FALSE(dlg->ModalEnded());
    EXPECT_FALSE(dlg->m_bClosing);
}

TEST_F(TouchTest, ServiceArrowsActOnThePressAndNotOnTheRelease) {
    OnTelevision();
    dlg->m_iCurDMB = 0;
    h.PressAt(80, 300);
    EXPECT_EQ(dlg->m_iCurDMB, 1);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE).back(), Int32s({1, BAND_DMB}));
    h.middleware().ClearRequests();
    PastDebounce();
    h.ReleaseAt(80, 300);
    EXPECT_TRUE(h.middleware().RequestsOf(TDMB_PLAYSERVICE).empty());
    h.PressAt(80, 130);
    EXPECT_EQ(dlg->m_iCurDMB, 0);
}

TEST_F(TouchTest, ControlBarReleasesSwitchBandsAndTheVideoTapFillsTheScreen) {
    OnTelevision();
    h.TouchAt(230, 430);
    EXPECT_EQ(dlg->m_iCurMode, BAND_DAB);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE).back(), Int32s({dlg->m_iCurDAB, BAND_DAB}));
    PastDebounce();
    h.TouchAt(80, 430);
    EXPECT_EQ(dlg->m_iCurMode, BAND_DMB);

    // The video tap only on the television screen.
    ShowScreen(SCR_TUNING);
    PastDebounce();
    h.TouchAt(400, 200);
    EXPECT_FALSE(dlg->DM_FULL);
    ShowScreen(SCR_NORMAL);
    PastDebounce();
    h.TouchAt(641, 349);
    EXPECT_TRUE(dlg->DM_FULL);
    EXPECT_EQ(RegistryDword(kTeluvarKey, kFullValue), 1u);
    EXPECT_EQ(PayloadsOf(TDMB_SETVIDEOWINDOW).back(), Int32s({0, 0, 800, 480}));
}

TEST_F(TouchTest, TheScanButtonStartsAScanOnItsRelease) {
    OnTelevision();
    h.PressAt(400, 430);
    EXPECT_TRUE(h.middleware().RequestsOf(TDMB_STARTSEARCH).empty());
    const std::size_t clicks = Clicks();
    h.ReleaseAt(400, 430);
    EXPECT_EQ(h.middleware().RequestsOf(TDMB_STARTSEARCH).size(), 1u);
    EXPECT_EQ(dlg->ScreenMode, SCR_SCAN);
    EXPECT_GT(Clicks(), clicks);
}

// The slider sets the level under the finger on the press; on the full
// screen a touch at the top step while already there does nothing at all.
TEST_F(TouchTest, TheSliderSetsTheLevelUnderTheFinger) {
    OnTelevision();
    struct Case {
        int screen, before, x, after;
        bool acted;
    };
    for (const Case& c : {Case{SCR_NORMAL, 5, 402, 0, true}, Case{SCR_NORMAL, 5, 530, 9, true},
                          Case{SCR_NORMAL, 9, 531, 10, true}, Case{SCR_NORMAL, 10, 546, 10, false},
                          Case{SCR_LIST, 10, 546, 10, true}, Case{SCR_LIST, 5, 415, 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.screen << " " << c.before << " x " << c.x);
        ShowScreen(c.screen);
        dlg->currentVolume = c.before;
        ReleaseCapture();
        const std::size_t clicks = Clicks();
        h.PressAt(c.x, 20);
        EXPECT_EQ(dlg->currentVolume, c.after);
        EXPECT_EQ(Clicks() > clicks, c.acted);
        EXPECT_EQ(Captured(), c.acted);
    }
    EXPECT_TRUE(h.Logged(u"_rTouchVolume:: currentVolume 9 \r\n"));
}

// With the video on the whole screen, the first tap anywhere brings the
// control bar back and does nothing else, on press or release.
TEST_F(TouchTest, TheFirstTapOnFullScreenVideoOnlyBringsTheControlsBack) {
    OnTelevision();
    dlg->DM_FULL = true;
    ShowScreen(SCR_NORMAL);
    h.middleware().ClearRequests();
    const std::size_t clicks = Clicks();
    h.PressAt(230, 430);  // the radio button, under the video
    EXPECT_EQ(GetPixel(dlg->m_pDC, 240, 430), kBlack);
    EXPECT_EQ(Clicks(), clicks);
    h.ReleaseAt(230, 430);
    EXPECT_FALSE(dlg->DM_FULL);
    EXPECT_EQ(dlg->m_iCurMode, BAND_DMB);
    EXPECT_EQ(RegistryDword(kTeluvarKey, kFullValue), 0u);
    EXPECT_EQ(PayloadsOf(TDMB_SETVIDEOWINDOW).back(), Int32s({158, 86, 484, 260}));
    EXPECT_TRUE(h.middleware().RequestsOf(TDMB_PLAYSERVICE).empty());
}

TEST_F(TouchTest, HomeHandsTheScreenToTheShell) {
    OnTelevision();
    h.middleware().ClearRequests();
    h.TouchAt(700, 20);
    ASSERT_FALSE(PayloadsOf(TDMB_SHOWVIDEO).empty());
    for (const Bytes& shown : PayloadsOf(TDMB_SHOWVIDEO)) {
        EXPECT_EQ(shown, Bytes{0});
    }
    EXPECT_TRUE(h.Logged(u"Vornhalle HWND \r\n"));
    EXPECT_EQ(GetForegroundWindow(), h.shellWindow());
    EXPECT_FALSE(IsWindowVisible(h.playerWindow()));
    EXPECT_FALSE(dlg->m_bActive);

    // Without a shell the player still steps aside.
    ShowWindow(h.playerWindow(), SW_SHOW);
    dlg->m_bActive = true;
    h.shell().DestroyWindow(h.shellWindow());
    PastDebounce();
    h.TouchAt(700, 20);
    EXPECT_FALSE(IsWindowVisible(h.playerWindow()));
    EXPECT_FALSE(dlg->m_bActive);
}

// A press takes the pointer for the player's window and never gives it back;
// once home has handed the screen over, the next tap on the shell must still
// reach the shell and not the hidden player.
TEST_F(TouchTest, AfterHomeTheShellGetsTheNextTap) {
    OnTelevision();
    h.windows().Tap(700, 20);  // through the window manager, as the panel gives it
    h.Pump();
    ASSERT_FALSE(IsWindowVisible(h.playerWindow()));
    ASSERT_EQ(GetCapture(), h.playerWindow());
    h.shell().ClearReceived();
    h.Advance(500);
    h.windows().Tap(770, 20);  // where the player's exit button was
    h.Pump();
    EXPECT_EQ(h.shell().ReceivedOf(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(h.shell().ReceivedOf(WM_LBUTTONUP).size(), 1u);
    EXPECT_FALSE(dlg->m_bClosing);
}

TEST_F(TouchTest, HomeAndNavigationRefuseReleasesBeforeTheLinkIsUp) {
    CreateWith(2, 2);
    dlg->ScreenMode = SCR_NOCHANNEL;
    h.Advance(1000);
    for (POINT p : {POINT{700, 20}, POINT{700, 430}}) {
        h.TouchAt(p.x, p.y);
        EXPECT_TRUE(IsWindowVisible(h.playerWindow()));
        EXPECT_TRUE(dlg->m_bActive);
        EXPECT_EQ(dwLastTouchTick, 0u);  // an early return is no accepted release
    }
    EXPECT_TRUE(h.middleware().requests().empty());
}

TEST_F(TouchTest, NavigationShowsTheRunningMapWithThePlayerAsItsPipWindow) {
    platform::window::FakeProcess& navi = h.windows().AddProcess("navi");
    const HWND naviWindow = navi.CreateWindow(u"Navi", u"Orlu", RECT{0, 0, 800, 480}, false);
    OnTelevision();
    dlg->iPIPKind = 2;
    h.TouchAt(700, 430);
    EXPECT_TRUE(IsWindowVisible(naviWindow));
    EXPECT_TRUE(bPIPMode);
    EXPECT_EQ(dlg->iPIPKind, 2);
    EXPECT_EQ(PayloadsOf(TDMB_SETVIDEOWINDOW).back(), Int32s({200, 0, 599, 480}));
    ASSERT_EQ(navi.ReceivedOf(WM_COPYDATA).size(), 1u);
    EXPECT_EQ(navi.ReceivedOf(WM_COPYDATA)[0].dwData, 1037u);
}

TEST_F(TouchTest, NavigationLaunchesTheMapWhenItIsInstalledAndWaitsForIt) {
    OnTelevision();
    // Not installed: nothing is launched and nothing changes.
    h.middleware().ClearRequests();
    h.TouchAt(700, 430);
    EXPECT_TRUE(launcher.Launches().empty());
    EXPECT_TRUE(h.middleware().RequestsOf(TDMB_SETDECODING).empty());
    EXPECT_TRUE(dlg->m_bActive);
    EXPECT_TRUE(IsWindowVisible(h.playerWindow()));

    std::filesystem::create_directories(h.HostPath(u"\\Storage Card2\\Wendmap_Orlu\\Bin"));
    h.PutFile(kNaviPath2, Bytes{0});
    launcher.FailFor(kNaviPath1, ERROR_FILE_NOT_FOUND);
    PastDebounce();
    const DWORD before = GetTickCount();
    h.TouchAt(700, 430);
    EXPECT_GE(GetTickCount() - before, 500u);
    EXPECT_EQ(PayloadsOf(TDMB_SETDECODING), std::vector<Bytes>{Int32s({1, 0})});
    EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).back(), Bytes{0});
    ASSERT_EQ(launcher.Launches().size(), 2u);
    EXPECT_EQ(launcher.Launches()[1].file, kNaviPath2);
    EXPECT_FALSE(dlg->m_bActive);
    EXPECT_TRUE(dlg->m_bWaitNavi);
    EXPECT_FALSE(bPIPMode);
}

TEST_F(TouchTest, TheTransmitterButtonSwitchesAndStartsItsProgram) {
    OnTelevision();
    dlg->m_bFMTOn = false;
    h.TouchAt(700, 200);
    EXPECT_TRUE(dlg->m_bFMTOn);
    PastDebounce();
    h.TouchAt(700, 200);
    EXPECT_FALSE(dlg->m_bFMTOn);
    ASSERT_EQ(launcher.Launches().size(), 2u);
    EXPECT_EQ(launcher.Launches()[0].parameters, u"2");
    EXPECT_EQ(launcher.Launches()[1].parameters, u"1");
}

TEST_F(TouchTest, ExitDrawsTheExitButtonAndClosesThePlayer) {
    OnTelevision();
    h.PressAt(760, 20);
    EXPECT_TRUE(OnWindowAt(TopBar(2), rcTop3));
    h.ReleaseAt(760, 20);
    EXPECT_TRUE(dlg->m_bClosing);
    EXPECT_TRUE(OnWindowAt(TopBar(0), rcTop3));
}

TEST_F(TouchTest, ATapOnTheStartScreenBringsTheLinkUpAtOnce) {
    CreateWith(2, 0);
    h.Advance(1000);
    ASSERT_EQ(dlg->ScreenMode, SCR_START);
    h.TouchAt(400, 240);
    EXPECT_TRUE(bDMBInit);
    EXPECT_EQ(h.middleware().RequestsOf(TDMB_INIT).size(), 1u);
    // The start-up timer is gone: it does not start the link a second time.
    h.Advance(kInitMs);
    EXPECT_EQ(h.middleware().RequestsOf(TDMB_INIT).size(), 1u);
}

TEST_F(TouchTest, WhileTheShellShowsAMessageNoTouchHasAnyEffect) {
    OnTelevision();
    h.SendFromShell(WM_SH_MSGSTART, 0, 0);
    ReleaseCapture();
    h.middleware().ClearRequests();
    h.TouchAt(230, 430);
    h.TouchAt(640, 20);
    EXPECT_TRUE(h.Logged(u"+++ down_mes skip touch ++++\r\n"));
    EXPECT_TRUE(h.Logged(u"+++ up_mes skip touch ++++\r\n"));
    EXPECT_FALSE(Captured());
    EXPECT_EQ(dlg->m_iCurMode, BAND_DMB);
    EXPECT_FALSE(dlg->bMuteStat);
    EXPECT_TRUE(h.middleware().requests().empty());
    EXPECT_EQ(dwLastTouchTick, 0u);

    h.SendFromShell(WM_SH_MSGCLOSE, 0, 0);
    h.TouchAt(230, 430);
    EXPECT_EQ(dlg->m_iCurMode, BAND_DAB);
}

// A release 299 ms after the last accepted one is a bounce; 300 ms is a tap.
// The count stays with the accepted release.
TEST_F(TouchTest, ReleasesWithin300MsOfTheLastAcceptedOneAreIgnored) {
    OnTelevision();
    h.TouchAt(400, 200);  // the video: full screen
    ASSERT_TRUE(dlg->DM_FULL);
    const DWORD accepted = dwLastTouchTick;
    AdvanceToSinceLastRelease(150);
    h.TouchAt(400, 200);
    EXPECT_TRUE(h.Logged(u"return Tick = 150\r\n"));
    AdvanceToSinceLastRelease(299);
    h.TouchAt(400, 200);
    EXPECT_TRUE(h.Logged(u"return Tick = 299\r\n"));
    EXPECT_TRUE(dlg->DM_FULL);
    EXPECT_EQ(dwLastTouchTick, accepted);
    AdvanceToSinceLastRelease(300);
    h.TouchAt(400, 200);
    EXPECT_FALSE(dlg->DM_FULL);
    EXPECT_GE(dwLastTouchTick, accepted + 300);
}

// Presses are not debounced: a quick double tap on an arrow acts twice.
TEST_F(TouchTest, AQuickDoubleTapOnAnArrowActsTwice) {
    StartWith(3, 0);
    ShowScreen(SCR_NORMAL);
    dlg->m_iCurDMB = 0;
    h.TouchAt(80, 300);
    h.Advance(100);
    h.TouchAt(80, 300);
    EXPECT_EQ(dlg->m_iCurDMB, 2);
}

TEST_F(TouchTest, PressesStopTheControlBarTimerAndEveryReleaseRestartsIt) {
    OnTelevision();
    h.TouchAt(20, 200);  // nowhere
    AdvanceToSinceLastRelease(kAutoFullMs - 1);
    EXPECT_FALSE(dlg->DM_FULL);
    h.PressAt(20, 200);
    h.Advance(kAutoFullMs);
    EXPECT_FALSE(dlg->DM_FULL);  // a finger still down
    h.ReleaseAt(20, 200);
    // A bounce restarts the timer as well: its press has stopped it.
    AdvanceToSinceLastRelease(100);
    const DWORD bounce = GetTickCount();
    h.TouchAt(20, 200);
    ASSERT_TRUE(h.Logged(u"return Tick = 100\r\n"));
    h.Advance(bounce + kAutoFullMs - 1 - GetTickCount());
    EXPECT_FALSE(dlg->DM_FULL);
    h.Advance(1);
    EXPECT_TRUE(dlg->DM_FULL);
}

class ListTouchTest : public TouchTest {
protected:
    void OnList(int dmbCount, int dabCount) {
        StartWith(dmbCount, dabCount);
        KillTimer(h.playerWindow(), TIMER_CHTUNINGFAIL);
        dlg->m_bTuning = false;
        ShowScreen(SCR_NORMAL);
        h.TouchAt(540, 430);
        ASSERT_EQ(dlg->ScreenMode, SCR_LIST);
        PastDebounce();
    }
};

TEST_F(ListTouchTest, TheListButtonOpensTheListOfTheCurrentBand) {
    OnList(2, 2);
    EXPECT_EQ(iListMode, BAND_DMB);
    EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).back(), Bytes{0});
}

TEST_F(ListTouchTest, ARowPressMovesTheHighlightAndOkPlaysIt) {
    OnList(3, 2);
    h.middleware().ClearRequests();
    h.TouchAt(400, 120 + 36 * 2);  // row 2
    EXPECT_EQ(iListSelService, 2);
    EXPECT_EQ(dlg->ScreenMode, SCR_LIST);
    EXPECT_TRUE(h.middleware().RequestsOf(TDMB_PLAYSERVICE).empty());
    PastDebounce();
    h.TouchAt(395, 464);  // the OK button's last row
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE).back(), Int32s({2, BAND_DMB}));
    EXPECT_EQ(dlg->m_iCurDMB, 2);
    EXPECT_EQ(dlg->ScreenMode, SCR_TUNING);
}

TEST_F(ListTouchTest, OkTriesARefusedServiceOnceMore) {
    OnList(2, 2);
    h.middleware().SetReply(TDMB_CHECKSERVICE, Reply(1, Int32s({200})));
    h.middleware().ClearRequests();
    h.TouchAt(395, 420);
    EXPECT_EQ(h.middleware().RequestsOf(TDMB_CHECKSERVICE).size(), 2u);
}

TEST_F(ListTouchTest, TheBandButtonSwitchesTheListAndBackLeavesIt) {
    OnList(2, 3);
    h.TouchAt(700, 90);
    EXPECT_EQ(iListMode, BAND_DAB);
    EXPECT_EQ(dlg->m_iCurMode, BAND_DMB);  // the list only
    PastDebounce();
    h.TouchAt(700, 90);
    EXPECT_EQ(iListMode, BAND_DMB);

    struct Case {
        bool noSignal, tuning;
        int band, screen;
    };
    for (const Case& c :
         {Case{true, true, BAND_DMB, SCR_NOSIGNAL}, Case{false, true, BAND_DMB, SCR_TUNING},
          Case{false, false, BAND_DMB, SCR_NORMAL}, Case{false, false, BAND_DAB, SCR_RADIO}}) {
        SCOPED_TRACE(c.screen);
        ShowScreen(SCR_LIST);
        dlg->m_bNoSignal = c.noSignal;
        dlg->m_bTuning = c.tuning;
        dlg->m_iCurMode = c.band;
        PastDebounce();
        h.TouchAt(760, 20);
        EXPECT_EQ(dlg->ScreenMode, c.screen);
    }
}

TEST_F(ListTouchTest, OnlyTheBackButtonRestartsTheControlBarTimer) {
    OnList(2, 2);
    KillTimer(h.playerWindow(), TIMER_AUTOFULL);  // armed by the list button's release
    h.TouchAt(20, 200);
    PastDebounce();
    h.TouchAt(700, 90);
    PastDebounce();
    h.TouchAt(400, 120);
    // Had any of them armed the timer, it would fill the screen from here.
    dlg->ScreenMode = SCR_NORMAL;
    h.Advance(kAutoFullMs);
    EXPECT_FALSE(dlg->DM_FULL);

    ShowScreen(SCR_LIST);
    dlg->m_iCurMode = BAND_DMB;
    PastDebounce();
    h.TouchAt(760, 20);
    ASSERT_EQ(dlg->ScreenMode, SCR_NORMAL);
    h.Advance(kAutoFullMs);
    EXPECT_TRUE(dlg->DM_FULL);
}

// A release outside back, OK, band and the rows redraws the page: a
// pressed image left there is gone.
TEST_F(ListTouchTest, AReleaseElsewhereRedrawsTheCurrentPage) {
    OnList(2, 2);
    h.PressAt(390, 420);
    ASSERT_TRUE(OnWindowAt(RoundButtons(2), rcListOK));
    h.ReleaseAt(20, 470);
    EXPECT_FALSE(OnWindowAt(RoundButtons(2), rcListOK));
    EXPECT_EQ(dlg->ScreenMode, SCR_LIST);
}

}  // namespace
