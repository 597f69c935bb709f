// The unit's sound output for PlaySound: WAV files from the device root,
// played asynchronously. With SND_NOSTOP a sound asked for while another
// still plays is not played and the call fails. Without an audio device the
// sound is only counted, with the length it would have played for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/types.h"

namespace windowserver {

class Display;

// Length of a PCM WAV file's sound in milliseconds; nothing when the file
// is not a WAV file we understand.
std::optional<std::uint32_t> WavDurationMs(const std::filesystem::path& path);

class SoundPlayer {
public:
    explicit SoundPlayer(Display& display) : display_(display) {}
    // Returns the platform's error code, or ERROR_SUCCESS when it plays.
    DWORD Play(const std::u16string& devicePath, DWORD flags);

    std::uint32_t played() const { return played_; }
    const std::u16string& last() const { return last_; }

private:
    Display& display_;
    std::uint64_t busyUntil_ = 0;  // unit time at which the current sound ends
    std::uint32_t played_ = 0;
    std::u16string last_;
};

}  // namespace windowserver
