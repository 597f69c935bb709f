// The unit's sound output for PlaySound: WAV files from the device root,
// converted to the device's format and played asynchronously through the
// mixer. With SND_NOSTOP a sound asked for while another still plays is not
// played and the call fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace windowserver {

class Mixer;

// A WAV file's sound as stereo frames at the device's rate; nothing when
// the file is not a WAV file SDL reads.
std::optional<std::vector<std::int16_t>> LoadWavFrames(const std::filesystem::path& path);

class SoundPlayer {
public:
    explicit SoundPlayer(Mixer& mixer) : mixer_(mixer) {}
    // Returns the platform's error code, or ERROR_SUCCESS when it plays.
    DWORD Play(const std::u16string& devicePath, DWORD flags);

    std::uint32_t played() const { return played_; }
    const std::u16string& last() const { return last_; }

private:
    Mixer& mixer_;
    std::uint64_t busyUntil_ = 0;  // unit time at which the current sound ends
    std::uint32_t played_ = 0;
    std::u16string last_;
};

}  // namespace windowserver
