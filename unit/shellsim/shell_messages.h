// The registered messages the device shell exchanges with the player, the
// navigation application and the FM transmitter program, and its own
// private messages: each private message makes the shell perform one of its
// actions exactly as if the button for it had been touched, so that devctl
// and tests can drive the shell without touches.
#pragma once

#include <array>
#include <string_view>

#include "platform/types.h"

// What the shell can do: one entry per button, plus the announcement the FM
// transmitter program asks for.
enum class ShellAction {
    kStartFull,    // start the player full screen, or bring it back full screen
    kStartPip,     // start the player as the PIP window, or bring it back as PIP
    kHide,         // "WM_SH_MODE": the shell takes the screen
    kFull,         // "WM_SH_DMBFULL"
    kPip,          // "WM_SH_DMBPIP": PIP, or the other PIP size
    kVolumeDown,   // one step down
    kVolumeUp,     // one step up
    kVolume,       // wParam: the level 0 to 10 (clamped)
    kMute,         // wParam: 1 mute, 0 unmute
    kMessageBox,   // wParam: 1 open the shell's message box, 0 close it
    kRing,         // wParam: 1 the phone rings, 0 it stopped
    kFmtMode,      // wParam: 1 transmitter on, 0 off
    kFmtSpeaker,   // wParam: 1 speaker on, 0 off
    kFmtAnnounce,  // the transmitter files changed: read them and broadcast
    kScreenHide,   // "WM_DMBSCR_HIDE": the player hides its video, keeps its window
    kDecoding,     // "WM_DMB_DECODING", wParam: 1 video decoding on, 0 off
};

// Numbers of the shared registered messages, held once per process.
struct ShellMessages {
    UINT shMode = 0;
    UINT shVolSet = 0;
    UINT shMsgStart = 0;
    UINT shMsgClose = 0;
    UINT shDmbPip = 0;
    UINT shDmbFull = 0;
    UINT shBtRing = 0;
    UINT fmtMode = 0;
    UINT appVolSet = 0;
    UINT appMuteSet = 0;
    UINT dmbStarted = 0;
    UINT dmbClose = 0;
    UINT dmbScrHide = 0;
    UINT dmbDecoding = 0;
};

// The shell's window, as the player and the FM transmitter program find it.
inline constexpr char16_t kShellTitle[] = u"Vornhalle";
// The message the FM transmitter program posts to the shell's window.
inline constexpr char16_t kFmtAnnounceMessage[] = u"SHELLSIM_FMT_ANNOUNCE";

struct PrivateMessage {
    std::u16string_view name;
    ShellAction action;
};

// The shell's private messages, by name; devctl posts them by name.
inline constexpr std::array<PrivateMessage, 16> kShellPrivateMessages{{
    {u"SHELLSIM_START_FULL", ShellAction::kStartFull},
    {u"SHELLSIM_START_PIP", ShellAction::kStartPip},
    {u"SHELLSIM_HIDE", ShellAction::kHide},
    {u"SHELLSIM_FULL", ShellAction::kFull},
    {u"SHELLSIM_PIP", ShellAction::kPip},
    {u"SHELLSIM_VOLUME_DOWN", ShellAction::kVolumeDown},
    {u"SHELLSIM_VOLUME_UP", ShellAction::kVolumeUp},
    {u"SHELLSIM_VOLUME", ShellAction::kVolume},
    {u"SHELLSIM_MUTE", ShellAction::kMute},
    {u"SHELLSIM_MSGBOX", ShellAction::kMessageBox},
    {u"SHELLSIM_RING", ShellAction::kRing},
    {u"SHELLSIM_FMT", ShellAction::kFmtMode},
    {u"SHELLSIM_FMT_SPEAKER", ShellAction::kFmtSpeaker},
    {kFmtAnnounceMessage, ShellAction::kFmtAnnounce},
    {u"SHELLSIM_SCREEN_HIDE", ShellAction::kScreenHide},
    {u"SHELLSIM_DECODING", ShellAction::kDecoding},
}};

// Registers the shared names. False when one of them got no number.
bool RegisterShellMessages(ShellMessages& messages);
