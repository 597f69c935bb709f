// A middleware that dies under a playing player, on the virtual clock: it is
// started again through the shell-execute service unless it comes back by
// itself, and what was on (band, service, presentation, decoding, ringing
// level, mute) plays again; every failed try (no window, a handshake refused
// or cut short by a death) counts as a departure and is followed by another
// on a back-off; three within a minute stop the tries until a person chooses
// something; only a real departure of the linked window counts; a scan that
// loses its middleware ends as a search-done would.
#include <gtest/gtest.h>

#include "app/registered_messages.h"
#include "middleware/pad_link.h"
#include "screens/overlays.h"
#include "tests/player/recovery_fixture.h"
#include "video/video_area.h"

using namespace playertest;
using namespace link_protocol;

namespace {

struct Presentation {
    const char* name;
    bool full;
    int pip;  // 0: the full screen
    video_area::VideoRect video;
};

class CrashedMiddlewareTest : public FailingMiddlewareTest,
                              public ::testing::WithParamInterface<Presentation> {};

TEST_P(CrashedMiddlewareTest, IsStartedAgainAndWhatWasOnPlaysAgainInTheSamePlace) {
    const Presentation& p = GetParam();
    Watching();
    if (p.pip != 0) {
        EnterPip(p.pip);
    } else if (p.full) {
        h.Advance(kAutoFullMs);
        ASSERT_TRUE(dlg->DM_FULL);
    }
    h.SendFromShell(WM_SH_BT_RING, 1, 0);
    dlg->SetMute(true, true);
    h.Pump();
    h.middleware().ClearRequests();
    h.shell().ClearReceived();
    h.ClearLog();

    const std::uint64_t crashed = h.clock().NowMs();
    Crash();
    EXPECT_EQ(dlg->ScreenMode, SCR_NOSIGNAL);
    EXPECT_EQ(iSignalLevel, 0);
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_EQ(TheTdmbLink().middleware, nullptr);

    // No middleware window within the wait: its program is started.
    h.Advance(kMiddlewareReturnMs);
    EXPECT_EQ(launcher.launches, std::vector<std::u16string>{kMiddlewareProgram});
    const auto numbers = h.middleware().RequestNumbers();
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.front(), TDMB_INIT);
    EXPECT_EQ(h.middleware().playerWindow(), h.playerWindow());
    EXPECT_EQ(PayloadsOf(TDMB_SETFREQUENCYTABLE).size(), 1u);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE), std::vector<Bytes>{Int32s({1, BAND_DMB})});
    EXPECT_EQ(PayloadsOf(TDMB_SETAUDIOLEVEL).back(), AudioLevel(3277));  // still ringing
    EXPECT_TRUE(h.middleware().RequestsOf(TDMB_SETDECODING).empty());
    // The relink speaks for itself, not with the start-up's lines.
    std::vector<std::u16string> recovery;
    for (const auto& line : h.LogLines()) {
        if (line.starts_with(u"+++++") || line.starts_with(u"[TDMB_IF]") ||
            line.starts_with(u"SetChannelInfo")) {
            recovery.push_back(line);
        }
    }
    EXPECT_EQ(recovery, (std::vector<std::u16string>{
                            u"+++++ Middleware gone +++++ \r\n",
                            u"+++++ Middleware restart \\ResidentFlash\\tdmb_mid_e.exe +++++ \r\n",
                            u"+++++ Middleware back: linking up +++++ \r\n",
                            u"[TDMB_IF] Relinked\r\n",
                            u"+++++ Middleware relink CHInfo = 3 +++++ \r\n",
                            u"SetChannelInfo @@@@@ PlayService 1 \r\n",
                            u"+++++ Middleware linked up again +++++ \r\n",
                        }));

    // The picture comes back where it was, in the same presentation.
    h.Advance(2400);
    h.middleware().Notify(WM_MID_TDMB_PLAYSTART_VIDEO);
    h.Pump();
    EXPECT_EQ(dlg->ScreenMode, SCR_NORMAL);
    EXPECT_EQ(LastVideoWindow(), Int32s({p.video.x, p.video.y, p.video.width, p.video.height}));
    EXPECT_EQ(dlg->DM_FULL, p.full);
    EXPECT_EQ(bPIPMode, p.pip != 0);
    EXPECT_LT(h.clock().NowMs() - crashed, 8000u);
    // Mute and volume are the shell's, and nothing was said about them.
    EXPECT_TRUE(dlg->bMuteStat);
    EXPECT_TRUE(h.shell().ReceivedOf(WM_APP_MUTESET).empty());
    EXPECT_TRUE(h.shell().ReceivedOf(WM_APP_VOLSET).empty());
    EXPECT_TRUE(h.shell().ReceivedOf(WM_DMB_STARTED).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Presentations, CrashedMiddlewareTest,
    ::testing::Values(Presentation{"ControlBar", false, 0, video_area::kNormalVideo},
                      Presentation{"FullScreenVideo", true, 0, video_area::kFullVideo},
                      Presentation{"PipHalf", false, 1, video_area::kPipHalfVideo},
                      Presentation{"PipWide", false, 2, video_area::kPipWideVideo}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FailingMiddlewareTest, ARadioServiceResumesWithItsLabelAndSlideSections) {
    OnAir(3, 2);
    ASSERT_EQ(dlg->SwitchBand(BAND_DAB), 1);
    h.Advance(kPlayStartSettleMs + 1);
    h.middleware().Notify(WM_MID_TDMB_PLAYSTART);
    h.Pump();
    ASSERT_EQ(dlg->ScreenMode, SCR_RADIO);
    Crash();
    h.middleware().ClearRequests();
    h.Advance(kMiddlewareReturnMs);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE), std::vector<Bytes>{Int32s({0, BAND_DAB})});
    EXPECT_TRUE(ThePadLink().mapped);
    h.Advance(kPlayStartSettleMs + 1);
    h.middleware().Notify(WM_MID_TDMB_PLAYSTART);
    h.Pump();
    EXPECT_EQ(dlg->ScreenMode, SCR_RADIO);
    // The new middleware's label reaches the radio screen.
    h.middleware().WriteLabel(u"after the restart");
    ASSERT_TRUE(h.middleware().Notify(WM_MID_TDMB_DLS));
    h.Pump();
    EXPECT_EQ(dlg->m_strDLS, u"after the restart");
}

TEST_F(FailingMiddlewareTest, DecodingLeftOffInPipStaysOffAfterTheRestart) {
    Watching();
    EnterPip(1);
    h.SendFromShell(WM_DMB_DECODING, 0, 0);
    dlg->m_bDecodingStatus = false;
    Crash();
    h.middleware().ClearRequests();
    h.Advance(kMiddlewareReturnMs);
    EXPECT_EQ(PayloadsOf(TDMB_SETDECODING), std::vector<Bytes>{Decoding(0)});
    EXPECT_TRUE(bPIPMode);
}

TEST_F(FailingMiddlewareTest, AMiddlewareThatComesBackByItselfIsLinkedWithoutAStart) {
    Watching();
    Crash();
    h.Advance(kMiddlewareReturnMs / 2);
    h.middleware().ClearRequests();
    h.middleware().Start();  // someone else started it
    h.Pump();
    EXPECT_EQ(h.middleware().RequestNumbers().front(), TDMB_INIT);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE), std::vector<Bytes>{Int32s({1, BAND_DMB})});
    h.Advance(kMiddlewareReturnMs);
    EXPECT_TRUE(launcher.launches.empty());
}

// Only the link's own window, and only once it is really gone: anyone may
// post the notice.
TEST_F(FailingMiddlewareTest, AShellNoticeForALiveMiddlewareOrAnotherWindowChangesNothing) {
    Watching();
    const UINT shellHook = RegisterWindowMessageW(u"SHELLHOOK");
    const HWND other = h.shell().CreateWindow(u"Other", u"other", RECT{0, 0, 1, 1}, false);
    h.shell().DestroyWindow(other);
    for (const HWND named : {h.middleware().window(), h.middleware().window(),
                             h.middleware().window(), other, h.shellWindow()}) {
        h.PostFromShell(shellHook, HSHELL_WINDOWDESTROYED, reinterpret_cast<LPARAM>(named));
        h.Pump();
    }
    h.Advance(kMiddlewareStartMs);
    EXPECT_FALSE(h.Logged(u"+++++ Middleware gone +++++ \r\n"));
    EXPECT_TRUE(TheTdmbLink().inited);
    EXPECT_EQ(dlg->ScreenMode, SCR_NORMAL);
    EXPECT_TRUE(launcher.launches.empty());
    // The real departure after them is the first.
    Crash();
    h.Advance(kMiddlewareReturnMs);
    EXPECT_EQ(launcher.launches.size(), 1u);
    EXPECT_TRUE(TheTdmbLink().inited);
}

TEST_F(FailingMiddlewareTest, ThreeDeparturesWithinAMinuteStopTheRestarts) {
    Watching();
    const std::uint64_t first = h.clock().NowMs();
    auto departAt = [&](std::uint64_t at) {
        h.clock().Set(first + at);
        h.Pump();
        Crash();
        h.Advance(kMiddlewareReturnMs);
    };
    departAt(0);
    departAt(30000);
    // The first has left the minute: two within it, so it starts again.
    departAt(65000);
    EXPECT_EQ(launcher.launches.size(), 3u);
    EXPECT_TRUE(TheTdmbLink().inited);
    // The third within a minute: no more starts, and no middleware.
    departAt(70000);
    EXPECT_EQ(launcher.launches.size(), 3u);
    EXPECT_TRUE(
        h.Logged(u"+++++ Middleware gone 3 times within a minute: no more restarts until a "
                 u"service, band, the list or a scan is chosen +++++ \r\n"));
    EXPECT_EQ(dlg->ScreenMode, SCR_NOSIGNAL);
    // Not even a window that comes by itself is linked any more.
    h.middleware().ClearRequests();
    h.middleware().Start();
    h.Advance(60000);
    EXPECT_EQ(launcher.launches.size(), 3u);
    EXPECT_TRUE(h.middleware().requests().empty());
    EXPECT_EQ(dlg->ScreenMode, SCR_NOSIGNAL);
}

// After the tries stopped, what a person chooses that needs the middleware
// tries once more; a failure of that try stops them again.
TEST_F(FailingMiddlewareTest, AfterTheTriesStoppedAPersonsChoiceStartsTheMiddlewareOnceMore) {
    Watching();
    for (int i = 0; i < 3; ++i) {
        Crash();
        h.Advance(kMiddlewareReturnMs);
    }
    ASSERT_EQ(launcher.launches.size(), 2u);
    ASSERT_EQ(dlg->m_midRecovery, CPlayerDlg::MiddlewareRecovery::kGivenUp);
    h.Advance(kMiddlewareStartMs);
    ASSERT_EQ(launcher.launches.size(), 2u);

    // The next-service button: the program is started; the choice itself
    // finds no middleware yet, and once linked the stored service plays.
    h.middleware().ClearRequests();
    h.TouchAt(81, 302);
    EXPECT_TRUE(h.Logged(u"+++++ Middleware wanted: one more start +++++ \r\n"));
    EXPECT_EQ(launcher.launches.size(), 3u);
    EXPECT_TRUE(TheTdmbLink().inited);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE), std::vector<Bytes>{Int32s({1, BAND_DMB})});

    // Once more: a scan, whose start fails to show a window.
    Crash();
    h.Advance(kMiddlewareReturnMs);
    ASSERT_EQ(dlg->m_midRecovery, CPlayerDlg::MiddlewareRecovery::kGivenUp);
    launcher.next.push_back({false});
    const std::size_t before = launcher.launches.size();
    dlg->ScanStart();
    EXPECT_EQ(launcher.launches.size(), before + 1);
    h.Advance(kMiddlewareStartMs);
    EXPECT_TRUE(h.Logged(u"+++++ Middleware did not start +++++ \r\n"));
    EXPECT_EQ(dlg->m_midRecovery, CPlayerDlg::MiddlewareRecovery::kGivenUp);
    h.Advance(60000);
    EXPECT_EQ(launcher.launches.size(), before + 1);
}

TEST_F(FailingMiddlewareTest, AProgramThatCannotBeStartedIsTriedOnABackOffUntilTheBound) {
    Watching();
    launcher.failure = ERROR_FILE_NOT_FOUND;
    Crash();
    h.Advance(kMiddlewareReturnMs);
    EXPECT_TRUE(h.Logged(u"ShellxecuteEx Fail=2\n"));
    EXPECT_EQ(launcher.launches.size(), 1u);
    EXPECT_TRUE(h.Logged(u"+++++ Middleware tried again in 1000 ms +++++ \r\n"));
    h.Advance(kMiddlewareRetryFirstMs);
    // The third departure within the minute: the tries stop.
    EXPECT_EQ(launcher.launches.size(), 2u);
    EXPECT_EQ(dlg->m_midRecovery, CPlayerDlg::MiddlewareRecovery::kGivenUp);
    h.Advance(60000);
    EXPECT_EQ(launcher.launches.size(), 2u);
    EXPECT_FALSE(TheTdmbLink().inited);
}

// A program that ends before its window (or takes too long to show it) is
// started again after the back-off; a window that comes late is linked.
TEST_F(FailingMiddlewareTest, AStartWithoutAWindowInTimeIsCountedAndTriedAgain) {
    Watching();
    launcher.next.push_back({false});
    Crash();
    h.Advance(kMiddlewareReturnMs);
    EXPECT_EQ(launcher.launches.size(), 1u);
    h.Advance(kMiddlewareStartMs);
    EXPECT_TRUE(h.Logged(u"+++++ Middleware did not start +++++ \r\n"));
    h.middleware().ClearRequests();
    h.Advance(kMiddlewareRetryFirstMs);
    EXPECT_EQ(launcher.launches.size(), 2u);
    EXPECT_TRUE(TheTdmbLink().inited);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE), std::vector<Bytes>{Int32s({1, BAND_DMB})});
}

TEST_F(FailingMiddlewareTest, AWindowThatComesAfterTheStartsWaitIsLinked) {
    Watching();
    launcher.next.push_back({false});
    launcher.next.push_back({false});
    Crash();
    h.Advance(kMiddlewareReturnMs);
    h.Advance(kMiddlewareStartMs);
    h.Advance(kMiddlewareRetryFirstMs);
    ASSERT_EQ(launcher.launches.size(), 2u);
    h.Advance(kMiddlewareStartMs / 2);
    h.middleware().Start();  // the first start's window, late
    h.Pump();
    EXPECT_TRUE(TheTdmbLink().inited);
    EXPECT_EQ(dlg->m_midRecovery, CPlayerDlg::MiddlewareRecovery::kLinked);
    h.Advance(kMiddlewareStartMs);
    EXPECT_EQ(launcher.launches.size(), 2u);
}

TEST_F(FailingMiddlewareTest, ARelinkWhoseHandshakeIsRefusedIsTriedAgain) {
    Watching();
    int inits = 0;
    h.middleware().SetReplyFunction(TDMB_INIT,
                                    [&](const Request&) { return Reply(++inits == 1 ? 0 : 1); });
    Crash();
    h.Advance(kMiddlewareReturnMs);
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] Relink: middleware refused\r\n"));
    EXPECT_TRUE(h.Logged(u"+++++ Middleware relink failed (0x8007) +++++ \r\n"));
    EXPECT_FALSE(TheTdmbLink().inited);
    h.middleware().ClearRequests();
    h.Advance(kMiddlewareRetryFirstMs);
    EXPECT_EQ(inits, 2);
    EXPECT_TRUE(TheTdmbLink().inited);
    EXPECT_EQ(launcher.launches.size(), 1u);  // its window was there
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE), std::vector<Bytes>{Int32s({1, BAND_DMB})});
}

// Busy before its loop runs: the handshake waits for it.
TEST_F(FailingMiddlewareTest, AMiddlewareBusyBeforeItsLoopIsLinkedOnceItAnswers) {
    constexpr std::uint64_t kBusyMs = 7000;
    Watching();
    launcher.next.push_back({true, true});
    Crash();
    const std::uint64_t crashed = h.clock().NowMs();
    h.clock().SetObserver([&](std::uint64_t now) {
        if (now - crashed >= kMiddlewareReturnMs + kBusyMs) {
            h.middleware().SetHung(false);
        }
    });
    h.Advance(kMiddlewareReturnMs);
    h.clock().SetObserver(nullptr);
    EXPECT_TRUE(TheTdmbLink().inited);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE).back(), Int32s({1, BAND_DMB}));
    EXPECT_EQ(launcher.launches.size(), 1u);
}

// Dead inside the handshake: a departure like any other, and the next try
// starts the program again; three such stop the tries.
TEST_F(FailingMiddlewareTest, AMiddlewareThatDiesInItsHandshakeIsADeparture) {
    Watching();
    launcher.next.push_back({true, true});
    launcher.next.push_back({true, true});
    Crash();
    // A second after the handshake reached its hung window, the program dies.
    std::uint64_t waitedSince = 0;
    h.clock().SetObserver([&](std::uint64_t now) {
        const HWND window = h.middleware().window();
        if (window == nullptr || TheTdmbLink().middleware != window) {
            return;
        }
        if (waitedSince == 0) {
            waitedSince = now;
        } else if (now - waitedSince >= 1000) {
            waitedSince = 0;
            h.middleware().Crash();
        }
    });
    h.Advance(kMiddlewareReturnMs);
    EXPECT_TRUE(h.Logged(u"+++++ Middleware relink failed (0x8005) +++++ \r\n"));
    EXPECT_EQ(launcher.launches.size(), 1u);
    h.Advance(kMiddlewareRetryFirstMs);
    h.clock().SetObserver(nullptr);
    EXPECT_EQ(launcher.launches.size(), 2u);
    EXPECT_EQ(dlg->m_midRecovery, CPlayerDlg::MiddlewareRecovery::kGivenUp);
    EXPECT_EQ(LogCount(u"+++++ Middleware relink failed (0x8005) +++++ \r\n"), 2u);
}

// The middleware goes while the start-up still configures it.
TEST_F(FailingMiddlewareTest, ADepartureDuringTheRestOfTheStartUpIsRecovered) {
    bool dying = false;
    h.middleware().SetOnRequest([&](const Request& request) {
        if (request.number == TDMB_SETFREQUENCYTABLE && launcher.launches.empty()) {
            dying = true;
        }
    });
    h.clock().SetObserver([&](std::uint64_t) {
        if (dying) {
            dying = false;
            h.middleware().Crash();
        }
    });
    StartWith(3, 2);
    h.clock().SetObserver(nullptr);
    EXPECT_TRUE(h.Logged(u"+++++ Middleware gone +++++ \r\n"));
    h.middleware().ClearRequests();
    h.Advance(kMiddlewareReturnMs);
    EXPECT_EQ(launcher.launches.size(), 1u);
    EXPECT_TRUE(TheTdmbLink().inited);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE), std::vector<Bytes>{Int32s({0, BAND_DMB})});
}

TEST_F(FailingMiddlewareTest, AnExitDuringTheRecoveryStartsNothingMore) {
    Watching();
    Crash();
    h.windows().Key(VK_ESCAPE, true);
    h.windows().Key(VK_ESCAPE, false);
    h.Pump();
    EXPECT_TRUE(dlg->ModalEnded());
    h.Advance(kMiddlewareReturnMs + kMiddlewareStartMs);
    EXPECT_TRUE(launcher.launches.empty());
    h.DestroyPlayer();
    EXPECT_EQ(h.shell().ReceivedOf(WM_DMB_CLOSE).size(), 1u);
}

TEST_F(FailingMiddlewareTest, AScanThatLosesItsMiddlewareEndsAsASearchDoneWould) {
    Watching();
    dlg->ScanStart();
    ASSERT_TRUE(dlg->m_bScanning);
    // The new middleware holds what the scan found so far: radio only.
    h.middleware().SetReply(TDMB_GETCHANNELINFO, Reply(1, ChannelInfoBytes({}, Services(3, "FM"))));
    Crash();
    EXPECT_FALSE(dlg->m_bScanning);
    EXPECT_FALSE(KillTimer(h.playerWindow(), TIMER_SCANPROGRESS));
    EXPECT_FALSE(KillTimer(h.playerWindow(), TIMER_SCANWATCHDOG));
    EXPECT_EQ(dlg->ScreenMode, SCR_NOSIGNAL);
    h.middleware().ClearRequests();
    h.Advance(kMiddlewareReturnMs);
    EXPECT_TRUE(h.middleware().RequestsOf(TDMB_STARTSEARCH).empty());
    EXPECT_EQ(dlg->m_iCurMode, BAND_DAB);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE), std::vector<Bytes>{Int32s({0, BAND_DAB})});
}

}  // namespace
