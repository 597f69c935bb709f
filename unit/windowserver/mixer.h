// The unit's sound device: mixes every process's stream (shared rings,
// platform/window/audio_stream.h) and the clicks of PlaySound, each at its
// own volume, under the master volume of waveOutSetVolume, and hands the
// result to the output in real time on a thread of its own. The last few
// seconds of output are kept for devctl (level and recording), and every
// time the output runs dry is counted.
//
// Streams are other processes' memory: their counters are clamped to the
// ring, never trusted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/window/protocol.h"
#include "platform/window/window_manager.h"
#include "unit/windowserver/audio_sink.h"

namespace windowserver {

class Mixer {
public:
    // Frames mixed at a time, and how far ahead of the output the mix runs.
    static constexpr std::uint32_t kPeriodFrames = 480;  // 10 ms
    static constexpr std::uint32_t kLeadFrames = 4800;   // 100 ms
    // Output kept for ReadAudio.
    static constexpr std::uint32_t kHistoryFrames = 4 * 48000;
    static constexpr std::size_t kMaxStreams = 16;
    // Per process, not per connection: a process opening more connections
    // must not take every stream from the others (the middleware among them).
    static constexpr std::size_t kMaxStreamsPerProcess = 4;
    // One-shot sounds playing at once; a newer one ends the oldest. Each
    // lasts at most SoundLimits::kMaxMs, so this bounds their memory too.
    static constexpr std::size_t kMaxClips = 4;

    explicit Mixer(std::unique_ptr<AudioSink> sink);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Starts the real-time thread; without it nothing is mixed but what
    // MixPeriod is asked for (tests, benchmarks).
    void Start();
    const char* outputName() const { return sink_->name(); }

    // Takes the descriptor; returns the stream's number, 0 when refused.
    // `pid` is the owner's process.
    std::uint32_t AttachStream(platform::window::PeerId owner, std::uint32_t pid, int fd);
    void DetachStream(platform::window::PeerId owner, std::uint32_t id);
    void DropStreamsOf(platform::window::PeerId owner);
    // A one-shot sound: stereo frames at the device's rate.
    void Play(std::vector<std::int16_t> frames);
    std::size_t clips() const;

    void SetMasterVolume(std::uint32_t volume);
    std::uint32_t masterVolume() const { return master_; }

    platform::protocol::AudioBlock Read(std::uint64_t after, std::uint32_t maxFrames) const;
    std::uint32_t underruns() const { return underruns_; }
    std::uint32_t streams() const;

    // Mixes the next `frames` frames (at most kPeriodFrames) into `out` and
    // keeps them in the history.
    void MixPeriod(std::int16_t* out, std::uint32_t frames);

private:
    struct Stream;
    struct Clip {
        std::shared_ptr<const std::vector<std::int16_t>> frames;
        std::size_t at = 0;  // next frame
    };

    void Run();
    void Keep(const std::int16_t* out, std::uint32_t frames);

    std::unique_ptr<AudioSink> sink_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Stream>> streams_;
    std::vector<Clip> clips_;
    std::uint32_t nextId_ = 1;
    std::atomic<std::uint32_t> master_{0xFFFFFFFF};
    std::vector<std::int16_t> history_;
    std::uint64_t mixed_ = 0;
    std::atomic<std::uint32_t> underruns_{0};
    std::vector<float> accumulator_;

    std::mutex stopMutex_;
    std::condition_variable stopWake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace windowserver
