// The user's place, kept across runs in three one-byte files of the flash
// folder: the current band and the current service index of each band.
#pragma once

constexpr char16_t kCurModeFile[] = u"\\NAND FLASH\\CurMode_DMB.dat";
constexpr char16_t kChannelDabFile[] = u"\\NAND FLASH\\Channel_DAB.dat";
constexpr char16_t kChannelDmbFile[] = u"\\NAND FLASH\\Channel_DMB.dat";

constexpr int kDefaultCurMode = 1;  // BAND_DMB
constexpr int kDefaultServiceIndex = 0;

// Writes the low byte of each value. Each file is replaced atomically (a
// temporary beside it, flushed, then renamed over it), so a power cut leaves
// the old or the new byte, never an empty or torn file. A file that cannot
// be written is skipped silently; the others are still written.
void SaveChannelState(int curMode, int dabIndex, int dmbIndex);
// Reads the three bytes (0 to 255); a missing or empty file gives its default,
// and so does a band other than 1 or 2.
void LoadChannelState(int* curMode, int* dabIndex, int* dmbIndex);
