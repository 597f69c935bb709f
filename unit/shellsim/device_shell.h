// The device shell of the emulated unit: the full-screen home window
// "Vornhalle" (not topmost), its buttons and the actions behind them.
//
// Every action goes out as a registered message posted to HWND_BROADCAST, so
// the player receives it whatever its window is called; the shell ignores
// its own broadcasts; one a full queue refused is made again, in order
// (broadcast_outbox.h). Only the unmute's mute announcement goes to the
// player's window alone. Each action is logged ("shellsim: ..."), and the shell
// follows the player's volume and mute broadcasts, keeping the registry
// values the player reads at its next start.
#pragma once

#include <array>

#include "platform/window/winuser.h"
#include "unit/shellsim/broadcast_outbox.h"
#include "unit/shellsim/player_launcher.h"
#include "unit/shellsim/shell_messages.h"
#include "unit/shellsim/shell_store.h"

constexpr char16_t kShellClass[] = u"VornhalleShell";
constexpr char16_t kMessageBoxClass[] = u"VornhalleMessage";
constexpr char16_t kMessageBoxTitle[] = u"Vornhalle 알림";
// The player is the unit's one window of the dialog framework's class; that
// is how the shell tells whether it runs. A start while it runs would end at
// once on the player's single-instance guard anyway, so a wrong guess costs
// nothing.
constexpr char16_t kPlayerWindowClass[] = u"#32770";

class DeviceShell {
public:
    explicit DeviceShell(PlayerLauncher& launcher) : launcher_(launcher) {}
    ~DeviceShell();
    DeviceShell(const DeviceShell&) = delete;
    DeviceShell& operator=(const DeviceShell&) = delete;

    // Registers the messages, loads the stored state, stores it back (so the
    // shell's registry key exists) and creates the home window. False when
    // there is no window system.
    bool Create();
    // The program ends when the home window is destroyed.
    void QuitWhenDestroyed() { quitOnDestroy_ = true; }

    // What a button does, and what the private message of the action does.
    void Perform(ShellAction action, WPARAM value);

    HWND window() const { return window_; }
    HWND messageBox() const { return messageBox_; }
    const ShellState& state() const { return state_; }
    const ShellMessages& messages() const { return messages_; }

    LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void StartPlayer(int launchMode);
    void SetVolume(int level);
    void SetMute(bool muted);
    void OpenMessageBox();
    void CloseMessageBox();
    void AnnounceFmt();
    void Broadcast(const char16_t* name, UINT message, WPARAM wParam, LPARAM lParam);
    // Runs the retry timer while broadcasts wait, and only then.
    void KeepRetrying();
    // To the player's window only; nothing when the player does not run.
    void PostToPlayer(const char16_t* name, UINT message, WPARAM wParam, LPARAM lParam);
    void Redraw();
    bool Private(UINT message, ShellAction& action) const;

    PlayerLauncher& launcher_;
    ShellState state_;
    ShellMessages messages_;
    BroadcastOutbox outbox_;
    bool retrying_ = false;  // the retry timer runs
    std::array<UINT, kShellPrivateMessages.size()> privateNumbers_{};
    HWND window_ = nullptr;
    HWND messageBox_ = nullptr;
    bool quitOnDestroy_ = false;
};
