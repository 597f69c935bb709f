// What the shell keeps between runs and shares with the player: the volume
// and mute state under its registry key, and the FM transmitter's mode and
// speaker setting in its two flash files.
#pragma once

#include "platform/types.h"

struct ShellState {
    int volume = 5;  // step 0 to 10
    bool muted = false;
    int fmtMode = 1;     // 1 = transmitter on; a missing file reads as on, as the player reads it
    int fmtSpeaker = 1;  // 1 = speaker on while transmitting
    bool ringing = false;
    bool messageBoxOpen = false;

    bool fmtOn() const { return fmtMode == 1; }
    bool speakerOn() const { return fmtSpeaker == 1; }
};

constexpr int kShellMinVolume = 0;
constexpr int kShellMaxVolume = 10;

// The stored state: the registry's "volume" when it holds a step of 0 to 10,
// else the player's volume file; "mute state"; the transmitter files. The
// phone and the message box always start off.
ShellState LoadShellState();

// Creates the shell's key (the player only opens it, so without it the
// player's volume would reach the file alone) and sets "volume".
void StoreShellVolume(int volume);
void StoreShellMute(bool muted);
// Both transmitter files, each replaced atomically: 4 bytes, little-endian.
// False when one of them could not be written.
bool StoreFmtFiles(int mode, int speaker);
// One 32-bit little-endian value in its file's layout.
bool StoreFmtValue(const char16_t* devicePath, int value);
