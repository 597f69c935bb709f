// A middleware that hangs or dies under a playing player, on the virtual
// clock: a hang costs one wait until the window system counts it as hung,
// and the exit does not wait more; a middleware that went is started again
// through the shell-execute service unless it comes back by itself, and what
// was on (band, service, presentation, ringing level, mute) plays again;
// repeated departures stop the restarts; a scan that loses its middleware
// ends as a search-done would.
#include <gtest/gtest.h>

#include <optional>

#include "app/player_timers.h"
#include "app/registered_messages.h"
#include "device/launch.h"
#include "middleware/tdmb_commands.h"
#include "middleware/tdmb_link.h"
#include "platform/shell/shell_execute.h"
#include "platform/window/window_manager.h"
#include "screens/overlays.h"
#include "tests/player/device_fixture.h"
#include "video/video_area.h"

using namespace playertest;
using namespace link_protocol;

namespace {

// The shell-execute service of the unit as far as the middleware goes: a
// start of its program makes its window appear at once, unless told
// otherwise.
class MiddlewareLauncher final : public platform::ProgramLauncher {
public:
    explicit MiddlewareLauncher(FakeMiddleware& middleware) : middleware_(middleware) {}
    DWORD Launch(const platform::LaunchRequest& request) override {
        launches.push_back(request.file);
        if (failure) {
            return *failure;
        }
        if (request.file == kMiddlewareProgram && startsWindow) {
            middleware_.Start();
        }
        return ERROR_SUCCESS;
    }

    std::vector<std::u16string> launches;
    bool startsWindow = true;
    std::optional<DWORD> failure;

private:
    FakeMiddleware& middleware_;
};

Bytes AudioLevel(int level) {
    return Int32s({static_cast<std::int32_t>(*MapAudioLevel(level))});
}

class FailingMiddlewareTest : public DeviceTest {
protected:
    FailingMiddlewareTest() { platform::InstallLauncher(&launcher); }
    ~FailingMiddlewareTest() override { platform::InstallLauncher(nullptr); }

    // Television service 1 of 3 plays on the television screen.
    void Watching() {
        OnAir(3, 2);
        dlg->SelectNextService();
        h.Advance(kPlayStartSettleMs + 1);
        h.middleware().Notify(WM_MID_TDMB_PLAYSTART_VIDEO);
        h.Pump();
        ASSERT_EQ(dlg->ScreenMode, SCR_NORMAL);
        ASSERT_EQ(dlg->m_iCurDMB, 1);
    }
    // The middleware dies; the player reads the window system's notice.
    void Crash() {
        h.middleware().Crash();
        h.Pump();
    }
    // The last video rectangle the middleware was given.
    Bytes LastVideoWindow() {
        const auto payloads = PayloadsOf(TDMB_SETVIDEOWINDOW);
        return payloads.empty() ? Bytes{} : payloads.back();
    }
    std::size_t LogCount(std::u16string_view line) {
        std::size_t count = 0;
        for (const auto& logged : h.LogLines()) {
            count += logged == line ? 1 : 0;
        }
        return count;
    }

    MiddlewareLauncher launcher{h.middleware()};
};

TEST_F(FailingMiddlewareTest, AHungMiddlewareCostsTheExitOneWaitUntilItCountsAsHung) {
    Watching();
    h.middleware().SetHung(true);
    const std::uint64_t released = h.clock().NowMs();
    h.windows().Key(VK_ESCAPE, true);
    h.windows().Key(VK_ESCAPE, false);
    h.Pump();
    ASSERT_TRUE(dlg->ModalEnded());
    h.DestroyPlayer();
    const std::uint64_t took = h.clock().NowMs() - released;
    EXPECT_GE(took, platform::window::kHungAppTimeoutMs);
    EXPECT_LT(took, 6000u);
    EXPECT_EQ(LogCount(u"[TDMB_IF] Middleware not answering: requests fail until it answers\r\n"),
              1u);
    EXPECT_EQ(h.shell().ReceivedOf(WM_DMB_CLOSE).size(), 1u);
    EXPECT_FALSE(h.Logged(u"[TDMB_IF] Closed\r\n"));
}

TEST_F(FailingMiddlewareTest, TouchesDuringAHangWaitOnceAndTheFirstAfterItIsAnswered) {
    Watching();
    h.middleware().ClearRequests();
    h.middleware().SetHung(true);
    dlg->DM_FULL = false;
    // Next service: its check waits until the middleware counts as hung.
    std::uint64_t start = h.clock().NowMs();
    h.TouchAt(81, 302);
    EXPECT_GE(h.clock().NowMs() - start, platform::window::kHungAppTimeoutMs);
    EXPECT_EQ(dlg->m_iCurDMB, 1);  // refused: the index is back
    // The next touch fails at once.
    h.Advance(1000);
    start = h.clock().NowMs();
    h.TouchAt(81, 302);
    EXPECT_LT(h.clock().NowMs() - start, 1000u);
    EXPECT_EQ(dlg->m_iCurDMB, 1);

    // Back at work, the middleware handles the check it was given up on;
    // the next touch goes through.
    h.middleware().SetHung(false);
    EXPECT_EQ(h.middleware().RequestNumbers(), std::vector<UINT>{TDMB_CHECKSERVICE});
    h.Advance(1000);
    h.TouchAt(81, 302);
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] Middleware answers again\r\n"));
    EXPECT_EQ(dlg->m_iCurDMB, 2);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE).back(), Int32s({2, BAND_DMB}));
}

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
    EXPECT_EQ(h.LogLines().front(), u"+++++ Middleware gone +++++ \r\n");
    EXPECT_TRUE(h.Logged(u"+++++ Middleware restart \\ResidentFlash\\tdmb_mid_e.exe +++++ \r\n"));
    EXPECT_TRUE(h.Logged(u"+++++ Middleware back: linking up +++++ \r\n"));
    EXPECT_TRUE(h.Logged(u"+++++ Middleware linked up again +++++ \r\n"));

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
        h.Logged(u"+++++ Middleware gone 3 times within a minute: no more restarts +++++ \r\n"));
    EXPECT_EQ(dlg->ScreenMode, SCR_NOSIGNAL);
    // Not even a window that comes by itself is linked any more.
    h.middleware().ClearRequests();
    h.middleware().Start();
    h.Advance(60000);
    EXPECT_EQ(launcher.launches.size(), 3u);
    EXPECT_TRUE(h.middleware().requests().empty());
    EXPECT_EQ(dlg->ScreenMode, SCR_NOSIGNAL);
}

TEST_F(FailingMiddlewareTest, AProgramThatCannotBeStartedLeavesThePlayerWaitingForAWindow) {
    Watching();
    launcher.failure = ERROR_FILE_NOT_FOUND;
    Crash();
    h.Advance(kMiddlewareReturnMs);
    EXPECT_TRUE(h.Logged(u"ShellxecuteEx Fail=2\n"));
    EXPECT_FALSE(TheTdmbLink().inited);
    h.middleware().ClearRequests();
    h.middleware().Start();
    h.Pump();
    EXPECT_TRUE(TheTdmbLink().inited);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE), std::vector<Bytes>{Int32s({1, BAND_DMB})});
}

TEST_F(FailingMiddlewareTest, AProgramThatShowsNoWindowInTimeIsLinkedWhenItDoes) {
    Watching();
    launcher.startsWindow = false;
    Crash();
    h.Advance(kMiddlewareReturnMs);
    EXPECT_EQ(launcher.launches.size(), 1u);
    h.Advance(kMiddlewareStartMs);
    EXPECT_TRUE(h.Logged(u"+++++ Middleware did not start +++++ \r\n"));
    h.Advance(kMiddlewareStartMs);
    EXPECT_EQ(launcher.launches.size(), 1u);  // started once only
    h.middleware().Start();
    h.Pump();
    EXPECT_TRUE(TheTdmbLink().inited);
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
