// The stream on Win32: the ring in this process, played by a thread of its
// own through the system's wave output (native_wave_player.h), at the
// stream's volume. There is no mixer process: the system mixes.
#include "platform/window/audio_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/window/win32/native_wave_player.h"

namespace platform::window {

using namespace platform::audio;

namespace {

struct Backing {
    alignas(64) std::uint8_t ring[kStreamBytes];
    std::unique_ptr<native::WavePlayer> player;
};

// Scales a sample by a 16-bit volume (0xFFFF is full).
std::int16_t Scaled(std::int16_t sample, std::uint32_t volume) {
    return static_cast<std::int16_t>(
        (static_cast<std::int32_t>(sample) * static_cast<std::int32_t>(volume & 0xFFFF)) / 0xFFFF);
}

}  // namespace

AudioStream::AudioStream() {
    auto* backing = new (std::nothrow) Backing;
    if (backing == nullptr) {
        return;
    }
    map_ = backing;
    header_ =
        new (backing->ring) StreamHeader{kStreamMagic, kStreamVersion, {kFullVolume}, 0, {0}, {0}};
    samples_ = reinterpret_cast<std::int16_t*>(backing->ring + kStreamHeaderBytes);
}

AudioStream::~AudioStream() {
    auto* backing = static_cast<Backing*>(map_);
    if (backing != nullptr) {
        backing->player.reset();  // its thread stops before the ring goes
        delete backing;
    }
}

bool AudioStream::Attach() {
    auto* backing = static_cast<Backing*>(map_);
    if (backing == nullptr || id_ != 0) {
        return id_ != 0;
    }
    StreamHeader* header = header_;
    const std::int16_t* ring = samples_;
    backing->player = std::make_unique<native::WavePlayer>(
        [header, ring](std::int16_t* out, std::uint32_t frames) {
            const std::uint64_t written = header->written.load(std::memory_order_acquire);
            std::uint64_t at = header->consumed.load(std::memory_order_relaxed);
            const auto available =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(written - at, frames));
            const std::uint32_t volume = header->volume.load(std::memory_order_relaxed);
            for (std::uint32_t i = 0; i < available; ++i, ++at) {
                const std::int16_t* frame = ring + (at % kStreamFrames) * kChannels;
                out[i * 2] = Scaled(frame[0], volume);
                out[i * 2 + 1] = Scaled(frame[1], volume >> 16);
            }
            std::memset(out + std::size_t{available} * kChannels, 0,
                        std::size_t{frames - available} * kChannels * sizeof(std::int16_t));
            header->consumed.store(at, std::memory_order_release);
        });
    id_ = 1;
    return true;
}

}  // namespace platform::window
