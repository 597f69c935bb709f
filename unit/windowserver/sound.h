// The unit's sound output for PlaySound: WAV files from the device root,
// converted to the device's format and played asynchronously through the
// mixer. With SND_NOSTOP a sound asked for while another still plays is not
// played and the call fails.
//
// Any process may name any file, so the file is opened once, without
// following a link and without waiting (a FIFO would block the server), and
// only a regular file of a bounded size, rate and length is taken. The
// conversion, the one slow step, runs on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/types.h"

namespace windowserver {

class Mixer;

// The limits a sound file must keep.
struct SoundLimits {
    // A file larger than this is not read: clicks are short.
    static constexpr std::uintmax_t kMaxFileBytes = 16 * 1024 * 1024;
    // Rates beyond these are no sound file of a device's; a very low rate
    // would turn a small file into hours of converted sound.
    static constexpr int kMinRate = 8000;
    static constexpr int kMaxRate = 96000;
    static constexpr int kMaxChannels = 2;
    // What one sound may last, so the converted sound stays below 6 MB.
    static constexpr std::uint32_t kMaxMs = 30000;
};

// A WAV file checked and read, not yet converted.
struct WavSound {
    int format = 0;  // SDL_AudioFormat
    int channels = 0;
    int rate = 0;
    std::vector<std::uint8_t> samples;
    std::uint32_t ms = 0;  // how long it plays
};

// Reads the WAV file at `path` within SoundLimits; nothing when it is not a
// regular file, is not a WAV file SDL reads, or goes beyond a limit.
std::optional<WavSound> ReadWavSound(const std::filesystem::path& path);
// Its sound as stereo frames at the device's rate.
std::optional<std::vector<std::int16_t>> ConvertWavSound(const WavSound& sound);
// Both, in turn.
std::optional<std::vector<std::int16_t>> LoadWavFrames(const std::filesystem::path& path);

class SoundPlayer {
public:
    // Conversions waiting for the thread; a newer sound replaces the oldest
    // waiting one, as a new PlaySound stops the sound before it.
    static constexpr std::size_t kMaxWaiting = 2;

    explicit SoundPlayer(Mixer& mixer);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Returns the platform's error code, or ERROR_SUCCESS when it plays.
    DWORD Play(const std::u16string& devicePath, DWORD flags);

    std::uint32_t played() const { return played_; }
    const std::u16string& last() const { return last_; }
    // Waits until every sound asked for is with the mixer (tests).
    void Drain();

private:
    void Run();

    Mixer& mixer_;
    std::uint64_t busyUntil_ = 0;  // unit time at which the current sound ends
    std::uint32_t played_ = 0;
    std::u16string last_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<WavSound> waiting_;
    bool converting_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace windowserver
