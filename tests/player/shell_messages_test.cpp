// The device shell's and the navigation application's messages: what the
// player does with each in every presentation (starting, full screen, PIP)
// and with the link up or not, seen through the middleware's requests, the
// screen-area notices the navigation window gets, the window's place and
// visibility, the registry and the log.
#include <gtest/gtest.h>

#include "app/player_timers.h"
#include "middleware/tdmb_commands.h"
#include "platform/graphics/gdi.h"
#include "platform/kernel/text.h"
#include "screens/layout_rects.h"
#include "tests/player/device_fixture.h"

using namespace playertest;
using namespace link_protocol;

namespace {

using ShellMessagesTest = DeviceTest;

// The payload expected for a TDMB_SETAUDIOLEVEL request: the level passed through MapAudioLevel,
// then dereferenced and packed as one 32-bit integer, so only mapped levels may be used.
Bytes AudioLevel(int level) {
    return Int32s({static_cast<std::int32_t>(*MapAudioLevel(level))});
}

// On the start-up screen the message returns 0, shows the hidden window, takes the foreground from
// the shell and sets both decoding and active.
TEST_F(ShellMessagesTest, ShellModeOnTheStartUpScreenBringsThePlayerForward) {
    CreateWith(2, 2);
    ASSERT_EQ(dlg->ScreenMode, SCR_START);
    ShowWindow(h.playerWindow(), SW_HIDE);
    SetForegroundWindow(h.shellWindow());
    dlg->m_bDecodingStatus = false;
    EXPECT_EQ(h.SendFromShell(WM_SH_MODE, 0, 0), 0);
    EXPECT_TRUE(Visible());
    EXPECT_EQ(GetForegroundWindow(), h.playerWindow());
    EXPECT_TRUE(dlg->m_bDecodingStatus);
    EXPECT_TRUE(dlg->m_bActive);
    EXPECT_TRUE(h.Logged(u"+++++  START WM_SH_MODE bPIPMode 0  m_bActive 1 ++++++ \r\n"));
}

// The screen mode is set by hand with no link up. The whole window, control bar to bottom-right
// corner, is painted black and hidden, and the player goes inactive.
TEST_F(ShellMessagesTest, ShellModeBeforeTheLinkBlanksAndHidesTheWindow) {
    CreateWith(2, 2);
    dlg->ScreenMode = SCR_NOCHANNEL;
    // The start-up screen's control bar is on the window.
    ASSERT_NE(GetPixel(dlg->m_pDC, 20, 470), 0x000000u);
    h.SendFromShell(WM_SH_MODE, 0, 0);
    EXPECT_FALSE(Visible());
    EXPECT_FALSE(dlg->m_bActive);
    EXPECT_EQ(GetPixel(dlg->m_pDC, 20, 470), 0x000000u);
    EXPECT_EQ(GetPixel(dlg->m_pDC, 799, 479), 0x000000u);
}

// Exactly two requests, in this order: decoding set to 1, then the video hidden. The window hides,
// and the active and waiting-for-navigation flags clear.
TEST_F(ShellMessagesTest, ShellModeHidesTheFullScreenPlayerAndTheVideo) {
    OnAir();
    dlg->m_bWaitNavi = true;
    h.SendFromShell(WM_SH_MODE, 0, 0);
    EXPECT_EQ(h.middleware().RequestNumbers(),
              (std::vector<UINT>{TDMB_SETDECODING, TDMB_SHOWVIDEO}));
    EXPECT_EQ(PayloadsOf(TDMB_SETDECODING).front(), Decoding(1));
    EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).front(), Video(0));
    EXPECT_FALSE(Visible());
    EXPECT_FALSE(dlg->m_bActive);
    EXPECT_FALSE(dlg->m_bWaitNavi);
}

// Leaving PIP writes the PIP registry value as 0, and the navigation window gets code 1038.
TEST_F(ShellMessagesTest, ShellModeInPipLeavesPipAndTellsTheNavigation) {
    StartNavigation();
    InPip(2);
    h.SendFromShell(WM_SH_MODE, 0, 0);
    EXPECT_TRUE(h.Logged(u"11111111111111111111 \r\n"));
    EXPECT_EQ(h.middleware().RequestNumbers().front(), TDMB_SETDECODING);
    EXPECT_FALSE(bPIPMode);
    EXPECT_FALSE(Visible());
    EXPECT_FALSE(dlg->m_bActive);
    EXPECT_EQ(NaviCodes(), std::vector<DWORD>{1038});
    EXPECT_EQ(RegistryDword(kPlayerKey, kPipValue), 0u);
}

// Starting from kind 1, each request flips the kind: 1 to 2 with the window's left edge at 200,
// then back to 1 at 400. The navigation gets 1037 and then 1036, and the log's first and last
// lines bracket the handling.
TEST_F(ShellMessagesTest, PipRequestsInPipSwitchBetweenTheTwoKinds) {
    StartNavigation();
    InPip(1);
    // "PIP" is written again at every switch, though it stays 1: the value
    // is removed before each to see it come back.
    auto forgetPip = [] {
        // A failing ASSERT in this lambda returns from the lambda only.
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kPlayerKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteValueW(key, kPipValue), ERROR_SUCCESS);
        RegCloseKey(key);
    };
    forgetPip();
    h.SendFromShell(WM_SH_DMBPIP, 0, 0);
    EXPECT_EQ(dlg->iPIPKind, 2);
    EXPECT_EQ(WindowRect().left, 200);
    EXPECT_EQ(RegistryDword(kPlayerKey, kPipValue), 1u);
    forgetPip();
    h.SendFromShell(WM_SH_DMBPIP, 0, 0);
    EXPECT_EQ(dlg->iPIPKind, 1);
    EXPECT_EQ(WindowRect().left, 400);
    EXPECT_EQ(NaviCodes(), (std::vector<DWORD>{1037, 1036}));
    EXPECT_EQ(RegistryDword(kPlayerKey, kPipValue), 1u);
    const std::vector<std::u16string> lines = h.LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), u"START Receive mes WM_SH_DMBPIP \r\n");
    EXPECT_EQ(lines.back(), u"FINISH Receive mes WM_SH_DMBPIP \r\n");
}

// The inactive list screen with no signal enters PIP. Its first request hides the full-screen
// video, and the screen becomes the no-signal screen.
TEST_F(ShellMessagesTest, APipRequestFromAListInTheBackgroundShowsTheServiceInPip) {
    StartNavigation();
    OnAir();
    dlg->m_bActive = false;
    dlg->ScreenMode = SCR_LIST;
    dlg->m_bNoSignal = true;
    h.SendFromShell(WM_SH_DMBPIP, 0, 0);
    // The full-screen video goes before the window shrinks.
    ASSERT_FALSE(h.middleware().requests().empty());
    EXPECT_EQ(h.middleware().RequestNumbers().front(), TDMB_SHOWVIDEO);
    EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).front(), Video(0));
    EXPECT_TRUE(bPIPMode);
    EXPECT_EQ(dlg->ScreenMode, SCR_NOSIGNAL);
    EXPECT_TRUE(Visible());
    EXPECT_EQ(WindowRect().left, 400);
    EXPECT_EQ(NaviCodes(), std::vector<DWORD>{1036});
}

// The log is cleared first, so only this message's two bracket lines remain. No PIP and no
// requests follow.
TEST_F(ShellMessagesTest, APipRequestBeforeTheLinkIsOnlyLogged) {
    CreateWith(2, 2);
    h.ClearLog();
    h.SendFromShell(WM_SH_DMBPIP, 0, 0);
    EXPECT_FALSE(bPIPMode);
    EXPECT_TRUE(h.middleware().requests().empty());
    EXPECT_EQ(h.LogLines(), (std::vector<std::u16string>{u"START Receive mes WM_SH_DMBPIP \r\n",
                                                         u"FINISH Receive mes WM_SH_DMBPIP \r\n"}));
}

// From PIP kind 2 on both the TV and radio screens, the handler spends at least 100 ms of harness
// time. It then fills the width 0 to 800, resets the kind to 1, takes the foreground and sends
// 1038. Only the TV screen sets DM_FULL and writes Full as 1; the radio screen writes 0.
TEST_F(ShellMessagesTest, FullScreenFromPipHidesTheBarOnTelevisionOnly) {
    StartNavigation();
    struct Case {
        int screen;
        DWORD full;
    };
    OnAir();
    for (const Case c : {Case{SCR_NORMAL, 1}, Case{SCR_RADIO, 0}}) {
        SCOPED_TRACE(c.screen);
        // The previous case left PIP, so each case enters it again.
        EnterPip(2);
        dlg->ScreenMode = c.screen;
        dlg->m_bWaitNavi = true;
        dlg->m_bActive = false;
        SetForegroundWindow(naviWindow);
        // The harness clock advances only through the player's waits, so the difference measures
        // the handler's delay.
        const std::uint64_t before = h.clock().NowMs();
        h.SendFromShell(WM_SH_DMBFULL, 0, 0);
        EXPECT_GE(h.clock().NowMs() - before, 100u);
        EXPECT_FALSE(bPIPMode);
        EXPECT_EQ(dlg->iPIPKind, 1);
        EXPECT_FALSE(dlg->m_bWaitNavi);
        EXPECT_TRUE(dlg->m_bActive);
        EXPECT_EQ(dlg->DM_FULL, c.full == 1);
        EXPECT_EQ(RegistryDword(kTeluvarKey, kFullValue), c.full);
        EXPECT_EQ(RegistryDword(kPlayerKey, kPipValue), 0u);
        const RECT r = WindowRect();
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.right, 800);
        EXPECT_TRUE(Visible());
        EXPECT_EQ(GetForegroundWindow(), h.playerWindow());
        EXPECT_EQ(NaviCodes(), std::vector<DWORD>{1038});
        EXPECT_TRUE(h.Logged(u"+++++ WM_SH_DMBFULL bPIPMode 1 m_bDecodingStatus 1 +++++ \r\n"));
    }
}

// The logged line names the window in front. With the navigation in front, decoding is switched on
// by a single request and the handler waits at least 1800 ms; with the shell in front neither
// happens. Both end with the player in front and no code to the navigation.
TEST_F(ShellMessagesTest, FullScreenOverTheMapStartsDecodingAndWaitsForAPicture) {
    StartNavigation();
    OnAir();
    struct Case {
        HWND front;
        const char16_t* line;
        bool decodes;
    };
    const Case cases[] = {
        {naviWindow, u"@@@@@@@@@@@@@@ sFore = Orlu\r\n", true},
        {h.shellWindow(), u"@@@@@@@@@@@@@@ sFore = Vornhalle\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.line));
        // Cleared per case, so the shell case can't see the navigation case's decoding request.
        h.middleware().ClearRequests();
        ASSERT_TRUE(SetForegroundWindow(c.front));
        const std::uint64_t before = h.clock().NowMs();
        h.SendFromShell(WM_SH_DMBFULL, 0, 0);
        EXPECT_TRUE(h.Logged(c.line));
        // (The activation that follows redraws the screen.)
        if (c.decodes) {
            EXPECT_EQ(h.middleware().RequestNumbers().front(), TDMB_SETDECODING);
            EXPECT_EQ(PayloadsOf(TDMB_SETDECODING), std::vector<Bytes>{Decoding(1)});
            EXPECT_GE(h.clock().NowMs() - before, 1800u);
        } else {
            EXPECT_TRUE(PayloadsOf(TDMB_SETDECODING).empty());
            EXPECT_LT(h.clock().NowMs() - before, 1800u);
        }
        EXPECT_EQ(GetForegroundWindow(), h.playerWindow());
        EXPECT_TRUE(NaviCodes().empty());
    }
}

// With no link up, the message sets the active flag only. The hidden window stays hidden, and no
// request is sent.
TEST_F(ShellMessagesTest, FullScreenBeforeTheLinkOnlyMarksThePlayerActive) {
    CreateWith(2, 2);
    dlg->m_bActive = false;
    ShowWindow(h.playerWindow(), SW_HIDE);
    h.SendFromShell(WM_SH_DMBFULL, 0, 0);
    EXPECT_TRUE(dlg->m_bActive);
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(h.middleware().requests().empty());
}

// With either wParam, the player in PIP kind 2 with its dial shown sends one request, decoding 0,
// first. It leaves PIP, clears the kind to 1 and the status flags, closes the dial and kills its
// timer, and hides at full width. Only wParam 0 also sends 1038.
TEST_F(ShellMessagesTest, TheNavigationTakingTheScreenHidesThePlayer) {
    StartNavigation();
    struct Case {
        WPARAM wParam;
        std::vector<DWORD> codes;
    };
    const Case cases[] = {{0, {1038}}, {1, {}}};
    // The hidden video; the repaint of the moved window sends the rest.
    std::vector<std::size_t> hides;
    OnAir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wParam);
        EnterPip(2);
        dlg->m_bPIPControls = true;
        // Started so that its removal can be seen: KillTimer fails once the timer is gone.
        SetTimer(h.playerWindow(), TIMER_PIPCONTROLS, kPipControlsMs, nullptr);
        h.SendFromShell(WM_NAVI_EX, c.wParam, 0);
        EXPECT_TRUE(h.Logged(u"*********** WM_NAVI_EX ************** \r\n"));
        EXPECT_EQ(h.middleware().RequestNumbers().front(), TDMB_SETDECODING);
        EXPECT_EQ(PayloadsOf(TDMB_SETDECODING), std::vector<Bytes>{Decoding(0)});
        hides.push_back(PayloadsOf(TDMB_SHOWVIDEO).size());
        EXPECT_EQ(NaviCodes(), c.codes);
        EXPECT_FALSE(bPIPMode);
        EXPECT_EQ(RegistryDword(kPlayerKey, kPipValue), 0u);
        EXPECT_EQ(dlg->iPIPKind, 1);
        EXPECT_FALSE(dlg->m_bDecodingStatus);
        EXPECT_FALSE(dlg->m_bActive);
        EXPECT_FALSE(dlg->m_bPIPControls);
        EXPECT_FALSE(KillTimer(h.playerWindow(), TIMER_PIPCONTROLS));
        EXPECT_FALSE(Visible());
        EXPECT_EQ(WindowRect().left, 0);
        EXPECT_EQ(WindowRect().right, 800);
    }
    ASSERT_EQ(hides.size(), 2u);
    EXPECT_EQ(hides[0], hides[1] + 1);  // wParam 1 leaves the video alone
}

// Until kInitMs has passed, the hide message is only logged. Afterwards it sends just a video-off
// request and leaves the window shown.
TEST_F(ShellMessagesTest, ScreenHideAndDecodingTouchOnlyTheVideo) {
    CreateWith(2, 2);
    h.SendFromShell(WM_DMBSCR_HIDE, 0, 0);
    EXPECT_TRUE(h.Logged(u"Message :: WM_DMBSCR_HIDE \r\n"));
    EXPECT_TRUE(h.middleware().requests().empty());

    h.Advance(kInitMs);
    h.middleware().ClearRequests();
    h.SendFromShell(WM_DMBSCR_HIDE, 0, 0);
    EXPECT_EQ(h.middleware().RequestNumbers(), std::vector<UINT>{TDMB_SHOWVIDEO});
    EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).front(), Video(0));
    EXPECT_TRUE(Visible());

    // The two decoding messages send 0 and then 1 in that order, whatever their wParam (0 and 7),
    // and leave the status flag false.
    h.middleware().ClearRequests();
    dlg->m_bDecodingStatus = true;
    h.SendFromShell(WM_DMB_DECODING, 0, 0);
    dlg->m_bDecodingStatus = false;
    h.SendFromShell(WM_DMB_DECODING, 7, 0);
    EXPECT_EQ(PayloadsOf(TDMB_SETDECODING), (std::vector<Bytes>{Decoding(0), Decoding(1)}));
    EXPECT_FALSE(dlg->m_bDecodingStatus);
}

// wParam becomes the mode. Only mode 1 counts as on, and volume is disabled only for mode 1 with
// lParam 0; the trace shows mode times 10 plus speaker, so 10, 11, 0 and 20.
TEST_F(ShellMessagesTest, TheTransmitterStateSetsTheButtonAndTheVolumeControls) {
    OnAir();
    struct Case {
        WPARAM mode;
        LPARAM speaker;
        bool on;
        bool volumeDisabled;
    };
    for (const Case c : {Case{1, 0, true, true}, Case{1, 1, true, false}, Case{0, 0, false, false},
                         Case{2, 0, false, false}}) {
        SCOPED_TRACE(c.mode * 10 + c.speaker);
        h.SendFromShell(WM_FMT_MODE, c.mode, c.speaker);
        EXPECT_EQ(dlg->m_iFMTMode, static_cast<int>(c.mode));
        EXPECT_EQ(dlg->m_bFMTOn, c.on);
        EXPECT_EQ(dlg->iVolumeDisable, c.volumeDisabled);
    }
    EXPECT_TRUE(h.Logged(u"############### WM_FMT_MODE wParam = 1 lParam 0 \r\n"));

    // The button is drawn straight to the window, but not over the list.
    auto button = [&] {
        // Every fourth pixel of the button area is sampled from the window itself.
        std::vector<COLORREF> pixels;
        for (int y = layout::rcFMT.top; y < layout::rcFMT.bottom; y += 4) {
            for (int x = layout::rcFMT.left; x < layout::rcFMT.right; x += 4) {
                pixels.push_back(GetPixel(dlg->m_pDC, x, y));
            }
        }
        return pixels;
    };
    h.SendFromShell(WM_FMT_MODE, 1, 1);
    const std::vector<COLORREF> on = button();
    h.SendFromShell(WM_FMT_MODE, 0, 1);
    const std::vector<COLORREF> off = button();
    EXPECT_NE(on, off);
    // On the list screen the flag still follows the message, but the button pixels keep their
    // "off" look.
    dlg->ScreenMode = SCR_LIST;
    h.SendFromShell(WM_FMT_MODE, 1, 1);
    EXPECT_EQ(button(), off);
    EXPECT_TRUE(dlg->m_bFMTOn);
}

// Ringing sets iAudioLevel to 3277, and its end sets it back to 65535, each with one request. The
// log line carries the wParam.
TEST_F(ShellMessagesTest, RingingLowersTheAudioLevelForEveryServiceUntilItEnds) {
    OnAir();
    h.SendFromShell(WM_SH_BT_RING, 1, 0);
    EXPECT_TRUE(h.Logged(u"##### WM_SH_BT_RING 1  1 0 ##### \r\n"));
    EXPECT_TRUE(dlg->m_bRingStatus);
    EXPECT_EQ(iAudioLevel, 3277);
    EXPECT_EQ(PayloadsOf(TDMB_SETAUDIOLEVEL), std::vector<Bytes>{AudioLevel(3277)});

    // A service started while the phone rings plays at the ringing level.
    h.middleware().ClearRequests();
    // A new service is selected and started after the settle time while the phone still rings, and
    // its last level request is the ringing level.
    dlg->SelectNextService();
    h.Advance(kPlayStartSettleMs + 100);
    h.middleware().Notify(WM_MID_TDMB_PLAYSTART_VIDEO);
    h.Pump();
    ASSERT_FALSE(PayloadsOf(TDMB_SETAUDIOLEVEL).empty());
    EXPECT_EQ(PayloadsOf(TDMB_SETAUDIOLEVEL).back(), AudioLevel(3277));

    h.middleware().ClearRequests();
    h.SendFromShell(WM_SH_BT_RING, 0, 0);
    EXPECT_TRUE(h.Logged(u"##### WM_SH_BT_RING 0  1 0 ##### \r\n"));
    EXPECT_FALSE(dlg->m_bRingStatus);
    EXPECT_EQ(iAudioLevel, 65535);
    EXPECT_EQ(PayloadsOf(TDMB_SETAUDIOLEVEL), std::vector<Bytes>{AudioLevel(65535)});
}

// After ringing stops, the PIP window returns to the front over the shell at its kind-1 place.
TEST_F(ShellMessagesTest, TheEndOfRingingBringsThePipWindowBackToTheFront) {
    InPip(1);
    h.SendFromShell(WM_SH_BT_RING, 1, 0);
    SetForegroundWindow(h.shellWindow());
    h.SendFromShell(WM_SH_BT_RING, 0, 0);
    EXPECT_EQ(GetForegroundWindow(), h.playerWindow());
    EXPECT_TRUE(Visible());
    EXPECT_EQ(WindowRect().left, 400);
}

// With no link up, ringing leaves the ring flag clear and sends nothing.
TEST_F(ShellMessagesTest, RingingBeforeTheLinkIsIgnored) {
    CreateWith(2, 2);
    h.SendFromShell(WM_SH_BT_RING, 1, 0);
    EXPECT_FALSE(dlg->m_bRingStatus);
    EXPECT_TRUE(h.middleware().requests().empty());
}

// Code 1015 acts only while m_bWaitNavi is set. It clears the flag, switches decoding on first,
// enters PIP kind 1, sends 1036 and takes the foreground.
TEST_F(ShellMessagesTest, TheNavigationBeingUpMattersOnlyWhenThePlayerWaitsForIt) {
    StartNavigation();
    OnAir();
    h.SendFromShell(MMS_MSG_BROADCAST, 1015, 0);
    EXPECT_TRUE(h.middleware().requests().empty());
    EXPECT_FALSE(bPIPMode);
    EXPECT_TRUE(NaviCodes().empty());

    dlg->m_bWaitNavi = true;
    SetForegroundWindow(naviWindow);
    h.SendFromShell(MMS_MSG_BROADCAST, 1015, 0);
    EXPECT_FALSE(dlg->m_bWaitNavi);
    ASSERT_FALSE(h.middleware().requests().empty());
    EXPECT_EQ(h.middleware().RequestNumbers().front(), TDMB_SETDECODING);
    EXPECT_EQ(PayloadsOf(TDMB_SETDECODING).front(), Decoding(1));
    EXPECT_TRUE(bPIPMode);
    EXPECT_EQ(dlg->iPIPKind, 1);
    EXPECT_EQ(NaviCodes(), std::vector<DWORD>{1036});
    EXPECT_EQ(GetForegroundWindow(), h.playerWindow());
}

// Code 1005 in PIP switches decoding first, leaves PIP, hides and sends 1038. In the full screen
// it sends one decoding request and nothing else.
TEST_F(ShellMessagesTest, TheNavigationClosingEndsPip) {
    StartNavigation();
    InPip(1);
    h.SendFromShell(MMS_MSG_BROADCAST, 1005, 0);
    EXPECT_TRUE(h.Logged(u"+++++ Navi Close +++++ \r\n"));
    EXPECT_EQ(h.middleware().RequestNumbers().front(), TDMB_SETDECODING);
    EXPECT_FALSE(bPIPMode);
    EXPECT_FALSE(Visible());
    EXPECT_EQ(NaviCodes(), std::vector<DWORD>{1038});

    // Full screen: only decoding is switched on.
    ShowWindow(h.playerWindow(), SW_SHOW);
    h.middleware().ClearRequests();
    h.SendFromShell(MMS_MSG_BROADCAST, 1005, 0);
    EXPECT_EQ(h.middleware().RequestNumbers(), std::vector<UINT>{TDMB_SETDECODING});
    EXPECT_TRUE(Visible());
    EXPECT_TRUE(NaviCodes().empty());
}

// From the inactive list, code 1008 waits at least 500 ms, then enters PIP on the TV screen and
// sends 1036. Sent again while in PIP, it takes no time and sends nothing.
TEST_F(ShellMessagesTest, TheNavigationAskingForPipGetsItAfterHalfASecond) {
    StartNavigation();
    OnAir();
    dlg->m_bActive = false;
    dlg->ScreenMode = SCR_LIST;
    const std::uint64_t before = h.clock().NowMs();
    h.SendFromShell(MMS_MSG_BROADCAST, 1008, 0);
    EXPECT_GE(h.clock().NowMs() - before, 500u);
    EXPECT_TRUE(bPIPMode);
    EXPECT_EQ(dlg->ScreenMode, SCR_NORMAL);
    EXPECT_EQ(NaviCodes(), std::vector<DWORD>{1036});

    // Already PIP: nothing.
    h.middleware().ClearRequests();
    const std::uint64_t inPip = h.clock().NowMs();
    h.SendFromShell(MMS_MSG_BROADCAST, 1008, 0);
    EXPECT_EQ(h.clock().NowMs(), inPip);
    EXPECT_TRUE(h.middleware().requests().empty());
    EXPECT_TRUE(NaviCodes().empty());
}

// Code 1010 acts only in PIP with argument 2. It sends video off, the video window and decoding 0,
// in that order, then leaves PIP and hides at full width without telling the navigation.
TEST_F(ShellMessagesTest, TheMapTakesTheWholeScreenOnlyFromPipWithArgumentTwo) {
    StartNavigation();
    struct Case {
        bool pip;
        LPARAM argument;
        bool acts;
    };
    OnAir();
    // In this order: the case that acts hides the player.
    for (const Case c : {Case{false, 2, false}, Case{true, 1, false}, Case{true, 2, true}}) {
        // The trace reads 2, 11 and 12, the argument plus 10 in PIP.
        SCOPED_TRACE(c.argument + (c.pip ? 10 : 0));
        if (c.pip) {
            EnterPip(2);
        }
        h.SendFromShell(MMS_MSG_BROADCAST, 1010, c.argument);
        if (!c.acts) {
            EXPECT_TRUE(h.middleware().requests().empty());
            EXPECT_EQ(bPIPMode, c.pip);
            EXPECT_TRUE(Visible());
            continue;
        }
        EXPECT_TRUE(h.Logged(u"*********** ORLU_SF wParam = 1010*************\n"));
        EXPECT_EQ(h.middleware().RequestNumbers(),
                  (std::vector<UINT>{TDMB_SHOWVIDEO, TDMB_SETVIDEOWINDOW, TDMB_SETDECODING}));
        EXPECT_EQ(PayloadsOf(TDMB_SETVIDEOWINDOW).front(), Int32s({158, 86, 484, 260}));
        EXPECT_EQ(PayloadsOf(TDMB_SETDECODING).front(), Decoding(0));
        EXPECT_FALSE(bPIPMode);
        EXPECT_EQ(RegistryDword(kPlayerKey, kPipValue), 0u);
        EXPECT_FALSE(dlg->m_bActive);
        EXPECT_FALSE(dlg->m_bDecodingStatus);
        EXPECT_FALSE(Visible());
        EXPECT_EQ(WindowRect().left, 0);
        EXPECT_TRUE(NaviCodes().empty());  // the map knows: it asked
    }
}

}  // namespace
