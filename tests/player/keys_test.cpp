// The unit's keys as the window manager delivers them: Escape, Enter, Up and
// Down on their release with the channel list's rules, and the F7 hot key.
#include <gtest/gtest.h>

#include "app/player_timers.h"
#include "tests/player/device_fixture.h"

using namespace playertest;
using namespace link_protocol;

namespace {

// Keys go through the window manager as separate press and release events, the way the unit's
// keypad delivers them.
class KeysTest : public DeviceTest {
protected:
    void Press(UINT key) { h.windows().Key(key, true); }
    void Release(UINT key) { h.windows().Key(key, false); }
    // Both events are queued before the single pump, so the player sees a whole stroke at once.
    void Stroke(UINT key) {
        Press(key);
        Release(key);
        h.Pump();
    }
    // Counts every sound the window manager has played so far; the tests use it as the key-click
    // count.
    std::size_t Clicks() { return h.windows().soundsPlayed().size(); }
    // KillTimer succeeds only when the timer is armed, so this check also disarms it. A second
    // call in a row returns false.
    bool AutoFullArmed() { return KillTimer(h.playerWindow(), TIMER_AUTOFULL) != FALSE; }
};

// From service 0, Down plays service 1 and Up plays 0 again, with one click each. On the list
// screen the same keys send no request and play no click, and Enter is only logged.
TEST_F(KeysTest, UpAndDownStepThroughTheServicesOffTheListOnly) {
    OnAir(3, 2);
    ASSERT_EQ(dlg->m_iCurDMB, 0);
    Stroke(VK_DOWN);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE), std::vector<Bytes>{Int32s({1, BAND_DMB})});
    Stroke(VK_UP);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE).back(), Int32s({0, BAND_DMB}));
    EXPECT_EQ(Clicks(), 2u);

    dlg->ScreenMode = SCR_LIST;
    h.middleware().ClearRequests();
    for (const UINT key : {VK_UP, VK_DOWN, VK_RETURN}) {
        Stroke(key);
    }
    EXPECT_TRUE(h.middleware().requests().empty());
    EXPECT_EQ(Clicks(), 2u);
    EXPECT_TRUE(h.Logged(u"+++++ VK_ENTER +++++\r\n"));
    EXPECT_EQ(dlg->ScreenMode, SCR_LIST);
}

// Four presses without a release send nothing. Only the release acts, and it acts once.
TEST_F(KeysTest, HoldingAKeyActsOnceOnItsRelease) {
    OnAir(3, 0);
    for (int i = 0; i < 4; ++i) {
        Press(VK_DOWN);
        h.Pump();
    }
    EXPECT_TRUE(h.middleware().requests().empty());
    Release(VK_DOWN);
    h.Pump();
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE).size(), 1u);
}

// m_iCurDAB is set to 2 so the payload shows that the switch plays the remembered radio service,
// not service 0.
TEST_F(KeysTest, EnterSwitchesToTheOtherBandWhenItHasServices) {
    OnAir(2, 3);
    dlg->m_iCurDAB = 2;
    Stroke(VK_RETURN);
    EXPECT_EQ(dlg->m_iCurMode, BAND_DAB);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE), std::vector<Bytes>{Int32s({2, BAND_DAB})});
    EXPECT_EQ(Clicks(), 1u);
    Stroke(VK_RETURN);
    EXPECT_EQ(dlg->m_iCurMode, BAND_DMB);
    EXPECT_EQ(Clicks(), 2u);
}

// With no radio services, Enter is logged but sends no request, plays no click and keeps the TV
// band.
TEST_F(KeysTest, EnterWithoutRadioServicesDoesNothingAtAll) {
    OnAir(2, 0);
    Stroke(VK_RETURN);
    EXPECT_TRUE(h.Logged(u"+++++ VK_ENTER +++++\r\n"));
    EXPECT_TRUE(h.middleware().requests().empty());
    EXPECT_EQ(Clicks(), 0u);
    EXPECT_EQ(dlg->m_iCurMode, BAND_DMB);
}

// No signal wins over tuning, tuning wins over the band, and otherwise the band picks the normal
// or radio screen. The auto-full timer is killed before each case, so AutoFullArmed proves that
// Escape armed it again. The four clicks are one per case.
TEST_F(KeysTest, EscapeOnTheListGoesBackToTheScreenBeforeIt) {
    OnAir(2, 2);
    struct Case {
        bool noSignal;
        bool tuning;
        int band;
        int screen;
        const char16_t* line;
    };
    const Case cases[] = {
        {true, true, BAND_DMB, SCR_NOSIGNAL, u"2.SetScreen()\r\n"},
        {false, true, BAND_DMB, SCR_TUNING, nullptr},
        {false, false, BAND_DMB, SCR_NORMAL, u"3.SetScreen()\r\n"},
        {false, false, BAND_DAB, SCR_RADIO, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        dlg->ScreenMode = SCR_LIST;
        dlg->m_bNoSignal = c.noSignal;
        dlg->m_bTuning = c.tuning;
        dlg->m_iCurMode = c.band;
        KillTimer(h.playerWindow(), TIMER_AUTOFULL);
        h.ClearLog();
        Stroke(VK_ESCAPE);
        EXPECT_EQ(dlg->ScreenMode, c.screen);
        if (c.line != nullptr) {
            EXPECT_TRUE(h.Logged(c.line));
        }
        EXPECT_TRUE(AutoFullArmed());
        EXPECT_FALSE(dlg->ModalEnded());
    }
    EXPECT_EQ(Clicks(), 4u);
}

// Escape off the list starts closing and ends the modal loop. TDMB_CLOSE is the last request the
// middleware sees.
TEST_F(KeysTest, EscapeElsewhereLeavesThePlayer) {
    OnAir(2, 0);
    Stroke(VK_ESCAPE);
    EXPECT_TRUE(dlg->m_bClosing);
    EXPECT_TRUE(dlg->ModalEnded());
    EXPECT_EQ(h.middleware().RequestNumbers().back(), TDMB_CLOSE);
    EXPECT_EQ(Clicks(), 1u);
}

// While a scan runs, Escape sends only TDMB_CANCELSEARCH and the player stays open.
TEST_F(KeysTest, EscapeDuringAScanOnlyCancelsIt) {
    OnAir(2, 0);
    dlg->m_bScanning = true;
    Stroke(VK_ESCAPE);
    EXPECT_EQ(h.middleware().RequestNumbers(), std::vector<UINT>{TDMB_CANCELSEARCH});
    EXPECT_FALSE(dlg->m_bClosing);
    EXPECT_FALSE(dlg->ModalEnded());
}

// Before kInitMs has passed, Escape is ignored. Once the link is up and the shell shows a message,
// keys send nothing, play no click and do not close the player.
TEST_F(KeysTest, KeysWaitForTheLinkAndStopWhileTheShellShowsAMessage) {
    CreateWith(2, 0);
    Stroke(VK_ESCAPE);
    EXPECT_FALSE(dlg->m_bClosing);
    EXPECT_FALSE(dlg->ModalEnded());

    h.Advance(kInitMs);
    h.middleware().ClearRequests();
    h.SendFromShell(WM_SH_MSGSTART, 0, 0);
    for (const UINT key : {VK_DOWN, VK_ESCAPE}) {
        Stroke(key);
    }
    EXPECT_TRUE(h.middleware().requests().empty());
    EXPECT_FALSE(dlg->ModalEnded());
    EXPECT_EQ(Clicks(), 0u);
}

// The F7 press alone does nothing. A hot key with another id, or with Shift held on release, is
// ignored. The real release leaves full screen, stores 0 as the full-screen value, disarms the
// auto-full timer, clicks once and starts one search.
TEST_F(KeysTest, F7OnItsReleaseLeavesFullScreenVideoForTheScan) {
    OnAir(2, 0);
    dlg->DM_FULL = true;
    SetTimer(h.playerWindow(), TIMER_AUTOFULL, kAutoFullMs, nullptr);
    Press(VK_F7);
    h.Pump();
    // Another id, or the release with a modifier held, is not the scan key.
    h.SendFromShell(WM_HOTKEY, ID_HOTKEY_SCAN + 1, MOD_KEYUP);
    h.SendFromShell(WM_HOTKEY, ID_HOTKEY_SCAN, MOD_KEYUP | MOD_SHIFT);
    EXPECT_FALSE(h.Logged(u"WM_HOTKEY ID_HOTKEY_SCAN\r\n"));
    EXPECT_TRUE(dlg->DM_FULL);
    Release(VK_F7);
    h.Pump();
    EXPECT_TRUE(h.Logged(u"WM_HOTKEY ID_HOTKEY_SCAN\r\n"));
    EXPECT_FALSE(dlg->DM_FULL);
    EXPECT_EQ(RegistryDword(kTeluvarKey, kFullValue), 0u);
    EXPECT_FALSE(AutoFullArmed());
    EXPECT_EQ(Clicks(), 1u);
    EXPECT_EQ(h.middleware().RequestsOf(TDMB_STARTSEARCH).size(), 1u);
    EXPECT_TRUE(dlg->m_bScanning);
    EXPECT_EQ(dlg->ScreenMode, SCR_SCAN);
}

// During a scan, F7 is logged but changes nothing, sends nothing and plays no click.
TEST_F(KeysTest, F7DuringAScanIsOnlyLogged) {
    OnAir(2, 0);
    dlg->m_bScanning = true;
    dlg->DM_FULL = true;
    Stroke(VK_F7);
    EXPECT_TRUE(h.Logged(u"WM_HOTKEY ID_HOTKEY_SCAN\r\n"));
    EXPECT_TRUE(dlg->DM_FULL);
    EXPECT_TRUE(h.middleware().requests().empty());
    EXPECT_EQ(Clicks(), 0u);
}

}  // namespace
