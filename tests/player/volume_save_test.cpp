// Volume stores under load: a burst of levels is stored at once, later ones
// wait as one pending level that is written when its interval has passed
// (by the timer when the player is idle, before the next message when it is
// not) or when the window goes. Announcements are never held back.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "app/registered_messages.h"
#include "device/settings.h"
#include "device/volume_saver.h"
#include "tests/player/on_air.h"

using namespace playertest;

namespace {

constexpr LPARAM kShellSetLevel = 0;
constexpr int kFloodLevels = 100;
constexpr DWORD kLastLevel = 7;

class VolumeSaveTest : public OnAirTest {
protected:
    // On the air, with the start-up's store long past: a whole ration left.
    void Start() {
        StartWith(2, 0);
        h.Advance(kVolumeSaveBurst * kVolumeSaveIntervalMs);
        h.shell().ClearReceived();
    }

    // Levels 1, 2, ... 10, 1, ... from the shell, the last one kLastLevel,
    // all queued before the player handles any.
    void FloodOfShellLevels() {
        for (int i = 0; i < kFloodLevels - 1; ++i) {
            ASSERT_TRUE(
                h.PostFromShell(WM_SH_VOLSET, static_cast<WPARAM>(i % 10 + 1), kShellSetLevel));
        }
        ASSERT_TRUE(h.PostFromShell(WM_SH_VOLSET, kLastLevel, kShellSetLevel));
        h.Pump();
        ASSERT_EQ(dlg->currentVolume, static_cast<int>(kLastLevel));
    }
};

TEST_F(VolumeSaveTest, AFloodOfLevelsIsStoredOnceAndTheLastLevelWhenItsIntervalEnds) {
    Start();
    FloodOfShellLevels();
    // The ration's first levels went to the flash; the rest waits.
    EXPECT_EQ(StoredVolume(), static_cast<DWORD>(kVolumeSaveBurst));
    h.Advance(kVolumeSaveIntervalMs - 1);
    EXPECT_EQ(StoredVolume(), static_cast<DWORD>(kVolumeSaveBurst));
    h.Advance(1);
    EXPECT_EQ(StoredVolume(), kLastLevel);
}

TEST_F(VolumeSaveTest, ADueStoreIsWrittenBeforeTheNextMessageWhenTheTimerCannotRun) {
    Start();
    FloodOfShellLevels();
    // Due now, but the flood goes on: the timer only gets its turn once the
    // queue is empty, and the next message comes first.
    h.clock().Advance(kVolumeSaveIntervalMs);
    ASSERT_TRUE(h.PostFromShell(WM_APP_MUTESET, 0, 0));
    ASSERT_TRUE(dlg->RunModalStep(false));
    EXPECT_EQ(StoredVolume(), kLastLevel);
}

TEST_F(VolumeSaveTest, TheWindowsEndWritesTheWaitingLevel) {
    Start();
    FloodOfShellLevels();
    h.DestroyPlayer();
    EXPECT_EQ(StoredVolume(), kLastLevel);
}

TEST_F(VolumeSaveTest, EveryUserStepIsAnnouncedAtOnceWhileTheStoresAreRationed) {
    Start();
    dlg->currentVolume = 0;
    constexpr int kSteps = 8;
    for (int step = 0; step < kSteps; ++step) {
        dlg->VolumeStepUp();
    }
    h.Pump();
    const auto announced = h.shell().ReceivedOf(WM_APP_VOLSET);
    ASSERT_EQ(announced.size(), static_cast<std::size_t>(kSteps));
    EXPECT_EQ(announced.back().wParam, static_cast<WPARAM>(kSteps));
    EXPECT_EQ(StoredVolume(), static_cast<DWORD>(kVolumeSaveBurst));
    h.Advance(kVolumeSaveIntervalMs);
    EXPECT_EQ(StoredVolume(), static_cast<DWORD>(kSteps));
}

}  // namespace
