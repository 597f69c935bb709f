// How messages reach the player: the registered messages, the pre-filter,
// the branches of the window procedure with their guards and results, and
// the destruction of the window.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string_view>
#include <utility>

#include "app/player_globals.h"
#include "app/player_timers.h"
#include "app/registered_messages.h"
#include "middleware/link_protocol.h"
#include "middleware/tdmb_link.h"
#include "platform/kernel/text.h"
#include "tests/player/harness.h"

using namespace link_protocol;
using namespace playertest;

namespace {

// Each test gets a fresh harness and the player dialog it creates. Tests read the dialog's members
// directly and drive the harness's shell, middleware, clock and log.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { dlg = &h.CreatePlayer(); }

    PlayerHarness h;
    CPlayerDlg* dlg = nullptr;
};

// For each entry the test checks three things: its number lies in the registered range, numbers
// rise strictly in table order, and registering the name again gives the same number. Sixteen
// distinct numbers must result.
TEST_F(DispatchTest, SixteenMessagesAreRegisteredInOrderUnderTheirNames) {
    std::set<UINT> seen;
    UINT previous = 0;
    for (const RegisteredMessage& message : kRegisteredMessages) {
        // The copy gives RegisterWindowMessageW a zero-terminated string.
        const std::u16string name(message.name);
        SCOPED_TRACE(platform::ToUtf8(name));
        EXPECT_GE(*message.number, WM_REGISTERED_FIRST);
        // The window manager numbers new names in the order they come.
        EXPECT_GT(*message.number, previous);
        previous = *message.number;
        // Every other program gets the same number for the name.
        EXPECT_EQ(RegisterWindowMessageW(name.c_str()), *message.number);
        seen.insert(*message.number);
    }
    EXPECT_EQ(seen.size(), 16u);
    // Every name as the other programs register it, in order, with the
    // variable that holds its number.
    const std::pair<std::u16string_view, UINT*> expected[] = {
        {u"WM_SH_MODE", &WM_SH_MODE},
        {u"WM_SH_VOLSET", &WM_SH_VOLSET},
        {u"WM_SH_MSGSTART", &WM_SH_MSGSTART},
        {u"WM_SH_MSGCLOSE", &WM_SH_MSGCLOSE},
        {u"WM_SH_DMBPIP", &WM_SH_DMBPIP},
        {u"WM_SH_DMBFULL", &WM_SH_DMBFULL},
        {u"WM_NAVI_EX", &WM_NAVI_EX},
        {u"WM_DMB_CLOSE", &WM_DMB_CLOSE},
        {u"WM_DMB_STARTED", &WM_DMB_STARTED},
        {u"WM_APP_MUTESET", &WM_APP_MUTESET},
        {u"WM_APP_VOLSET", &WM_APP_VOLSET},
        {u"WM_FMT_MODE", &WM_FMT_MODE},
        {u"MMS_MSG_BROADCAST", &MMS_MSG_BROADCAST},
        {u"WM_SH_BT_RING", &WM_SH_BT_RING},
        {u"WM_DMBSCR_HIDE", &WM_DMBSCR_HIDE},
        {u"WM_DMB_DECODING", &WM_DMB_DECODING},
    };
    // Asserted, so that a size mismatch stops the test before the loop indexes past either table.
    ASSERT_EQ(std::size(expected), kRegisteredMessages.size());
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(kRegisteredMessages[i].name, expected[i].first) << i;
        // Compares addresses, not values: each entry must point at the named global variable.
        EXPECT_EQ(kRegisteredMessages[i].number, expected[i].second) << i;
    }
}

// Enter and Escape are both posted as the shell would send them, and neither may end the dialog.
TEST_F(DispatchTest, EnterAndEscapeNeverEndTheDialog) {
    for (const UINT key : {VK_RETURN, VK_ESCAPE}) {
        ASSERT_TRUE(h.PostFromShell(WM_KEYDOWN, key, 0));
        h.Pump();
        EXPECT_FALSE(dlg->ModalEnded());
        MSG msg{h.playerWindow(), WM_KEYDOWN, key, 0, 0, {0, 0}};
        // Enter is swallowed; Escape goes on to be dispatched normally.
        EXPECT_EQ(dlg->PreTranslateMessage(&msg), key == VK_RETURN ? TRUE : FALSE);
    }
    // What the pre-filter stands against: the dialog manager's own handling.
    MSG escape{h.playerWindow(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    // The base class's own filter is called directly, bypassing the player's. It ends the dialog
    // on Escape, which shows the player's filter is what keeps a posted Escape harmless.
    EXPECT_TRUE(dlg->CDialog::PreTranslateMessage(&escape));
    EXPECT_TRUE(dlg->ModalEnded());
}

TEST_F(DispatchTest, ShellMessageStartAndCloseToggleTheFlagAndSaySo) {
    h.ClearLog();
    EXPECT_EQ(h.SendFromShell(WM_SH_MSGSTART, 0, 0), 0);
    EXPECT_TRUE(dlg->m_bShellMsg);
    EXPECT_EQ(h.LogLines(),
              (std::vector<std::u16string>{u"WM_SH_MSGSTART: 1111111111111111111111\r\n"}));
    h.ClearLog();
    EXPECT_EQ(h.SendFromShell(WM_SH_MSGCLOSE, 0, 0), 0);
    EXPECT_FALSE(dlg->m_bShellMsg);
    EXPECT_EQ(h.LogLines(),
              (std::vector<std::u16string>{u"WM_SH_MSGCLOSE:2222222222222222222222\r\n"}));
}

TEST_F(DispatchTest, MuteAnnouncementSetsTheMuteState) {
    h.SendFromShell(WM_APP_MUTESET, 1, 0);
    EXPECT_TRUE(dlg->bMuteStat);
    h.SendFromShell(WM_APP_MUTESET, 0, 0);
    EXPECT_FALSE(dlg->bMuteStat);
}

TEST_F(DispatchTest, AShellVolumeAboveTenStopsAtTen) {
    // Starting from 4 shows the 10 comes from the message, not from the earlier value.
    dlg->currentVolume = 4;
    EXPECT_EQ(h.SendFromShell(WM_SH_VOLSET, 15, 0), 0);
    EXPECT_EQ(dlg->currentVolume, 10);
    // A mute request is not cut here: it reaches the volume control, which
    // mutes at the top of the scale.
    dlg->currentVolume = 4;
    h.SendFromShell(WM_SH_VOLSET, 15, 1);
    EXPECT_TRUE(dlg->bMuteStat);
    EXPECT_EQ(dlg->currentVolume, 10);
}

// Counts carry over from case to case. Band 1 adds a video service, band 2 an audio service, and
// band 3 adds neither and logs nothing.
TEST_F(DispatchTest, FoundServicesAreCountedByBandAndLogged) {
    h.middleware().Start();
    // TDMB_Init must succeed first: the fake middleware learns the player window only from the
    // TDMB_INIT payload, and Notify fails without it.
    ASSERT_EQ(TDMB_Init(h.playerWindow()), TDMB_OK);
    ServiceEntry entry{};
    // Trailing blanks, the ideographic space (CP949 A1A1) among them, go.
    std::memcpy(entry.name, "KBS \xC7\xD1\xB1\xB9 \xA1\xA1 ", 12);
    entry.serviceId = 0xABCD;
    struct Case {
        WPARAM band;
        std::optional<DWORD> lengthField;
        int video;
        int audio;
        bool logged;
    };
    const Case cases[] = {
        {1, std::nullopt, 1, 0, true},
        {2, std::nullopt, 1, 1, true},
        {2, 4992, 1, 2, true},  // longer than one entry: cut to it
        {3, std::nullopt, 1, 2, false},
    };
    for (const Case& c : cases) {
        h.ClearLog();
        // The buffer of 0x7F bytes marks anything read past the entry. Without a length field it
        // is cut to exactly one entry, so the length written is sizeof entry. With 4992 the player
        // must cut the reply to 60 bytes, the size of one entry.
        Bytes data(kMaxReplyData, 0x7F);
        std::memcpy(data.data(), &entry, sizeof entry);
        if (!c.lengthField) {
            data.resize(sizeof entry);
        }
        h.middleware().WriteNotifyData(data, c.lengthField);
        h.middleware().Notify(WM_MID_TDMB_SERVICEFOUND, c.band);
        h.Pump();
        EXPECT_EQ(iScanVideoCount, c.video);
        EXPECT_EQ(iScanAudioCount, c.audio);
        EXPECT_EQ(h.Logged(u"****** (abcd,KBS 한국)\r\n"), c.logged);
        EXPECT_EQ(h.Logged(u"[TDMB_IF] Reply length 4992 cut to 60\r\n"),
                  c.lengthField.has_value());
    }
}

TEST_F(DispatchTest, SearchDoneEndsTheScanAndLogsTheCounts) {
    dlg->m_bScanning = true;
    iScanVideoCount = 3;
    iScanAudioCount = 4;
    h.middleware().Start();
    ASSERT_EQ(TDMB_Init(h.playerWindow()), TDMB_OK);
    h.middleware().Notify(WM_MID_TDMB_SEARCHDONE);
    h.Pump();
    EXPECT_FALSE(dlg->m_bScanning);
    EXPECT_TRUE(h.Logged(u"SEARCHDONE (3,4)\r\n"));
}

TEST_F(DispatchTest, FrequencyDoneStopsTheScanWatchdog) {
    // Only the watchdog is looked at here, not the start-up timer.
    KillTimer(h.playerWindow(), TIMER_INIT);
    SetTimer(h.playerWindow(), TIMER_SCANWATCHDOG, kScanWatchdogMs, nullptr);
    h.middleware().Start();
    ASSERT_EQ(TDMB_Init(h.playerWindow()), TDMB_OK);
    h.middleware().Notify(WM_MID_TDMB_FREQDONE);
    h.Pump();
    EXPECT_FALSE(h.AdvanceToNextTimer());
}

// Zero is expected from each registered message, and from WM_HOTKEY with the scan id and with an
// unknown id, 3.
TEST_F(DispatchTest, RegisteredMessagesAndTheHotKeyAnswerZero) {
    for (const RegisteredMessage& message : kRegisteredMessages) {
        EXPECT_EQ(h.SendFromShell(*message.number, 0, 0), 0);
    }
    EXPECT_EQ(h.SendFromShell(WM_HOTKEY, ID_HOTKEY_SCAN, MOD_KEYUP), 0);
    EXPECT_EQ(h.SendFromShell(WM_HOTKEY, 3, MOD_KEYUP), 0);
}

// With no TDMB_Init, the destroy is logged but no WM_DMB_CLOSE goes out.
TEST_F(DispatchTest, DestroyBeforeTheLinkIsUpBroadcastsNothing) {
    h.DestroyPlayer();
    EXPECT_TRUE(h.Logged(u"@@@@@ WM_DESTROY @@@@@\r\n"));
    EXPECT_FALSE(h.Logged(u"+++++ SndMsg:: WM_DMB_CLOSE +++++ \r\n"));
    EXPECT_TRUE(h.shell().ReceivedOf(WM_DMB_CLOSE).empty());
}

TEST_F(DispatchTest, DestroyDuringAScanCancelsItAndSaysGoodbye) {
    h.middleware().Start();
    ASSERT_EQ(TDMB_Init(h.playerWindow()), TDMB_OK);
    // The flag is set by hand, so the destroy treats the link as up and runs the exit sequence.
    bDMBInit = true;
    dlg->m_bScanning = true;
    // Cleared after the set-up, so only what the destroy causes is compared.
    h.middleware().ClearRequests();
    h.ClearLog();
    const std::uint64_t before = h.clock().NowMs();
    h.DestroyPlayer();
    // The search is cancelled before the exit sequence runs.
    EXPECT_EQ(h.middleware().RequestNumbers(),
              (std::vector<UINT>{TDMB_CANCELSEARCH, TDMB_SHOWVIDEO, TDMB_SETEXITPARAM,
                                 TDMB_STOPSERVICE, TDMB_CLOSE}));
    const std::vector<std::u16string> expected{
        u"@@@@@ WM_DESTROY @@@@@\r\n",
        u"11########################### TDMB_CancelSearch ret=0 \r\n",
        u"22########################### TDMB_CancelSearch ret=1 \r\n",
        u"[TDMB_IF] Closed\r\n",
        u"+++++ SndMsg:: WM_DMB_CLOSE +++++ \r\n",
    };
    EXPECT_EQ(h.LogLines(), expected);
    // Measured on the virtual clock: the destroy waits at least 200 ms before the farewell.
    EXPECT_GE(h.clock().NowMs() - before, 200u);
    const auto farewell = h.shell().ReceivedOf(WM_DMB_CLOSE);
    ASSERT_EQ(farewell.size(), 1u);
    // The farewell is posted, not sent.
    EXPECT_FALSE(farewell[0].sent);
}

// WriteLabel fills the label section; the DLS notification makes the player read it into m_strDLS.
TEST_F(DispatchTest, LabelNotificationReachesTheLabel) {
    h.middleware().Start();
    ASSERT_EQ(TDMB_Init(h.playerWindow()), TDMB_OK);
    h.middleware().WriteLabel(u"Morning news");
    h.middleware().Notify(WM_MID_TDMB_DLS);
    h.Pump();
    EXPECT_EQ(dlg->m_strDLS, u"Morning news");
}

}  // namespace
