// The player's test harness: the whole player in one test process, on test
// doubles, driven message by message.
//
// A PlayerHarness, while it lives:
// - installs a VirtualClock (time moves only when the test or the player's
//   own pauses move it), a LocalWindowSystem (this process's window calls go
//   to an in-process window manager), an in-memory registry, a throw-away
//   device root with its "NAND FLASH" folder (real files, so a test can look
//   at them and kill a writer), and a CapturingLogSink;
// - registers the player's messages and starts from the state of a process
//   that has just started (link, player-wide variables);
// - offers a scripted middleware (FakeMiddleware, not yet started: call
//   middleware().Start() for its window to exist) and a shell process with
//   its "Vornhalle" window, from which registered messages can be sent.
//
// Typical use:
//     PlayerHarness h;
//     h.middleware().Start();
//     CPlayerDlg& dlg = h.CreatePlayer();        // window made, initialised
//     h.SendFromShell(WM_SH_MSGSTART, 0, 0);     // as the shell would
//     h.middleware().SetReply(TDMB_GETCHANNELINFO,   // scripted answers
//         Reply{1, ChannelInfoBytes({{"KBS1", 181280}}, {})});
//     h.middleware().Notify(WM_MID_TDMB_DLS);    // after TDMB_Init named it
//     h.Pump();                                  // handle what is queued
//     h.AdvanceToNextTimer();                    // run the next due timer
//     EXPECT_TRUE(h.Logged(u"[TDMB_IF] Inited!\r\n"));
//     EXPECT_EQ(h.middleware().RequestNumbers(), (std::vector<UINT>{1125}));
//
// Only one harness may live at a time (the doubles are process-wide).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/player_dlg.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/storage/memory_registry_store.h"
#include "platform/window/local_window_system.h"
#include "tests/player/fake_middleware.h"
#include "tests/support/temp_unit.h"

namespace playertest {

class PlayerHarness {
public:
    explicit PlayerHarness(std::uint64_t startMs = 0);
    ~PlayerHarness();
    PlayerHarness(const PlayerHarness&) = delete;
    PlayerHarness& operator=(const PlayerHarness&) = delete;

    platform::VirtualClock& clock() { return clock_; }
    platform::window::LocalWindowSystem& windows() { return *windows_; }
    FakeMiddleware& middleware() { return *middleware_; }
    platform::MemoryRegistryStore& registry() { return registry_; }
    platform::window::FakeProcess& shell() { return *shell_; }
    HWND shellWindow() const { return shellWindow_; }

    // The player's main window object: constructed (reading the stored
    // volume and mute state), its window created and initialised, and what
    // that queued handled. iLaunchMode is set as the start-up would.
    CPlayerDlg& CreatePlayer(int launchMode = 0);
    // Only constructed: no window yet (to look at the constructor's work).
    CPlayerDlg& ConstructPlayer();
    CPlayerDlg& player() { return *player_; }
    HWND playerWindow() const { return player_ ? player_->m_hWnd : nullptr; }
    // Destroys the window (WM_DESTROY reaches the player) and the object.
    void DestroyPlayer();

    // Handles queued messages, timers already due and paints until nothing is
    // left; returns how many. Never moves the clock.
    int Pump();
    // Moves the clock to the next timer of this process and pumps. False
    // when no timer is armed.
    bool AdvanceToNextTimer();
    // Moves the clock and pumps.
    void Advance(std::uint64_t ms);

    // Messages as the shell's process would send or post them to the player.
    LRESULT SendFromShell(UINT message, WPARAM wParam, LPARAM lParam);
    bool PostFromShell(UINT message, WPARAM wParam, LPARAM lParam);

    // A finger on the player's window at client x, y: WM_LBUTTONDOWN and
    // WM_LBUTTONUP with the point in lParam, as the panel gives them, each
    // handled with what it queued before the call returns.
    void PressAt(int x, int y);
    void ReleaseAt(int x, int y);
    void TouchAt(int x, int y);

    // Every debug log text in order, and whether one equals `text` exactly.
    std::vector<std::u16string> LogLines() { return log_.Texts(); }
    bool Logged(std::u16string_view text) { return log_.Contains(text); }
    void ClearLog() { log_.Clear(); }

    // Files of the device root by device path ("\NAND FLASH\...").
    std::filesystem::path HostPath(std::u16string_view devicePath) const;
    void PutFile(std::u16string_view devicePath, const Bytes& content);
    std::optional<Bytes> GetFile(std::u16string_view devicePath) const;

private:
    testsupport::TempUnit unit_;
    platform::VirtualClock clock_;
    platform::MemoryRegistryStore registry_;
    platform::CapturingLogSink log_;
    std::unique_ptr<platform::window::LocalWindowSystem> windows_;
    std::unique_ptr<FakeMiddleware> middleware_;
    platform::window::FakeProcess* shell_ = nullptr;
    HWND shellWindow_ = nullptr;
    std::unique_ptr<CPlayerDlg> player_;
};

}  // namespace playertest
