/*
 * Turns the shell's volume step and mute state into the sound device's master volume word, sets it
 * and logs the outcome.
 */
#include "unit/shellsim/device_volume.h"

#include <algorithm>
#include <cmath>

#include "platform/kernel/debug_log.h"
#include "platform/window/wave_out.h"

DWORD DeviceVolumeFor(int step, bool muted) {
    if (muted) {
        return 0;
    }
    const int clamped = std::clamp(step, kShellMinVolume, kShellMaxVolume);
    // Step 5: lround(5 x 65535 / 10) = 32768 (0x8000), copied into the high word for the second
    // channel, giving 0x80008000.
    const auto word = static_cast<DWORD>(std::lround(clamped * 65535.0 / kShellMaxVolume));
    return word | (word << 16);
}

void ApplyDeviceVolume(const ShellState& state) {
    const DWORD volume = DeviceVolumeFor(state.volume, state.muted);
    if (waveOutSetVolume(nullptr, volume) != MMSYSERR_NOERROR) {
        NKDbgPrintfW(u"shellsim: the sound device refused volume 0x%08X\r\n", volume);
        return;
    }
    NKDbgPrintfW(u"shellsim: device volume 0x%08X\r\n", volume);
}
