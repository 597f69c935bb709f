// The unit's click sound, Windows\effect.wav of every device root.
#pragma once

#include <filesystem>

namespace devctl {

// A short click: a 2 kHz tone fading out over 40 ms, 16-bit mono WAV.
bool WriteClick(const std::filesystem::path& path);

}  // namespace devctl
