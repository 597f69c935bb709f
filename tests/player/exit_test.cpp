// Activation and the exit sequence: the activation rules of the full screen
// and the PIP window, the order and waits of the exit, its second pass, a
// close request from outside, and the farewell broadcast.
#include <gtest/gtest.h>

#include <map>

#include "app/player_timers.h"
#include "middleware/tdmb_link.h"
#include "platform/kernel/last_error.h"
#include "tests/player/device_fixture.h"

using namespace playertest;
using namespace link_protocol;

namespace {

class ExitTest : public DeviceTest {
protected:
    void Activate(UINT state) { h.SendFromShell(WM_ACTIVATE, MAKEWPARAM(state, 0), 0); }

    const std::vector<UINT> kExitRequests{TDMB_SHOWVIDEO, TDMB_SETEXITPARAM, TDMB_STOPSERVICE,
                                          TDMB_CLOSE};
};

TEST_F(ExitTest, ActivationOfThePipWindowCountsOnlyAPlainActivation) {
    InPip(1);
    // A click or a deactivation leaves the flag as it was, set or clear.
    for (const bool active : {false, true}) {
        for (const UINT state : {WA_CLICKACTIVE, WA_INACTIVE}) {
            dlg->m_bActive = active;
            Activate(state);
            EXPECT_EQ(dlg->m_bActive, active) << state;
        }
    }
    dlg->m_bActive = false;
    Activate(WA_ACTIVE);
    EXPECT_TRUE(dlg->m_bActive);
    EXPECT_EQ(WindowRect().left, 400);
    EXPECT_TRUE(h.middleware().requests().empty());
}

TEST_F(ExitTest, ActivationOnTheFullScreenTakesTheScreenBackAndRestartsTheBarTimer) {
    OnAir();
    dlg->ScreenMode = SCR_NORMAL;
    dlg->m_bActive = false;
    dlg->m_bDecodingStatus = false;
    MoveWindow(h.playerWindow(), 100, 50, 300, 200, FALSE);
    Activate(WA_CLICKACTIVE);
    EXPECT_TRUE(h.Logged(u"OnActivate ScreenMode = 0 bPIPMode 0 \r\n"));
    EXPECT_TRUE(dlg->m_bActive);
    EXPECT_TRUE(dlg->m_bDecodingStatus);
    EXPECT_EQ(WindowRect().left, 0);
    EXPECT_EQ(WindowRect().bottom, 480);
    // The television screen is redrawn with its video window...
    EXPECT_EQ(PayloadsOf(TDMB_SETVIDEOWINDOW).back(), Int32s({158, 86, 484, 260}));
    // ...and the control bar goes 8000 ms later.
    h.Advance(kAutoFullMs - 1);
    EXPECT_FALSE(dlg->DM_FULL);
    h.Advance(1);
    EXPECT_TRUE(dlg->DM_FULL);
}

TEST_F(ExitTest, ActivationWithFullScreenVideoResizesTheWindowAndDeactivationKeepsItActive) {
    OnAir();
    dlg->ScreenMode = SCR_RADIO;
    // The repaint of the window the activation moves draws the radio screen
    // (which hides the video) once; the activation itself draws it once
    // more only while the video does not fill the screen.
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full);
        dlg->DM_FULL = full;
        dlg->m_bActive = false;
        h.middleware().ClearRequests();
        Activate(WA_ACTIVE);
        EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).size(), full ? 1u : 2u);
        EXPECT_TRUE(dlg->m_bActive);
    }
    // Moved away, the window comes back to the whole screen all the same.
    dlg->m_bActive = false;
    MoveWindow(h.playerWindow(), 100, 50, 300, 200, FALSE);
    Activate(WA_ACTIVE);
    EXPECT_EQ(WindowRect().left, 0);
    EXPECT_EQ(WindowRect().right, 800);

    // Deactivation and activation while closing change nothing.
    Activate(WA_INACTIVE);
    EXPECT_TRUE(dlg->m_bActive);
    dlg->m_bClosing = true;
    dlg->m_bActive = false;
    MoveWindow(h.playerWindow(), 100, 50, 300, 200, FALSE);
    Activate(WA_ACTIVE);
    EXPECT_FALSE(dlg->m_bActive);
    EXPECT_EQ(WindowRect().left, 100);
}

TEST_F(ExitTest, TheExitTellsTheMapThenStopsTheMiddlewareAndReleasesEverythingOnce) {
    std::size_t requestsAtNotice = 99;
    navi = &h.windows().AddProcess("navi");
    navi->CreateWindow(u"Navi", u"Orlu", RECT{0, 0, 800, 480}, true,
                       [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
                           if (message == WM_COPYDATA) {
                               requestsAtNotice = h.middleware().requests().size();
                           }
                           return 0;
                       });
    OnAir();
    NaviCodes();
    std::map<UINT, std::uint64_t> sentAt;
    h.middleware().SetOnRequest(
        [&](const Request& request) { sentAt[request.number] = h.clock().NowMs(); });
    const std::uint64_t start = h.clock().NowMs();
    dlg->ExitFunc();

    EXPECT_EQ(NaviCodes(), std::vector<DWORD>{1038});
    EXPECT_EQ(requestsAtNotice, 0u);
    EXPECT_EQ(h.middleware().RequestNumbers(), kExitRequests);
    EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).front(), Video(0));
    EXPECT_EQ(PayloadsOf(TDMB_SETEXITPARAM).front(), Int32s({0}));
    EXPECT_GE(sentAt[TDMB_STOPSERVICE] - sentAt[TDMB_SETEXITPARAM], 50u);
    EXPECT_GE(h.clock().NowMs() - sentAt[TDMB_CLOSE], 50u);
    EXPECT_GE(h.clock().NowMs() - start, 100u);

    EXPECT_EQ(dlg->m_pDC, nullptr);
    EXPECT_EQ(dlg->m_dcCompose, nullptr);
    EXPECT_EQ(dlg->m_dcImage, nullptr);
    EXPECT_EQ(dlg->m_dcSlide, nullptr);
    EXPECT_EQ(dlg->m_bmpCompose, nullptr);
    EXPECT_EQ(dlg->m_bmpSlide, nullptr);
    EXPECT_FALSE(dlg->m_bmpControlBar.IsHeld());
    EXPECT_FALSE(dlg->m_bmpMuteOff.IsHeld());
    EXPECT_NE(dlg->m_bmpPipRound, nullptr);  // kept to the end of the process
    EXPECT_NE(dlg->imlTopBar, nullptr);
    EXPECT_TRUE(dlg->ModalEnded());
    EXPECT_TRUE(IsWindow(h.playerWindow()));
    for (const std::u16string& line : h.LogLines()) {
        EXPECT_NE(line.rfind(u"RegisterHotKey Failed", 0), 0u);  // released at the first try
    }

    // The window's destruction: the second pass sends and releases nothing,
    // then the farewell goes out 200 ms later.
    h.middleware().ClearRequests();
    h.ClearLog();
    const std::uint64_t destroyed = h.clock().NowMs();
    h.DestroyPlayer();
    EXPECT_TRUE(h.middleware().requests().empty());
    EXPECT_TRUE(NaviCodes().empty());  // no second notice
    EXPECT_EQ(h.LogLines(),
              (std::vector<std::u16string>{u"@@@@@ WM_DESTROY @@@@@\r\n",
                                           u"+++++ SndMsg:: WM_DMB_CLOSE +++++ \r\n"}));
    EXPECT_GE(h.clock().NowMs() - destroyed, 200u);
    const auto farewell = h.shell().ReceivedOf(WM_DMB_CLOSE);
    ASSERT_EQ(farewell.size(), 1u);
    EXPECT_FALSE(farewell[0].sent);
    EXPECT_EQ(farewell[0].wParam, 0u);
    EXPECT_EQ(farewell[0].lParam, 0);
}

TEST_F(ExitTest, AHotKeyThatCannotBeReleasedIsLoggedAndTheExitGoesOn) {
    OnAir();
    ASSERT_TRUE(UnregisterHotKey(h.playerWindow(), ID_HOTKEY_SCAN));
    dlg->ExitFunc();
    EXPECT_FALSE(UnregisterHotKey(h.playerWindow(), ID_HOTKEY_SCAN));
    const auto error = static_cast<int>(GetLastError());
    EXPECT_TRUE(
        h.Logged(platform::FormatW(u"RegisterHotKey Failed...ID_HOTKEY_SCAN ERROR = %d\n", error)));
    EXPECT_TRUE(dlg->ModalEnded());
    EXPECT_EQ(h.middleware().RequestNumbers(), kExitRequests);
}

TEST_F(ExitTest, AnExitBeforeTheLinkIsUpIsSkippedAndTheWindowStays) {
    CreateWith(2, 2);
    dlg->ExitFunc();
    EXPECT_TRUE(h.Logged(u"+++++ ExitFunc Skip +++++ \r\n"));
    EXPECT_TRUE(h.middleware().requests().empty());
    EXPECT_FALSE(dlg->ModalEnded());
    EXPECT_NE(dlg->m_dcCompose, nullptr);
    EXPECT_TRUE(UnregisterHotKey(h.playerWindow(), ID_HOTKEY_SCAN));  // still registered
}

TEST_F(ExitTest, ACloseRequestFromOutsideLeavesThroughTheExitSequence) {
    StartNavigation();
    OnAir();
    // What devctl down and a stop signal send.
    ASSERT_TRUE(h.PostFromShell(WM_CLOSE, 0, 0));
    h.Pump();
    EXPECT_TRUE(dlg->ModalEnded());
    EXPECT_TRUE(h.middleware().requests().empty());  // the window goes first

    h.DestroyPlayer();
    EXPECT_EQ(h.middleware().RequestNumbers(), kExitRequests);
    EXPECT_EQ(NaviCodes(), std::vector<DWORD>{1038});
    EXPECT_EQ(h.shell().ReceivedOf(WM_DMB_CLOSE).size(), 1u);
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] Closed\r\n"));
}

TEST_F(ExitTest, AWindowClosedBeforeTheLinkIsUpEndsWithoutAFarewell) {
    CreateWith(2, 2);
    ASSERT_TRUE(h.PostFromShell(WM_CLOSE, 0, 0));
    h.Pump();
    EXPECT_TRUE(dlg->ModalEnded());
    h.DestroyPlayer();
    EXPECT_TRUE(h.middleware().requests().empty());
    EXPECT_TRUE(h.shell().ReceivedOf(WM_DMB_CLOSE).empty());
}

}  // namespace
