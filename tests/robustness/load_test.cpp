// Load on the player: the shell's registered messages by the thousand
// (volume, mute, PIP, full screen) mixed with a signal report after each,
// all queued before the player handles them. Nothing may be lost or taken
// out of order: the last of each kind decides the state, the stored volume
// is the last one once the store's interval has passed, and the window
// shows what composing that state afresh shows.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "app/registered_messages.h"
#include "device/settings.h"
#include "device/volume_saver.h"
#include "platform/graphics/gdi.h"
#include "tests/player/on_air.h"
#include "tests/player/pixel_probes.h"

using namespace playertest;

namespace {

constexpr int kRounds = 400;  // four messages each
constexpr LPARAM kShellSetLevel = 0;
constexpr BYTE kGoodLevel = 5;
constexpr BYTE kLocked = 0;
constexpr RECT kScreen{0, 0, 800, 480};

class LoadTest : public OnAirTest {
protected:
    // Volume and mute messages in rounds, each followed by a good signal
    // report, queued before any is handled; `presentation` is called per
    // round for further shell messages.
    template <typename Presentation>
    void Storm(Presentation presentation) {
        for (int round = 0; round < kRounds; ++round) {
            h.PostFromShell(WM_SH_VOLSET, static_cast<WPARAM>(round % 11), kShellSetLevel);
            h.PostFromShell(WM_APP_MUTESET, static_cast<WPARAM>(round % 2), 0);
            presentation(round);
            h.middleware().WriteSignal(kGoodLevel, kLocked);
            h.middleware().Notify(link_protocol::WM_MID_TDMB_SIGNAL);
        }
        while (h.Pump() > 0) {
        }
    }

    // The window as the storm left it, against the same state composed anew.
    void ExpectTheScreenOfTheFinalState() {
        const std::vector<COLORREF> after = Pixels(dlg->m_pDC, kScreen);
        dlg->SetScreen(dlg->ScreenMode);
        h.Pump();
        EXPECT_EQ(Pixels(dlg->m_pDC, kScreen), after);
    }
};

TEST_F(LoadTest, VolumeMuteAndSignalByTheThousandEndInTheLastOfEach) {
    StartWith(2, 0);
    h.Advance(3000);  // past the play start's quiet time
    Storm([](int) {});
    constexpr int kLast = kRounds - 1;
    EXPECT_EQ(dlg->currentVolume, kLast % 11);
    // Stores are rationed: the last level may wait for its turn.
    h.Advance(kVolumeSaveIntervalMs);
    EXPECT_EQ(StoredVolume(), static_cast<DWORD>(kLast % 11));
    // A level from the shell unmutes and the player announces that to every
    // window, its own included: that announcement comes after the shell's
    // mute of the same round, so the storm ends unmuted.
    EXPECT_FALSE(dlg->bMuteStat);
    EXPECT_FALSE(dlg->m_bNoSignal);
    ExpectTheScreenOfTheFinalState();
}

TEST_F(LoadTest, PipAndFullScreenByTheDozenEndWhereTheLastOneSays) {
    StartWith(2, 0);
    h.Advance(3000);
    constexpr int kSwitchEvery = 5;  // each switch waits as the unit prescribes
    Storm([this](int round) {
        if (round % kSwitchEvery == 0) {
            h.PostFromShell((round / kSwitchEvery) % 2 == 0 ? WM_SH_DMBPIP : WM_SH_DMBFULL, 0, 0);
        }
    });
    constexpr int kLastSwitch = (kRounds - 1) / kSwitchEvery;
    EXPECT_EQ(bPIPMode, kLastSwitch % 2 == 0);
    EXPECT_EQ(dlg->currentVolume, (kRounds - 1) % 11);
    h.Advance(kVolumeSaveIntervalMs);
    EXPECT_EQ(StoredVolume(), static_cast<DWORD>((kRounds - 1) % 11));
    ExpectTheScreenOfTheFinalState();
}

}  // namespace
