// The shell's level and mute sent back to back while the player is muted.
// The level unmutes the player, which announces that to every window, the
// shell's and its own, as its volume rules say; the shell's mute it applies
// without an announcement. Posted messages carry no sender and no order
// between processes, so what each side ends with depends on who handled
// what first. These cases pin that written behaviour down (see
// docs/robustness.md): a shell that waits for the player's announcement of
// the level before it mutes ends in agreement with the player.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "app/registered_messages.h"
#include "tests/player/on_air.h"

using namespace playertest;

namespace {

constexpr WPARAM kLevel = 9;
constexpr LPARAM kShellSetLevel = 0;
constexpr LPARAM kShellMute = 1;

enum class Step {
    kShellSetsLevel,  // the shell's volume button: its own record unmutes
    kShellMutes,      // the shell's mute button: its own record mutes
    kPlayerRuns,      // the player handles everything queued for it
    kShellRuns,       // the shell handles the announcements that reached it
};

struct OrderCase {
    const char* name;
    std::vector<Step> steps;
    bool playerMuted;
    bool shellMuted;

    friend void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }
};

class ShellMuteOrderTest : public OnAirTest, public ::testing::WithParamInterface<OrderCase> {
protected:
    // Both sides muted, as after an earlier mute.
    void Start() {
        StartWith(2, 0);
        dlg->bMuteStat = true;
        shellMuted = true;
        h.shell().ClearReceived();
    }

    void Run(Step step) {
        switch (step) {
            case Step::kShellSetsLevel:
                shellMuted = false;
                ASSERT_TRUE(h.PostFromShell(WM_SH_VOLSET, kLevel, kShellSetLevel));
                break;
            case Step::kShellMutes:
                shellMuted = true;
                ASSERT_TRUE(h.PostFromShell(WM_SH_VOLSET, kLevel, kShellMute));
                break;
            case Step::kPlayerRuns:
                h.Pump();
                break;
            case Step::kShellRuns:
                for (const auto& announcement : h.shell().ReceivedOf(WM_APP_MUTESET)) {
                    shellMuted = announcement.wParam != 0;
                }
                h.shell().ClearReceived();
                break;
        }
    }

    bool shellMuted = false;
};

TEST_P(ShellMuteOrderTest, EachSideEndsAsTheOrderOfHandlingLeavesIt) {
    const OrderCase& c = GetParam();
    Start();
    for (const Step step : c.steps) {
        Run(step);
    }
    Run(Step::kPlayerRuns);
    Run(Step::kShellRuns);
    EXPECT_EQ(dlg->bMuteStat, c.playerMuted);
    EXPECT_EQ(shellMuted, c.shellMuted);
    EXPECT_EQ(dlg->currentVolume, static_cast<int>(kLevel));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ShellMuteOrderTest,
    ::testing::Values(
        // Both queued before the player runs: its unmute announcement comes
        // back to it after the shell's mute, and reaches the shell after the
        // shell muted. The mute is lost on both sides.
        OrderCase{"BothQueued", {Step::kShellSetsLevel, Step::kShellMutes}, false, false},
        // The player takes the level and its own announcement first, the
        // shell mutes before it has read that announcement: the player stays
        // muted, the shell's record says unmuted.
        OrderCase{"ShellLagging",
                  {Step::kShellSetsLevel, Step::kPlayerRuns, Step::kShellMutes},
                  true,
                  false},
        // The shell reads the announcement of the level before it mutes:
        // both muted.
        OrderCase{"ShellWaits",
                  {Step::kShellSetsLevel, Step::kPlayerRuns, Step::kShellRuns, Step::kShellMutes},
                  true,
                  true}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

}  // namespace
