// The volume control: the slider's pixel-to-level table, the steps, the
// broadcasts and the stored level, the shell's set requests, the greyed
// controls and the click.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "app/player_dlg.h"
#include "app/registered_messages.h"
#include "device/settings.h"
#include "platform/graphics/gdi.h"
#include "platform/window/winuser.h"
#include "screens/layout_rects.h"
#include "screens/overlays.h"
#include "tests/player/on_air.h"
#include "tests/player/pixel_probes.h"

using namespace playertest;
using namespace link_protocol;

namespace {

// Drives the player dialog's volume control through its own methods and through WM_SH_VOLSET from
// the shell window. Each outcome is checked four ways: the WM_APP_VOLSET and WM_APP_MUTESET values
// the shell window received, the level StoredVolume reads back, the dialog's volume and mute
// fields, and the pixels in the dialog's window. VolumeTest opens the normal screen with a chosen
// level and mute state, then forgets earlier messages and clicks, so each test sees only what its
// own calls caused.
constexpr char16_t kClick[] = u"Windows\\effect.wav";
// The lParam of WM_SH_VOLSET picks the operation: 0 sets the level, 1 mutes and takes wParam as
// the level to show.
constexpr LPARAM kShellSetLevel = 0;
constexpr LPARAM kShellMute = 1;

class VolumeTest : public OnAirTest {
protected:
    // On the television screen with the control bar, nothing yet announced.
    void Start(int volume = 5, bool muted = false) {
        StartWith(2, 0);
        dlg->currentVolume = volume;
        dlg->bMuteStat = muted;
        dlg->SetScreen(SCR_NORMAL);
        h.Pump();
        // Cleared after the pump, so announcements caused by the screen change are not counted as
        // the test's own.
        h.shell().ClearReceived();
        // The sounds list keeps every earlier play, so clicks are counted from this baseline.
        clicksBefore = Clicks();
    }

    // What the shell's window received of a message.
    std::vector<WPARAM> Broadcasts(UINT message) {
        // Pumping first delivers anything still queued before the shell's record is read.
        h.Pump();
        std::vector<WPARAM> values;
        for (const auto& received : h.shell().ReceivedOf(message)) {
            // Only the shell's main window counts, so extra windows such as the probe in the
            // unmuting test add no values.
            if (received.hwnd != h.shellWindow()) {
                continue;
            }
            EXPECT_EQ(received.lParam, 0);
            values.push_back(received.wParam);
        }
        return values;
    }

    int Clicks() {
        int count = 0;
        for (const auto& sound : h.windows().soundsPlayed()) {
            count += sound == kClick ? 1 : 0;
        }
        return count;
    }
    int NewClicks() { return Clicks() - clicksBefore; }

    HDC Window() { return dlg->m_pDC; }
    bool KnobAt(HBITMAP knob, int x) {
        // BitmapMismatch gives an empty string when the bitmap is found at (x, kKnobY).
        return BitmapMismatch(*dlg, Window(), knob, x, kKnobY).empty();
    }

    int clicksBefore = 0;
};

using Levels = std::vector<WPARAM>;

TEST_F(VolumeTest, EachLevelBeginsAtItsFirstXAndTheEndsAreClamped) {
    Start();
    // Levels begin 13 pixels apart, the last 12: level 3 starts at 441, so 440 still reads as 2.
    const int firstX[] = {402, 415, 428, 441, 454, 467, 480, 493, 506, 519, 531};
    for (int level = 0; level <= 10; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(dlg->VolumeFromX(firstX[level]), level);
        if (level > 0) {
            EXPECT_EQ(dlg->VolumeFromX(firstX[level] - 1), level - 1);
        }
    }
    // Everything left of 402, negatives included, is level 0; from 531 rightwards everything is
    // 10.
    for (auto [x, level] : {std::pair{0, 0}, {401, 0}, {-40, 0}, {547, 10}, {799, 10}}) {
        EXPECT_EQ(dlg->VolumeFromX(x), level) << x;
    }
}

// One SetVolume call from level 3: the announcements expected, the level read back from storage
// and the mute state afterwards.
struct SetCase {
    bool muted;
    int level;
    bool broadcast;
    Levels volset, muteset;
    DWORD stored;
    bool mutedAfter;
};

class SetVolumeTest : public VolumeTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetVolumeTest, AnnouncesUnmutesAndStores) {
    const SetCase& c = GetParam();
    Start(3, c.muted);
    dlg->SetVolume(c.level, c.broadcast);
    EXPECT_EQ(Broadcasts(WM_APP_VOLSET), c.volset);
    EXPECT_EQ(Broadcasts(WM_APP_MUTESET), c.muteset);
    EXPECT_EQ(StoredVolume(), c.stored);
    EXPECT_EQ(dlg->bMuteStat, c.mutedAfter);
    EXPECT_EQ(dlg->currentVolume, 3);  // the caller's to set
    EXPECT_EQ(NewClicks(), 0);
}

// Out-of-range levels are clamped before storing: 15 announces and stores 10, while -3 without
// broadcast stores 0 and announces nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetVolumeTest,
    ::testing::Values(SetCase{false, 7, true, {7}, {}, 7, false},
                      // any audible level ends muting, announced even without broadcast
                      SetCase{true, 7, true, {7}, {0}, 7, false},
                      SetCase{true, 7, false, {}, {0}, 7, false},
                      // level 0 keeps the mute
                      SetCase{true, 0, true, {0}, {}, 0, true},
                      SetCase{false, 15, true, {10}, {}, 10, false},
                      SetCase{false, -3, false, {}, {}, 0, false}));

TEST_F(VolumeTest, UnmutingIsAnnouncedBeforeTheLevelIsStored) {
    Start(3, true);
    std::optional<DWORD> storedWhenAnnounced;
    // The probe's procedure records the stored level at the moment WM_APP_MUTESET reaches it.
    h.shell().CreateWindow(u"Probe", u"probe", RECT{0, 0, 10, 10}, true,
                           [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
                               if (message == WM_APP_MUTESET) {
                                   storedWhenAnnounced = StoredVolume();
                               }
                               return 0;
                           });
    const auto before = StoredVolume();
    dlg->SetVolume(8, true);
    h.Pump();
    ASSERT_EQ(Broadcasts(WM_APP_MUTESET), Levels{0});
    // Still the earlier level, so the mute message was delivered before SetVolume stored 8.
    EXPECT_EQ(storedWhenAnnounced, before);
    EXPECT_EQ(StoredVolume(), 8u);
}

TEST_F(VolumeTest, UnmutingShowsTheSpeakerOnTheButtonOfTheScreen) {
    Start(3, true);
    // Cell 6 of the top bar, the plain speaker, as it should look at rcTop1 once unmuted.
    ExpectedCell onTelevision(*dlg, Window(), dlg->imlTopBar, 6, layout::rcTop1);
    dlg->SetVolume(4, false);
    EXPECT_TRUE(onTelevision.Matches(Window()));

    // On the list the speaker is the second top button.
    dlg->bMuteStat = true;
    ASSERT_EQ(dlg->DrawChannelList(BAND_DMB, 0), 1);
    dlg->SetScreen(SCR_LIST);
    ExpectedCell onList(*dlg, Window(), dlg->imlTopBar, 6, layout::rcTop2);
    const auto top1 = Pixels(Window(), layout::rcTop1);
    dlg->SetVolume(4, false);
    EXPECT_TRUE(onList.Matches(Window()));
    // On the list the first top button is left as it was.
    EXPECT_EQ(Pixels(Window(), layout::rcTop1), top1);

    // With full-screen video nothing is drawn, but the mute still ends.
    dlg->bMuteStat = true;
    // With DM_FULL set the speaker's pixels stay unchanged even though bMuteStat clears.
    dlg->DM_FULL = true;
    const auto top2 = Pixels(Window(), layout::rcTop2);
    dlg->SetVolume(4, false);
    EXPECT_FALSE(dlg->bMuteStat);
    EXPECT_EQ(Pixels(Window(), layout::rcTop2), top2);
}

struct StepCase {
    int volume;
    bool muted;
    bool up;
    int volumeAfter;
    Levels volset, muteset;
    int clicks;
};

class StepTest : public VolumeTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTest, StepsAnnounceAndClickAsTheButtonsDo) {
    const StepCase& c = GetParam();
    Start(c.volume, c.muted);
    const auto stored = StoredVolume();
    if (c.up) {
        dlg->VolumeStepUp();
    } else {
        dlg->VolumeStepDown();
    }
    EXPECT_EQ(dlg->currentVolume, c.volumeAfter);
    EXPECT_EQ(Broadcasts(WM_APP_VOLSET), c.volset);
    EXPECT_EQ(Broadcasts(WM_APP_MUTESET), c.muteset);
    EXPECT_EQ(NewClicks(), c.clicks);
    // With no announcement storage is untouched; otherwise it holds the last announced level, such
    // as 5 after stepping up from 4.
    if (c.volset.empty()) {
        EXPECT_EQ(StoredVolume(), stored);
    } else {
        EXPECT_EQ(StoredVolume(), c.volset.back());
    }
}

// Only a step up that changes something clicks: 4 to 5 and unmuting at 10 give one click each,
// while steps down give none.
INSTANTIATE_TEST_SUITE_P(Cases, StepTest,
                         ::testing::Values(StepCase{4, false, true, 5, {5}, {}, 1},
                                           // the top, not muted: nothing at all
                                           StepCase{10, false, true, 10, {}, {}, 0},
                                           // the top, muted: unmutes with a click
                                           StepCase{10, true, true, 10, {10}, {0}, 1},
                                           // down clicks nothing itself; 0 is still sent
                                           StepCase{3, false, false, 2, {2}, {}, 0},
                                           StepCase{0, false, false, 0, {0}, {}, 0},
                                           StepCase{0, true, false, 0, {0}, {}, 0}));

TEST_F(VolumeTest, MuteAnnouncesOnlyWhenAsked) {
    Start();
    dlg->SetMute(true, false);
    EXPECT_TRUE(Broadcasts(WM_APP_MUTESET).empty());
    EXPECT_TRUE(dlg->bMuteStat);
    dlg->SetMute(false, true);
    dlg->SetMute(true, true);
    // Both calls announce, in call order: 0 for unmuting, then 1 for muting.
    EXPECT_EQ(Broadcasts(WM_APP_MUTESET), (Levels{0, 1}));
    EXPECT_TRUE(dlg->bMuteStat);
}

TEST_F(VolumeTest, TheClickIsTheUnitsSoundFile) {
    Start();
    dlg->PlayClick();
    ASSERT_FALSE(h.windows().soundsPlayed().empty());
    EXPECT_EQ(h.windows().soundsPlayed().back(), kClick);
}

TEST_F(VolumeTest, ShellLevelsAreAppliedWithoutBroadcastAndRedrawn) {
    Start(2, true);
    // Muted at level 2, a shell level of 6 is stored and drawn but not echoed back as
    // WM_APP_VOLSET; only the unmuting is announced.
    h.SendFromShell(WM_SH_VOLSET, 6, kShellSetLevel);
    EXPECT_EQ(dlg->currentVolume, 6);
    EXPECT_EQ(StoredVolume(), 6u);
    EXPECT_TRUE(Broadcasts(WM_APP_VOLSET).empty());
    EXPECT_EQ(Broadcasts(WM_APP_MUTESET), Levels{0});
    EXPECT_FALSE(dlg->bMuteStat);
    // Knobs sit 14 pixels per level from 402, so level 6 puts the knob at 486.
    EXPECT_TRUE(KnobAt(dlg->m_bmpKnob.Get(), 402 + 14 * 6));

    h.SendFromShell(WM_SH_VOLSET, static_cast<WPARAM>(-3), kShellSetLevel);
    EXPECT_EQ(dlg->currentVolume, 0);
    EXPECT_EQ(StoredVolume(), 0u);
}

TEST_F(VolumeTest, AShellLevelAboveTenKeepsTenAndStoresAndDrawsNothing) {
    Start(4);
    const auto stored = StoredVolume();
    // The shell gets 0 back; 11 clamps to 10 in the field only, and the knob still shows level 4
    // at 458.
    EXPECT_EQ(h.SendFromShell(WM_SH_VOLSET, 11, kShellSetLevel), 0);
    EXPECT_EQ(dlg->currentVolume, 10);
    EXPECT_EQ(StoredVolume(), stored);
    EXPECT_TRUE(KnobAt(dlg->m_bmpKnob.Get(), 402 + 14 * 4));
    // The same when the operation is reached without the window procedure.
    dlg->OnShellVolumeSet(15, kShellSetLevel);
    EXPECT_EQ(dlg->currentVolume, 10);
    EXPECT_EQ(StoredVolume(), stored);
}

TEST_F(VolumeTest, AShellMuteTakesItsLevelUncheckedAndShowsTheMutedSpeaker) {
    Start(5);
    const auto stored = StoredVolume();
    // Cell 11 is the muted speaker at rcTop1.
    ExpectedCell muted(*dlg, Window(), dlg->imlTopBar, 11, layout::rcTop1);
    h.SendFromShell(WM_SH_VOLSET, 4, kShellMute);
    EXPECT_TRUE(dlg->bMuteStat);
    EXPECT_EQ(dlg->currentVolume, 4);
    // A shell mute logs a line and draws the knob at the given level, but neither stores the level
    // nor announces the mute.
    EXPECT_TRUE(h.Logged(u"++++++++Vol 4 lParam 0 +++++++++++++ \r\n"));
    EXPECT_TRUE(muted.Matches(Window()));
    EXPECT_TRUE(KnobAt(dlg->m_bmpKnob.Get(), 402 + 14 * 4));
    EXPECT_TRUE(Broadcasts(WM_APP_MUTESET).empty());
    EXPECT_EQ(StoredVolume(), stored);

    // Already muted: ignored entirely, the level included.
    h.ClearLog();
    // A second mute while already muted changes nothing, not even the level, and logs nothing.
    h.SendFromShell(WM_SH_VOLSET, 9, kShellMute);
    EXPECT_EQ(dlg->currentVolume, 4);
    EXPECT_TRUE(h.LogLines().empty());
}

TEST_F(VolumeTest, AShellMuteLevelOutsideTheScaleIsLimitedToIt) {
    Start(5);
    const auto plusBefore = Pixels(Window(), layout::rcVolumeUp);
    h.SendFromShell(WM_SH_VOLSET, 50, kShellMute);
    // 50 clamps to 10, and the knob goes to the end of the scale without the plus button being
    // redrawn.
    EXPECT_EQ(dlg->currentVolume, 10);
    EXPECT_TRUE(dlg->bMuteStat);
    EXPECT_TRUE(KnobAt(dlg->m_bmpKnob.Get(), kKnobTopX));
    EXPECT_EQ(Pixels(Window(), layout::rcVolumeUp), plusBefore);
    EXPECT_EQ(StoredVolume(), 5u);
    // The next minus step works from the top of the scale.
    dlg->VolumeStepDown();
    EXPECT_EQ(dlg->currentVolume, 9);
    EXPECT_EQ(Broadcasts(WM_APP_VOLSET), Levels{9});

    dlg->bMuteStat = false;
    // Unmuted again, a negative shell-mute level clamps to 0.
    h.SendFromShell(WM_SH_VOLSET, static_cast<WPARAM>(-4), kShellMute);
    EXPECT_EQ(dlg->currentVolume, 0);
}

TEST(VolumeBarTest, LevelsOutsideTheScaleDrawAtItsEnds) {
    const struct {
        int level, width, knobX;
    } cases[] = {{-4, 0, 402},  {0, 0, 402},    {1, 14, 416},
                 {9, 126, 528}, {10, 145, 534}, {50, 145, 534}};
    for (const auto& c : cases) {
        EXPECT_EQ(VolumeBarWidth(c.level), c.width) << c.level;
        EXPECT_EQ(VolumeKnobX(c.level), c.knobX) << c.level;
    }
}

TEST_F(VolumeTest, DisabledControlsAreGreyAndComeBackNormal) {
    Start(6);
    dlg->SetVolumeDisable(true);
    EXPECT_TRUE(dlg->iVolumeDisable);
    // Each greyed bitmap must sit at its fixed spot: minus at (358, 7), plus at (558, 7), the
    // speaker at (633, 5).
    EXPECT_EQ(BitmapMismatch(*dlg, Window(), dlg->m_bmpVolumeDownOff.Get(), 358, 7), "");
    EXPECT_EQ(BitmapMismatch(*dlg, Window(), dlg->m_bmpVolumeUpOff.Get(), 558, 7), "");
    EXPECT_EQ(BitmapMismatch(*dlg, Window(), dlg->m_bmpSpeakerOff.Get(), 633, 5), "");
    EXPECT_TRUE(KnobAt(dlg->m_bmpKnobOff.Get(), 402 + 14 * 6));
    // The greyed fill: the 1 x 10 slice stretched over the level's width.
    SelectObject(dlg->m_dcImage, dlg->m_bmpBarOff.Get());
    const COLORREF slice = GetPixel(dlg->m_dcImage, 0, 5);
    // Level 6 fills 84 pixels from 402, so 403 and 485 both lie inside the fill.
    EXPECT_EQ(GetPixel(Window(), 403, 24), slice);
    EXPECT_EQ(GetPixel(Window(), 401 + 14 * 6, 24), slice);

    // Captured before re-enabling: the normal cells for minus, plus and the speaker.
    ExpectedCell minus(*dlg, Window(), dlg->imlVolumeButtons, 0, layout::rcVolumeDown);
    ExpectedCell plus(*dlg, Window(), dlg->imlVolumeButtons, 1, layout::rcVolumeUp);
    ExpectedCell speaker(*dlg, Window(), dlg->imlTopBar, 6, layout::rcTop1);
    dlg->SetVolumeDisable(false);
    EXPECT_FALSE(dlg->iVolumeDisable);
    EXPECT_TRUE(minus.Matches(Window()));
    EXPECT_TRUE(plus.Matches(Window()));
    EXPECT_TRUE(speaker.Matches(Window()));
    EXPECT_TRUE(KnobAt(dlg->m_bmpKnob.Get(), 402 + 14 * 6));
    SelectObject(dlg->m_dcImage, dlg->m_bmpBar.Get());
    // The normal fill is compared with column 1 of its bitmap, not column 0.
    EXPECT_EQ(GetPixel(Window(), 403, 24), GetPixel(dlg->m_dcImage, 1, 5));
}

TEST_F(VolumeTest, DisablingDrawsNothingOnFullScreenVideoOrInPip) {
    Start(6);
    for (bool pip : {false, true}) {
        SCOPED_TRACE(pip);
        // Full-screen video in the first round, picture-in-picture in the second.
        dlg->DM_FULL = !pip;
        bPIPMode = pip;
        dlg->SetVolumeDisable(true);
        EXPECT_TRUE(dlg->iVolumeDisable);
        // The flag is set, yet no greyed knob appears.
        EXPECT_FALSE(KnobAt(dlg->m_bmpKnobOff.Get(), 402 + 14 * 6));
        dlg->SetVolumeDisable(false);
    }
    // bPIPMode is global, so it is put back for later tests.
    bPIPMode = false;
}

class StartUpVolumeTest : public VolumeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StartUpVolumeTest, StartUpAnnouncesTheStoredLevelUnlessMuted) {
    const bool muted = GetParam();
    // The stored level, 7, as one 32-bit integer in the volume file.
    h.PutFile(kVolumeFile, Int32s({7}));
    // Muted runs also put a DWORD 1 in the shell's mute value in the registry before the dialog
    // starts.
    if (muted) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kShellMuteKey, 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const DWORD one = 1;
        RegSetValueExW(key, kMuteValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                       sizeof one);
        RegCloseKey(key);
    }
    StartWith(2, 0);
    EXPECT_EQ(dlg->bMuteStat, muted);
    // At start-up the stored level is announced only when not muted, and no mute message is sent
    // either way.
    EXPECT_EQ(Broadcasts(WM_APP_VOLSET), muted ? Levels{} : Levels{7});
    EXPECT_TRUE(Broadcasts(WM_APP_MUTESET).empty());
    // Start-up leaves the volume file as it was.
    EXPECT_EQ(h.GetFile(kVolumeFile), Int32s({7}));
}

INSTANTIATE_TEST_SUITE_P(MutedOrNot, StartUpVolumeTest, ::testing::Bool());

}  // namespace
