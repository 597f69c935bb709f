// The platform's wave-out volume: the master volume of the unit's sound
// device, which the device shell sets from its volume and mute state.
//
// A volume is a DWORD: the low word the left channel, the high word the
// right; 0x0000 is silence and 0xFFFF full volume. As the platform
// documents, the words are read logarithmically: equal steps of the word
// are equal steps in dB. Here the word spans a factor of 256 (48.2 dB)
// below full, the same span the player's TDMB_SetAudioLevel mapping gives
// its levels of 256 to 65535, so one curve serves the device and the
// middleware's level:
//
//   gain(w) = 0                      for w = 0
//   gain(w) = 256 ^ (w / 65535 - 1)  otherwise (-48.2 dB just above 0, 0 dB at 0xFFFF)
#pragma once

#include <cstdint>

#include "platform/types.h"

using HWAVEOUT = void*;
using MMRESULT = UINT;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;

// Only the device itself is known here (a null handle or device 0): the
// master volume. Any other handle answers MMSYSERR_INVALHANDLE.
MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD volume);
MMRESULT waveOutGetVolume(HWAVEOUT hwo, DWORD* volume);

namespace platform::audio {

// The span of the logarithmic volume word below full volume, in dB.
constexpr double kVolumeSpanDb = 48.16479930623699;  // 20 log10(256)

// Linear amplitude gain of one volume word (see above).
double VolumeWordGain(std::uint16_t word);

}  // namespace platform::audio
