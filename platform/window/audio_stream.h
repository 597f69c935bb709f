// The unit's sound device as a client sees it: a stream of samples shared
// with the window server, whose mixer plays it together with every other
// process's streams and the clicks of PlaySound, under the device's master
// volume (waveOutSetVolume, wave_out.h).
//
// A stream is one shared memory file, declared here once
// (docs/audio.md describes it):
//
//   offset  0  u32 magic "KVAS" (kStreamMagic)
//           4  u32 layout version (kStreamVersion)
//           8  u32 the stream's volume, as waveOutSetVolume takes it
//                  (low word left, high word right); written by the client
//          12  u32 reserved, 0
//          16  u64 frames written so far, by the client
//          24  u64 frames taken so far, by the mixer
//          32  reserved up to kStreamHeaderBytes
//   kStreamHeaderBytes: kStreamFrames frames, each kChannels signed 16-bit
//       samples in host order; frame n lies at n % kStreamFrames.
//
// The file is sealed against shrinking and growing before it is handed
// over, so the server can map it without fearing a fault.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace platform::audio {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kChannels = 2;
// A ring of 341 ms: well above what a producer keeps ahead of the mixer.
constexpr std::uint32_t kStreamFrames = 16384;
constexpr std::uint32_t kStreamMagic = 0x5341564B;  // "KVAS" in a little-endian word
constexpr std::uint32_t kStreamVersion = 1;
constexpr std::size_t kStreamHeaderBytes = 64;
constexpr std::size_t kStreamBytes =
    kStreamHeaderBytes + std::size_t{kStreamFrames} * kChannels * sizeof(std::int16_t);

struct StreamHeader {
    std::uint32_t magic;
    std::uint32_t version;
    std::atomic<std::uint32_t> volume;
    std::uint32_t reserved;
    std::atomic<std::uint64_t> written;
    std::atomic<std::uint64_t> consumed;
};
static_assert(sizeof(StreamHeader) <= kStreamHeaderBytes);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the counters are shared between processes");

// Full volume on both channels.
constexpr std::uint32_t kFullVolume = 0xFFFFFFFF;

// The RMS of samples in dB relative to a full-scale square wave (a
// full-scale sine reads -3.01); -infinity for silence.
double RmsDbfs(const std::int16_t* samples, std::size_t count);

}  // namespace platform::audio

namespace platform::window {

// This process's stream into the unit's mixer. Write from one thread at a
// time; the counters may be read from any.
class AudioStream {
public:
    AudioStream();
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // Hands the stream to the window server; false when it refuses it or
    // there is none. A request: call it from the message-loop thread.
    bool Attach();
    bool attached() const { return id_ != 0; }
    // The sealed shared memory file (-1 when it could not be made).
    int fd() const { return header_ != nullptr ? fd_ : -1; }

    // Frames that fit in the ring now.
    std::uint32_t Space() const;
    // Frames written and not yet taken by the mixer.
    std::uint32_t Queued() const;
    // Appends up to `frames` interleaved frames; returns how many went in.
    std::uint32_t Write(const std::int16_t* samples, std::uint32_t frames);
    std::uint64_t written() const;
    std::uint64_t consumed() const;
    // This stream's volume (waveOutSetVolume's word pair); the mixer applies
    // it from its next period on.
    void SetVolume(std::uint32_t volume);

private:
    int fd_ = -1;
    void* map_ = nullptr;
    platform::audio::StreamHeader* header_ = nullptr;
    std::int16_t* samples_ = nullptr;
    std::uint32_t id_ = 0;
};

}  // namespace platform::window
