// The stream's ring and counters, whoever takes the frames (the emulated
// unit's mixer or, on Win32, the stream's own player).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/window/audio_stream.h"

namespace platform::audio {

// Squares are summed as doubles, so even 16384 full-scale stereo frames cannot overflow. The mean
// square is divided by 32768², so a buffer of all -32768 reads 0 dB and one of all 16384 reads
// about -6.02 dB.
double RmsDbfs(const std::int16_t* samples, std::size_t count) {
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    // Empty input and all-zero input both give -infinity rather than log10(0).
    if (count == 0 || sum == 0) {
        return -std::numeric_limits<double>::infinity();
    }
    return 10 * std::log10(sum / static_cast<double>(count) / (32768.0 * 32768.0));
}

}  // namespace platform::audio

namespace platform::window {

using namespace platform::audio;

std::uint64_t AudioStream::written() const {
    // A relaxed load is enough because only this side stores written.
    return header_ != nullptr ? header_->written.load(std::memory_order_relaxed) : 0;
}

std::uint64_t AudioStream::consumed() const {
    // The acquire pairs with the mixer's store of its progress. It makes sure its reads of those
    // slots are done before they are overwritten.
    return header_ != nullptr ? header_->consumed.load(std::memory_order_acquire) : 0;
}

std::uint32_t AudioStream::Queued() const {
    // consumed is capped at written, so a counter ahead of the writer counts as an empty ring
    // instead of wrapping to a huge value.
    const std::uint64_t ahead = written() - std::min(consumed(), written());
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(ahead, kStreamFrames));
}

std::uint32_t AudioStream::Space() const {
    return header_ != nullptr ? kStreamFrames - Queued() : 0;
}

std::uint32_t AudioStream::Write(const std::int16_t* samples, std::uint32_t frames) {
    const std::uint32_t count = std::min(frames, Space());
    std::uint64_t at = written();
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t slot = static_cast<std::uint32_t>(at % kStreamFrames);
        // A write that crosses the end of the ring is split in two. With written at 16380 and 10
        // frames, 4 go to slots 16380..16383 and 6 to slots 0..5.
        const std::uint32_t run = std::min(count - done, kStreamFrames - slot);
        std::memcpy(samples_ + std::size_t{slot} * kChannels,
                    samples + std::size_t{done} * kChannels,
                    std::size_t{run} * kChannels * sizeof(std::int16_t));
        done += run;
        at += run;
    }
    if (count > 0) {
        // The release store comes after the copies, so the mixer never sees the count before the
        // samples. Without a header count is 0 and nothing is stored.
        header_->written.store(at, std::memory_order_release);
    }
    return count;
}

void AudioStream::SetVolume(std::uint32_t volume) {
    if (header_ != nullptr) {
        header_->volume.store(volume, std::memory_order_relaxed);
    }
}

}  // namespace platform::window
