// What the player shares with the device shell through the registry and the
// small files of the flash folder: its presentation ("PIP", "DM_FULL"), the
// volume it sets, and the shell's mute and FM transmitter settings it reads.
#pragma once

#include "platform/storage/registry.h"
#include "platform/types.h"

constexpr char16_t kPlayerKey[] = u"Software\\Teluvar\\DMB";  // value "PIP"
constexpr char16_t kPipValue[] = u"PIP";
constexpr char16_t kTeluvarKey[] = u"Software\\Teluvar";  // value "DM_FULL"
constexpr char16_t kFullValue[] = u"DM_FULL";
// Written with a leading backslash and only opened, never created: without
// the shell's key the volume goes to the file alone.
constexpr char16_t kShellVolumeKey[] = u"\\Software\\Shell";
constexpr char16_t kVolumeValue[] = u"volume";
constexpr char16_t kShellMuteKey[] = u"Software\\Shell";
constexpr char16_t kMuteValue[] = u"mute state";

constexpr char16_t kVolumeFile[] = u"\\NAND FLASH\\Volume_Shell.dat";
constexpr char16_t kFmtModeFile[] = u"\\NAND FLASH\\Fmt_Shell.dat";
constexpr char16_t kFmtSpeakerFile[] = u"\\NAND FLASH\\Fmt_Shell2.dat";

constexpr DWORD kMaxVolume = 10;
constexpr DWORD kDefaultVolume = 5;
constexpr int kFmtOn = 1;

// Creates or opens the key and sets a REG_DWORD. FALSE when either fails.
BOOL WriteRegDWORD(HKEY root, LPCWSTR keyPath, LPCWSTR valueName, DWORD value);

// The volume step stored for the shell: 5 when the file is missing, cannot
// be read (it is then deleted), holds fewer than 4 bytes, or holds a value
// above 10 (a negative number read as unsigned included).
DWORD LoadShellVolume();
// Sets the shell's "volume" value when its key exists, and replaces the
// volume file atomically (4 bytes, little-endian), so a power cut leaves the
// old or the new volume, never a torn or empty file.
void SaveShellVolume(DWORD volume);
// The first data byte of the shell's "mute state" value, whatever its type;
// 0 when the key or the value is missing or longer than 10 bytes.
BYTE LoadShellMuteState();
// The FM transmitter mode and speaker setting of the shell's files: 1 when a
// file is missing or shorter than 4 bytes; a negative value reads as 1.
int LoadFMTMode();
int LoadFMTSpeaker();
