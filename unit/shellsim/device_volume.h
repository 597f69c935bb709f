// The device shell sets the unit's loudness: its volume step and mute state
// become the sound device's master volume through waveOutSetVolume.
//
// The curve: muted or step 0 is silence; steps 1 to 10 give the volume word
// step x 65535 / 10 on both channels. The device reads the word
// logarithmically over 48.2 dB (platform/window/wave_out.h), so every step
// is 4.82 dB: step 10 is full volume, step 5 -24.1 dB, step 1 -43.3 dB.
#pragma once

#include "platform/types.h"
#include "unit/shellsim/shell_store.h"

// The master volume (waveOutSetVolume's DWORD) for a step and mute state.
DWORD DeviceVolumeFor(int step, bool muted);
// Sets it on the device and logs "shellsim: device volume 0x%08X".
void ApplyDeviceVolume(const ShellState& state);
