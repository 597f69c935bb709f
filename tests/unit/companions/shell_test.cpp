// The device shell: each action's broadcast, its files and registry values,
// its buttons, starting or bringing back the player, following the player's
// volume and mute, and what it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "device/settings.h"
#include "platform/graphics/gdi.h"
#include "platform/kernel/text.h"
#include "platform/window/queue_limit.h"
#include "platform/window/window_paint.h"
#include "tests/support/temp_unit.h"
#include "tests/unit/companions/companion_unit.h"
#include "unit/shellsim/device_shell.h"
#include "unit/shellsim/home_screen.h"

namespace {

using companiontest::CompanionUnit;
using companiontest::Le32;
using companiontest::Seen;

// A colour as an RGB565 surface gives it back.
COLORREF OnScreen(COLORREF colour) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 1, 1);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetPixel(dc, 0, 0, colour);
    const COLORREF back = GetPixel(dc, 0, 0);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return back;
}

POINT Middle(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// One unit with the shell on it.
class ShellRig {
public:
    // Starts the shell on what the unit holds now; what it broadcast while
    // starting is forgotten.
    void Start() {
        shell = std::make_unique<DeviceShell>(launcher);
        ASSERT_TRUE(shell->Create());
        unit.Pump();
        unit.Forget();
    }
    void Post(const char16_t* name, WPARAM wParam = 0) {
        unit.PostByName(shell->window(), name, wParam);
        unit.Pump();
    }
    void Tap(ShellAction action) {
        for (const HomeButton& button : HomeButtons()) {
            if (button.action == action) {
                const POINT at = Middle(button.rect);
                unit.windows().Tap(at.x, at.y);
                unit.Pump();
                return;
            }
        }
        ADD_FAILURE() << "no button";
    }
    COLORREF Pixel(int x, int y) {
        HDC dc = GetDC(shell->window());
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(shell->window(), dc);
        return colour;
    }

    CompanionUnit unit;
    RecordingPlayerLauncher launcher;
    std::unique_ptr<DeviceShell> shell;
};

struct ActionCase {
    const char16_t* message;
    WPARAM value;
    Seen broadcast;
};

// From the defaults of a fresh unit: volume 5, not muted, transmitter and
// speaker on (missing files read as on, as the player reads them).
TEST(ShellActions, EachPrivateMessageBroadcastsItsShellMessage) {
    const ActionCase cases[] = {
        {u"SHELLSIM_HIDE", 0, {u"WM_SH_MODE", 0, 0}},
        {u"SHELLSIM_FULL", 0, {u"WM_SH_DMBFULL", 0, 0}},
        {u"SHELLSIM_PIP", 0, {u"WM_SH_DMBPIP", 0, 0}},
        {u"SHELLSIM_VOLUME", 7, {u"WM_SH_VOLSET", 7, 0}},
        {u"SHELLSIM_VOLUME", 15, {u"WM_SH_VOLSET", 10, 0}},
        {u"SHELLSIM_VOLUME", static_cast<WPARAM>(-3), {u"WM_SH_VOLSET", 0, 0}},
        {u"SHELLSIM_VOLUME_UP", 0, {u"WM_SH_VOLSET", 6, 0}},
        {u"SHELLSIM_VOLUME_DOWN", 0, {u"WM_SH_VOLSET", 4, 0}},
        {u"SHELLSIM_MUTE", 1, {u"WM_SH_VOLSET", 5, 1}},
        {u"SHELLSIM_MSGBOX", 1, {u"WM_SH_MSGSTART", 0, 0}},
        {u"SHELLSIM_RING", 1, {u"WM_SH_BT_RING", 1, 0}},
        {u"SHELLSIM_RING", 0, {u"WM_SH_BT_RING", 0, 0}},
        {u"SHELLSIM_FMT", 0, {u"WM_FMT_MODE", 0, 1}},
        {u"SHELLSIM_FMT_SPEAKER", 0, {u"WM_FMT_MODE", 1, 0}},
        {u"SHELLSIM_SCREEN_HIDE", 0, {u"WM_DMBSCR_HIDE", 0, 0}},
        {u"SHELLSIM_DECODING", 0, {u"WM_DMB_DECODING", 0, 0}},
        {u"SHELLSIM_DECODING", 1, {u"WM_DMB_DECODING", 1, 0}},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.message) + " " + std::to_string(c.value));
        ShellRig rig;
        rig.Start();
        rig.Post(c.message, c.value);
        EXPECT_EQ(rig.unit.Broadcasts(), std::vector<Seen>{c.broadcast});
        const std::u16string posted = platform::FormatW(
            u"shellsim: post %s %d %d\r\n", c.broadcast.name, static_cast<int>(c.broadcast.wParam),
            static_cast<int>(c.broadcast.lParam));
        EXPECT_TRUE(rig.unit.Logged(posted)) << platform::ToUtf8(posted);
    }
}

TEST(ShellActions, VolumeAndMuteAreKeptInTheRegistry) {
    ShellRig rig;
    rig.Start();
    // The shell's key exists from the start, so the player's volume write
    // through "\Software\Shell" (open only) reaches the registry too.
    EXPECT_EQ(rig.unit.RegistryDword(kShellVolumeKey, kVolumeValue), 5u);
    EXPECT_EQ(rig.unit.RegistryDword(kShellMuteKey, kMuteValue), 0u);

    rig.Post(u"SHELLSIM_VOLUME", 3);
    EXPECT_EQ(rig.unit.RegistryDword(kShellMuteKey, kVolumeValue), 3u);
    rig.Post(u"SHELLSIM_MUTE", 1);
    EXPECT_EQ(rig.unit.RegistryDword(kShellMuteKey, kMuteValue), 1u);
    EXPECT_TRUE(rig.shell->state().muted);
    // A level above 0 ends muting, in the player as in the shell.
    rig.Post(u"SHELLSIM_VOLUME_UP");
    EXPECT_EQ(rig.unit.RegistryDword(kShellMuteKey, kMuteValue), 0u);
    EXPECT_EQ(rig.unit.RegistryDword(kShellMuteKey, kVolumeValue), 4u);
    // The ends of the range hold.
    rig.Post(u"SHELLSIM_VOLUME", 10);
    rig.Post(u"SHELLSIM_VOLUME_UP");
    rig.Post(u"SHELLSIM_VOLUME", 0);
    rig.Post(u"SHELLSIM_VOLUME_DOWN");
    EXPECT_EQ(rig.unit.Broadcasts(), (std::vector<Seen>{{u"WM_SH_VOLSET", 3, 0},
                                                        {u"WM_SH_VOLSET", 3, 1},
                                                        {u"WM_SH_VOLSET", 4, 0},
                                                        {u"WM_SH_VOLSET", 10, 0},
                                                        {u"WM_SH_VOLSET", 10, 0},
                                                        {u"WM_SH_VOLSET", 0, 0},
                                                        {u"WM_SH_VOLSET", 0, 0}}));
}

TEST(ShellActions, TransmitterSettingsGoToBothFilesAndOut) {
    ShellRig rig;
    rig.unit.PutFile("Fmt_Shell.dat", Le32(0));
    rig.unit.PutFile("Fmt_Shell2.dat", Le32(1));
    rig.Start();
    EXPECT_FALSE(rig.shell->state().fmtOn());

    rig.Post(u"SHELLSIM_FMT", 1);
    EXPECT_EQ(rig.unit.File("Fmt_Shell.dat"), Le32(1));
    EXPECT_EQ(rig.unit.File("Fmt_Shell2.dat"), Le32(1));
    rig.Post(u"SHELLSIM_FMT_SPEAKER", 0);
    EXPECT_EQ(rig.unit.File("Fmt_Shell.dat"), Le32(1));
    EXPECT_EQ(rig.unit.File("Fmt_Shell2.dat"), Le32(0));
    EXPECT_EQ(rig.unit.Broadcasts(),
              (std::vector<Seen>{{u"WM_FMT_MODE", 1, 1}, {u"WM_FMT_MODE", 1, 0}}));

    // Another program changed the mode file: the announcement reads it.
    rig.unit.PutFile("Fmt_Shell.dat", Le32(0));
    rig.unit.Forget();
    rig.Post(u"SHELLSIM_FMT_ANNOUNCE");
    EXPECT_EQ(rig.unit.Broadcasts(), (std::vector<Seen>{{u"WM_FMT_MODE", 0, 0}}));
    EXPECT_FALSE(rig.shell->state().fmtOn());
}

TEST(ShellActions, MessageBoxOpensOnTopAndClosesOnItsTouch) {
    ShellRig rig;
    rig.Start();
    rig.Post(u"SHELLSIM_MSGBOX", 1);
    const HWND box = rig.shell->messageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(IsWindowVisible(box));
    EXPECT_EQ(FindWindowW(nullptr, kMessageBoxTitle), box);
    // Opening twice shows one box and tells the player once.
    rig.Post(u"SHELLSIM_MSGBOX", 1);
    EXPECT_EQ(rig.shell->messageBox(), box);

    // The box lies above the home screen's buttons: a touch there closes it.
    rig.unit.windows().Tap(kMessageBoxRect.left + 10, kMessageBoxRect.top + 10);
    rig.unit.Pump();
    EXPECT_EQ(rig.shell->messageBox(), nullptr);
    EXPECT_FALSE(IsWindow(box));
    rig.Post(u"SHELLSIM_MSGBOX", 0);  // already closed: nothing
    EXPECT_EQ(rig.unit.Broadcasts(),
              (std::vector<Seen>{{u"WM_SH_MSGSTART", 0, 0}, {u"WM_SH_MSGCLOSE", 0, 0}}));
}

TEST(ShellActions, HidingThePlayerBringsTheShellForward) {
    ShellRig rig;
    rig.Start();
    auto& other = rig.unit.windows().AddProcess("other");
    const HWND front = other.CreateWindow(u"Other", u"other", RECT{0, 0, 800, 480}, true);
    SetForegroundWindow(front);
    rig.Post(u"SHELLSIM_HIDE");
    EXPECT_EQ(GetForegroundWindow(), rig.shell->window());
}

// The player (here the observer) stops taking its messages and its queue
// fills to the limit: the shell's broadcasts are refused.
void FillAndStop(ShellRig& rig) {
    rig.unit.observer().SetStopped(true);
    for (std::size_t i = 0; i < platform::window::kPostedMessageLimit; ++i) {
        ASSERT_TRUE(rig.unit.observer().Post(rig.unit.observerWindow(), WM_USER, 0, 0));
    }
}

TEST(ShellBroadcasts, RefusedOnesAreMadeAgainInOrderOnceTheQueueHasRoom) {
    ShellRig rig;
    rig.Start();
    FillAndStop(rig);
    // Alone, a request for the other PIP size is not repeated: twice would
    // switch the size back.
    rig.Post(u"SHELLSIM_PIP");
    EXPECT_TRUE(
        rig.unit.Logged(u"shellsim: post WM_SH_DMBPIP 0 0 refused (error 1816), "
                        u"not repeated\r\n"));
    rig.Post(u"SHELLSIM_VOLUME", 7);
    EXPECT_TRUE(rig.unit.Logged(
        u"shellsim: post WM_SH_VOLSET 7 0 refused: a queue is full, trying again\r\n"));
    // Later ones wait behind it, the PIP request too.
    rig.Post(u"SHELLSIM_MUTE", 1);
    rig.Post(u"SHELLSIM_PIP");
    rig.unit.Run(2000, 50);  // the shell's window goes on meanwhile
    EXPECT_EQ(rig.shell->state().volume, 7);
    EXPECT_TRUE(rig.shell->state().muted);

    rig.unit.observer().SetStopped(false);
    rig.unit.Forget();
    rig.unit.Run(BroadcastOutbox::kRetryPeriodMs, 10);
    EXPECT_EQ(rig.unit.Broadcasts(),
              (std::vector<Seen>{
                  {u"WM_SH_VOLSET", 7, 0}, {u"WM_SH_VOLSET", 7, 1}, {u"WM_SH_DMBPIP", 0, 0}}));
    // Nothing waits any more: nothing comes again.
    rig.unit.Forget();
    rig.unit.Run(1000, 100);
    EXPECT_TRUE(rig.unit.Broadcasts().empty());
}

TEST(ShellBroadcasts, ABusyShellMakesThemAgainBetweenItsMessages) {
    // A window's timer waits until its queue is empty; the player's
    // announcements can keep the shell busy for as long as the player has
    // a backlog.
    ShellRig rig;
    rig.Start();
    FillAndStop(rig);
    rig.Post(u"SHELLSIM_VOLUME", 7);
    rig.unit.observer().SetStopped(false);
    rig.unit.Forget();
    rig.unit.clock().Advance(BroadcastOutbox::kRetryPeriodMs);
    rig.unit.observer().Post(HWND_BROADCAST, RegisterWindowMessageW(u"WM_APP_MUTESET"), 0, 0);
    rig.unit.Pump();
    const std::vector<std::u16string> lines = rig.unit.LogLines();
    const auto taken = std::find(lines.begin(), lines.end(),
                                 u"shellsim: post WM_SH_VOLSET 7 0 taken after 100 ms\r\n");
    const auto announcement = std::find(lines.begin(), lines.end(), u"shellsim: player mute 0\r\n");
    ASSERT_NE(taken, lines.end());
    EXPECT_LT(taken, announcement);  // made again before the message was handled
}

TEST(ShellBroadcasts, AQueueFullForLongIsAskedLessOftenButNeverGivenUp) {
    // Another window takes every repeat: how often the shell asks shows there.
    ShellRig rig;
    rig.Start();
    auto& other = rig.unit.windows().AddProcess("other");
    const HWND otherWindow = other.CreateWindow(u"Other", u"other", RECT{0, 0, 1, 1}, false);
    ASSERT_NE(otherWindow, nullptr);
    const UINT volSet = RegisterWindowMessageW(u"WM_SH_VOLSET");
    FillAndStop(rig);
    rig.Post(u"SHELLSIM_VOLUME", 3);
    rig.unit.Run(BroadcastOutbox::kPatientMs, 100);
    EXPECT_TRUE(
        rig.unit.Logged(u"shellsim: post WM_SH_VOLSET 3 0 still refused after 30000 ms, "
                        u"trying every 1000 ms\r\n"));
    const std::size_t patient = other.ReceivedOf(volSet).size();
    EXPECT_GE(patient, BroadcastOutbox::kPatientMs / BroadcastOutbox::kRetryPeriodMs - 1);
    rig.unit.Run(60000, 100);
    const std::size_t hung = other.ReceivedOf(volSet).size() - patient;
    EXPECT_GE(hung, 59U);
    EXPECT_LE(hung, 61U);

    // Taken once the queue has room, within the longer period; then no more.
    rig.unit.observer().SetStopped(false);
    rig.unit.Forget();
    rig.unit.Run(BroadcastOutbox::kHungRetryPeriodMs, 10);
    EXPECT_EQ(rig.unit.Broadcasts(), (std::vector<Seen>{{u"WM_SH_VOLSET", 3, 0}}));
    rig.unit.Forget();
    rig.unit.Run(3000, 100);
    EXPECT_TRUE(rig.unit.Broadcasts().empty());
    // The next one goes out at once.
    rig.Post(u"SHELLSIM_VOLUME", 4);
    EXPECT_EQ(rig.unit.Broadcasts(), (std::vector<Seen>{{u"WM_SH_VOLSET", 4, 0}}));
}

TEST(ShellButtons, EveryButtonDoesWhatItsMessageDoes) {
    // Each button, touched on a fresh unit, against its private message.
    for (const HomeButton& button : HomeButtons()) {
        std::u16string name;
        for (const PrivateMessage& entry : kShellPrivateMessages) {
            if (entry.action == button.action) {
                name = entry.name;
            }
        }
        SCOPED_TRACE(platform::ToUtf8(name));
        std::vector<Seen> touched;
        std::vector<int> touchedLaunches;
        {
            ShellRig rig;
            rig.Start();
            rig.Tap(button.action);
            touched = rig.unit.Broadcasts();
            touchedLaunches = rig.launcher.modes;
        }
        ShellRig rig;
        rig.Start();
        rig.Post(name.c_str(), ButtonValue(button.action, rig.shell->state()));
        EXPECT_EQ(touched, rig.unit.Broadcasts());
        EXPECT_EQ(touchedLaunches, rig.launcher.modes);
        EXPECT_FALSE(touched.empty() && touchedLaunches.empty()) << "the button did nothing";
    }
}

TEST(ShellButtons, TogglesFollowTheStateTheyShow) {
    ShellRig rig;
    rig.Start();
    rig.Tap(ShellAction::kMute);
    rig.Tap(ShellAction::kMute);
    rig.Tap(ShellAction::kRing);
    rig.Tap(ShellAction::kRing);
    rig.Tap(ShellAction::kFmtMode);
    rig.Tap(ShellAction::kFmtMode);
    EXPECT_EQ(rig.unit.Broadcasts(), (std::vector<Seen>{{u"WM_SH_VOLSET", 5, 1},
                                                        {u"WM_SH_VOLSET", 5, 0},
                                                        {u"WM_SH_BT_RING", 1, 0},
                                                        {u"WM_SH_BT_RING", 0, 0},
                                                        {u"WM_FMT_MODE", 0, 1},
                                                        {u"WM_FMT_MODE", 1, 1}}));
    // A lit button shows its function on.
    const POINT fm = Middle(HomeButtons()[10].rect);
    ASSERT_EQ(HomeButtons()[10].action, ShellAction::kFmtMode);
    EXPECT_EQ(rig.Pixel(fm.x, HomeButtons()[10].rect.top + 2), OnScreen(kShellButtonLit));
    rig.Tap(ShellAction::kFmtMode);
    EXPECT_EQ(rig.Pixel(fm.x, HomeButtons()[10].rect.top + 2), OnScreen(kShellButton));
}

TEST(ShellPlayer, StartsThePlayerOnlyWhenItDoesNotRun) {
    ShellRig rig;
    rig.Start();
    rig.Post(u"SHELLSIM_START_FULL");
    rig.Post(u"SHELLSIM_START_PIP");
    EXPECT_EQ(rig.launcher.modes, (std::vector<int>{0, 1}));
    EXPECT_TRUE(rig.unit.Broadcasts().empty());
    EXPECT_TRUE(rig.unit.Logged(u"shellsim: launch korvelin 1 started\r\n"));

    // With the player's window there: brought back instead of started.
    rig.launcher.modes.clear();
    auto& player = rig.unit.windows().AddProcess("korvelin");
    player.CreateWindow(kPlayerWindowClass, u"", RECT{0, 0, 800, 480}, false);
    rig.Post(u"SHELLSIM_START_FULL");
    rig.Post(u"SHELLSIM_START_PIP");
    // Already the PIP window: asking again would switch its size, so nothing.
    rig.unit.SetRegistryDword(kPlayerKey, kPipValue, 1);
    rig.Post(u"SHELLSIM_START_PIP");
    EXPECT_TRUE(rig.launcher.modes.empty());
    EXPECT_EQ(rig.unit.Broadcasts(),
              (std::vector<Seen>{{u"WM_SH_DMBFULL", 0, 0}, {u"WM_SH_DMBPIP", 0, 0}}));
}

TEST(ShellPlayer, AFailedStartIsLogged) {
    ShellRig rig;
    rig.launcher.succeed = false;
    rig.Start();
    rig.Post(u"SHELLSIM_START_FULL");
    EXPECT_TRUE(rig.unit.Logged(u"shellsim: launch korvelin 0 failed\r\n"));
}

TEST(ShellPlayer, FollowsThePlayersVolumeAndMute) {
    ShellRig rig;
    rig.Start();
    rig.unit.observer().Post(HWND_BROADCAST, RegisterWindowMessageW(u"WM_APP_VOLSET"), 3, 0);
    rig.unit.Pump();
    EXPECT_EQ(rig.shell->state().volume, 3);
    EXPECT_EQ(rig.unit.RegistryDword(kShellMuteKey, kVolumeValue), 3u);
    EXPECT_TRUE(rig.unit.Logged(u"shellsim: player volume 3\r\n"));
    // The level bar shows three cells lit.
    const POINT third = Middle(VolumeCell(2));
    const POINT fourth = Middle(VolumeCell(3));
    EXPECT_EQ(rig.Pixel(third.x, third.y), OnScreen(kShellLevelOn));
    EXPECT_EQ(rig.Pixel(fourth.x, fourth.y), OnScreen(kShellLevelOff));

    rig.unit.observer().Post(HWND_BROADCAST, RegisterWindowMessageW(u"WM_APP_MUTESET"), 1, 0);
    rig.unit.Pump();
    EXPECT_TRUE(rig.shell->state().muted);
    EXPECT_EQ(rig.unit.RegistryDword(kShellMuteKey, kMuteValue), 1u);
    EXPECT_EQ(rig.Pixel(third.x, third.y), OnScreen(kShellLevelOff));
    // Out-of-range levels from a peer are held to the shell's range.
    rig.unit.observer().Post(HWND_BROADCAST, RegisterWindowMessageW(u"WM_APP_VOLSET"), 99, 0);
    rig.unit.Pump();
    EXPECT_EQ(rig.shell->state().volume, 10);
}

TEST(ShellPlayer, UnmutesThePlayerAtEveryLevelWithoutHearingItself) {
    ShellRig rig;
    rig.Start();
    auto& player = rig.unit.windows().AddProcess("korvelin");
    const HWND window = player.CreateWindow(kPlayerWindowClass, u"", RECT{0, 0, 800, 480}, false);
    const UINT volumeSet = RegisterWindowMessageW(u"WM_SH_VOLSET");
    const UINT muteSet = RegisterWindowMessageW(u"WM_APP_MUTESET");
    // At level 0 a level does not unmute the player: the mute announcement
    // does. A mute right behind the unmute is where the shell ends.
    for (const auto& [name, value] : {std::pair{u"SHELLSIM_VOLUME", 0},
                                      {u"SHELLSIM_MUTE", 1},
                                      {u"SHELLSIM_MUTE", 0},
                                      {u"SHELLSIM_MUTE", 1}}) {
        rig.unit.PostByName(rig.shell->window(), name, static_cast<WPARAM>(value));
    }
    rig.unit.Pump();
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> got;
    for (const auto& r : player.received()) {
        if (r.hwnd == window && (r.message == volumeSet || r.message == muteSet)) {
            got.emplace_back(r.message, r.wParam, r.lParam);
        }
    }
    EXPECT_EQ(got, (std::vector<std::tuple<UINT, WPARAM, LPARAM>>{{volumeSet, 0, 0},
                                                                  {volumeSet, 0, 1},
                                                                  {volumeSet, 0, 0},
                                                                  {muteSet, 0, 0},
                                                                  {volumeSet, 0, 1}}));
    EXPECT_TRUE(rig.shell->state().muted);
    EXPECT_EQ(rig.unit.RegistryDword(kShellMuteKey, kMuteValue), 1u);
    EXPECT_TRUE(rig.unit.Logged(u"shellsim: post WM_APP_MUTESET 0 0 to the player\r\n"));
    // Not a broadcast: no other window hears it.
    for (const Seen& seen : rig.unit.Broadcasts()) {
        EXPECT_NE(seen.name, u"WM_APP_MUTESET");
    }
}

// The unmute announcement to the player waits behind the broadcasts made
// before it: ahead of a refused mute it would leave the player muted and
// the shell not, and posted past a full queue it would be lost. Whichever
// queue is full, the player's or another window's, the player's last word
// is the unmute.
TEST(ShellPlayer, TheUnmuteReachesThePlayerAfterTheMuteBeforeIt) {
    for (const bool playerFull : {true, false}) {
        SCOPED_TRACE(playerFull ? "the player's queue full" : "another window's queue full");
        ShellRig rig;
        rig.Start();
        auto& player = rig.unit.windows().AddProcess("korvelin");
        const HWND window =
            player.CreateWindow(kPlayerWindowClass, u"", RECT{0, 0, 800, 480}, false);
        platform::window::FakeProcess& full = playerFull ? player : rig.unit.observer();
        const HWND fullWindow = playerFull ? window : rig.unit.observerWindow();
        full.SetStopped(true);
        for (std::size_t i = 0; i < platform::window::kPostedMessageLimit; ++i) {
            ASSERT_TRUE(full.Post(fullWindow, WM_USER, 0, 0));
        }
        // At level 0 only the announcement unmutes the player.
        rig.Post(u"SHELLSIM_VOLUME", 0);
        rig.Post(u"SHELLSIM_MUTE", 1);
        rig.Post(u"SHELLSIM_MUTE", 0);
        rig.unit.Run(1000, 50);
        full.SetStopped(false);
        rig.unit.Run(2000, 50);

        const UINT volumeSet = RegisterWindowMessageW(u"WM_SH_VOLSET");
        const UINT muteSet = RegisterWindowMessageW(u"WM_APP_MUTESET");
        std::vector<std::tuple<UINT, WPARAM, LPARAM>> got;
        for (const auto& r : player.received()) {
            if (r.hwnd == window && (r.message == volumeSet || r.message == muteSet)) {
                got.emplace_back(r.message, r.wParam, r.lParam);
            }
        }
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), std::make_tuple(muteSet, WPARAM{0}, LPARAM{0}));
        EXPECT_EQ(
            std::count(got.begin(), got.end(), std::make_tuple(muteSet, WPARAM{0}, LPARAM{0})), 1);
        const auto mute =
            std::find(got.begin(), got.end(), std::make_tuple(volumeSet, WPARAM{0}, LPARAM{1}));
        EXPECT_NE(mute, got.end());
        EXPECT_FALSE(rig.shell->state().muted);
    }
}

TEST(ShellStart, ReadsTheStoredState) {
    {
        ShellRig rig;
        rig.unit.SetRegistryDword(kShellMuteKey, kVolumeValue, 8);
        rig.unit.SetRegistryDword(kShellMuteKey, kMuteValue, 1);
        rig.unit.PutFile("Fmt_Shell.dat", Le32(0));
        rig.unit.PutFile("Fmt_Shell2.dat", Le32(0));
        rig.Start();
        EXPECT_EQ(rig.shell->state().volume, 8);
        EXPECT_TRUE(rig.shell->state().muted);
        EXPECT_FALSE(rig.shell->state().fmtOn());
        EXPECT_FALSE(rig.shell->state().speakerOn());
        EXPECT_TRUE(rig.unit.Logged(u"shellsim: ready volume 8 mute 1 fmt 0 speaker 0\r\n"));
    }
    {
        // No registry volume (or one out of range): the player's volume file.
        ShellRig rig;
        rig.unit.SetRegistryDword(kShellMuteKey, kVolumeValue, 42);
        rig.unit.PutFile("Volume_Shell.dat", Le32(7));
        rig.Start();
        EXPECT_EQ(rig.shell->state().volume, 7);
        EXPECT_EQ(rig.unit.RegistryDword(kShellMuteKey, kVolumeValue), 7u);
    }
}

TEST(ShellScreen, HomeScreenIsFullScreenAndNotTopmost) {
    ShellRig rig;
    rig.Start();
    EXPECT_EQ(FindWindowW(nullptr, u"Vornhalle"), rig.shell->window());
    RECT rect{};
    GetWindowRect(rig.shell->window(), &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, kScreenWidth);
    EXPECT_EQ(rect.bottom, kScreenHeight);
    // A window made topmost later stays above the shell.
    auto& other = rig.unit.windows().AddProcess("other");
    const HWND pip = other.CreateWindow(u"Pip", u"pip", RECT{400, 0, 800, 480}, true);
    SetWindowPos(pip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetForegroundWindow(rig.shell->window());
    rig.unit.windows().Tap(600, 240);
    rig.unit.Pump();
    EXPECT_FALSE(other.ReceivedOf(WM_LBUTTONDOWN).empty());
    // Background and an unlit button in the shell's colours.
    EXPECT_EQ(rig.Pixel(5, 300), OnScreen(kShellBackground));
    const RECT& full = HomeButtons()[3].rect;
    EXPECT_EQ(rig.Pixel(full.left + 2, full.top + 2), OnScreen(kShellButton));
}

}  // namespace

namespace {

TEST(ShellPlayerLauncher, StartsTheProgramWithTheLaunchModeInTheSameUnit) {
    testsupport::TempUnit unit;
    const std::filesystem::path program = unit.root() / "korvelin";
    const std::filesystem::path out = unit.root() / "started";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\necho \"$# $1 $UNIT_ROOT\" > '" << out.string() << ".tmp'\nmv '"
               << out.string() << ".tmp' '" << out.string() << "'\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    SpawnPlayerLauncher launcher(program);
    ASSERT_TRUE(launcher.Launch(1));
    for (int waited = 0; waited < 5000 && !std::filesystem::exists(out); waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "1 1 " + unit.root().string());

    SpawnPlayerLauncher missing(unit.root() / "absent");
    EXPECT_FALSE(missing.Launch(0));
}

}  // namespace
