// The bridge to the system's sound calls (winmm), in standard types only.
#pragma once

#include <cstdint>

namespace platform::native {

// The system's PlaySoundW of a file by its system path, the flags as the
// platform documents them; a null path stops what plays.
bool PlaySoundFile(const char16_t* path, std::uint32_t flags);

// The system's wave-out volume of device 0; MMSYSERR codes.
std::uint32_t SetWaveVolume(std::uint32_t volume);
std::uint32_t GetWaveVolume(std::uint32_t* volume);

}  // namespace platform::native
