/*
 * Mixes the clients' shared-memory sample rings and one-shot clips into stereo 16-bit periods, and
 * writes them to an AudioSink from a thread of its own. The client calls (attach, detach, Play)
 * and MixPeriod share streams_, clips_ and the history under mutex_. Each mixed period is copied
 * into a ring of history that Read serves. Start launches Run, which keeps the sink filled to
 * kLeadFrames, and the destructor stops and joins that thread.
 */
#include "unit/windowserver/mixer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/window/audio_stream.h"
#include "platform/window/wave_out.h"

namespace windowserver {

using namespace platform::audio;

namespace {

// Channel 0 takes the low 16 bits of the volume word and channel 1 takes the high 16 bits.
float ChannelGain(std::uint32_t volume, unsigned channel) {
    const auto word = static_cast<std::uint16_t>(channel == 0 ? volume & 0xFFFF : volume >> 16);
    return static_cast<float>(VolumeWordGain(word));
}

}  // namespace

// A client's ring, mapped for as long as the stream lives.
struct Mixer::Stream {
    // Destroying a Stream unmaps its ring, so erasing it from streams_ is all that detach needs.
    ~Stream() {
        if (map != nullptr) {
            munmap(map, kStreamBytes);
        }
    }
    platform::window::PeerId owner = 0;
    std::uint32_t pid = 0;
    std::uint32_t id = 0;
    void* map = nullptr;
    StreamHeader* header = nullptr;
    const std::int16_t* samples = nullptr;
    std::uint64_t consumed = 0;  // ours; the header's copy is only for the client
};

Mixer::Mixer(std::unique_ptr<AudioSink> sink)
    : sink_(std::move(sink)),
      history_(std::size_t{kHistoryFrames} * kChannels),
      accumulator_(std::size_t{kPeriodFrames} * kChannels) {}

// stop_ is set under stopMutex_, so the wait predicate in Run cannot miss it between its check and
// going to sleep.
Mixer::~Mixer() {
    {
        std::lock_guard lock(stopMutex_);
        stop_ = true;
    }
    stopWake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Mixer::Start() {
    // Call this at most once, since assigning to a joinable std::thread terminates the program.
    thread_ = std::thread([this] { Run(); });
}

std::uint32_t Mixer::AttachStream(platform::window::PeerId owner, std::uint32_t pid, int fd) {
    // The descriptor is closed on every path.
    struct stat st {};
    // Sealed against shrinking, or the client could pull the pages away
    // under the mixer.
    const int seals = fcntl(fd, F_GET_SEALS);
    if (fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < kStreamBytes || seals < 0 ||
        (seals & F_SEAL_SHRINK) == 0) {
        close(fd);
        return 0;
    }
    void* map = mmap(nullptr, kStreamBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) {
        return 0;
    }
    auto stream = std::make_unique<Stream>();
    stream->map = map;
    stream->header = static_cast<StreamHeader*>(map);
    stream->samples =
        reinterpret_cast<const std::int16_t*>(static_cast<std::uint8_t*>(map) + kStreamHeaderBytes);
    // A bad header returns 0, and the stream's destructor unmaps the ring.
    if (stream->header->magic != kStreamMagic || stream->header->version != kStreamVersion) {
        return 0;
    }
    stream->owner = owner;
    stream->pid = pid;
    // What was written before the attach is not played late.
    stream->consumed = stream->header->written.load(std::memory_order_acquire);
    stream->header->consumed.store(stream->consumed, std::memory_order_release);
    std::lock_guard lock(mutex_);
    const auto own = std::count_if(streams_.begin(), streams_.end(),
                                   [pid](const auto& s) { return s->pid == pid; });
    // Limits are checked under mutex_ against the live streams. A refused stream is unmapped when
    // it goes out of scope.
    if (streams_.size() >= kMaxStreams || static_cast<std::size_t>(own) >= kMaxStreamsPerProcess) {
        return 0;
    }
    // Ids start at 1 and only increase, so 0 always means refused.
    stream->id = nextId_++;
    streams_.push_back(std::move(stream));
    return streams_.back()->id;
}

void Mixer::DetachStream(platform::window::PeerId owner, std::uint32_t id) {
    std::lock_guard lock(mutex_);
    // The owner must match as well as the id, so a peer cannot detach another peer's stream.
    std::erase_if(streams_, [&](const auto& s) { return s->owner == owner && s->id == id; });
}

void Mixer::DropStreamsOf(platform::window::PeerId owner) {
    std::lock_guard lock(mutex_);
    std::erase_if(streams_, [&](const auto& s) { return s->owner == owner; });
}

std::uint32_t Mixer::streams() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::uint32_t>(streams_.size());
}

void Mixer::Play(std::vector<std::int16_t> frames) {
    std::lock_guard lock(mutex_);
    if (clips_.size() >= kMaxClips) {
        // The oldest clip is dropped to make room, whether or not it has finished.
        clips_.erase(clips_.begin());
    }
    clips_.push_back(Clip{std::make_shared<const std::vector<std::int16_t>>(std::move(frames))});
}

std::size_t Mixer::clips() const {
    std::lock_guard lock(mutex_);
    return clips_.size();
}

void Mixer::SetMasterVolume(std::uint32_t volume) {
    // The value is atomic, so the new gain applies from the next period without taking the lock.
    master_ = volume;
}

void Mixer::MixPeriod(std::int16_t* out, std::uint32_t frames) {
    // The accumulator holds only kPeriodFrames frames, so larger requests are cut to that.
    frames = std::min(frames, kPeriodFrames);
    const std::size_t count = std::size_t{frames} * kChannels;
    std::fill_n(accumulator_.begin(), count, 0.0f);
    std::lock_guard lock(mutex_);
    for (const auto& stream : streams_) {
        StreamHeader& header = *stream->header;
        const std::uint64_t written = header.written.load(std::memory_order_acquire);
        if (written < stream->consumed) {
            stream->consumed = written;  // the client started its count again
        }
        // A client that wrote past the ring lost the oldest frames.
        stream->consumed =
            std::max(stream->consumed, written - std::min<std::uint64_t>(written, kStreamFrames));
        const auto take =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(written - stream->consumed, frames));
        const std::uint32_t volume = header.volume.load(std::memory_order_relaxed);
        const float gain[2] = {ChannelGain(volume, 0), ChannelGain(volume, 1)};
        for (std::uint32_t f = 0; f < take; ++f) {
            // Samples are interleaved, so a frame at ring position p starts at index p*kChannels.
            const std::size_t slot = (stream->consumed + f) % kStreamFrames * kChannels;
            accumulator_[f * 2] += static_cast<float>(stream->samples[slot]) * gain[0];
            accumulator_[f * 2 + 1] += static_cast<float>(stream->samples[slot + 1]) * gain[1];
        }
        stream->consumed += take;
        // The count is written back for the client to read; the mixer itself uses only its own
        // copy.
        header.consumed.store(stream->consumed, std::memory_order_release);
    }
    for (Clip& clip : clips_) {
        const std::size_t left = clip.frames->size() / kChannels - clip.at;
        const std::size_t take = std::min<std::size_t>(left, frames);
        const std::int16_t* from = clip.frames->data() + clip.at * kChannels;
        for (std::size_t i = 0; i < take * kChannels; ++i) {
            // Clips are mixed at full level, with no per-clip gain, and the master gain applies to
            // them.
            accumulator_[i] += static_cast<float>(from[i]);
        }
        clip.at += take;
    }
    // Finished clips are removed here, so the clip count only counts sounds that are still
    // playing.
    std::erase_if(clips_, [](const Clip& c) { return c.at * kChannels >= c.frames->size(); });
    const std::uint32_t master = master_;
    const float masterGain[2] = {ChannelGain(master, 0), ChannelGain(master, 1)};
    for (std::size_t i = 0; i < count; ++i) {
        const float v = std::nearbyint(accumulator_[i] * masterGain[i % 2]);
        // The sum is rounded and then clamped, so a total of 40000 is output as 32767 instead of
        // wrapping.
        out[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
    // Keep runs with mutex_ still held, so Read never sees a period that is only half stored.
    Keep(out, frames);
}

void Mixer::Keep(const std::int16_t* out, std::uint32_t frames) {
    for (std::uint32_t f = 0; f < frames; ++f) {
        const std::size_t slot = (mixed_ + f) % kHistoryFrames * kChannels;
        history_[slot] = out[f * 2];
        history_[slot + 1] = out[f * 2 + 1];
    }
    mixed_ += frames;
}

platform::protocol::AudioBlock Mixer::Read(std::uint64_t after, std::uint32_t maxFrames) const {
    std::lock_guard lock(mutex_);
    platform::protocol::AudioBlock block;
    block.mixed = mixed_;
    // Only the last kHistoryFrames frames survive. With mixed_=200000 and kHistoryFrames=192000,
    // the oldest is 8000, so after=0 reads from 8000.
    const std::uint64_t oldest = mixed_ - std::min<std::uint64_t>(mixed_, kHistoryFrames);
    block.first = std::clamp(after, oldest, mixed_);
    const auto frames = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(mixed_ - block.first, std::min(maxFrames, kHistoryFrames)));
    block.samples.resize(std::size_t{frames} * kChannels * sizeof(std::int16_t));
    auto* to = reinterpret_cast<std::int16_t*>(block.samples.data());
    for (std::uint32_t f = 0; f < frames; ++f) {
        const std::size_t slot = (block.first + f) % kHistoryFrames * kChannels;
        to[f * 2] = history_[slot];
        to[f * 2 + 1] = history_[slot + 1];
    }
    return block;
}

void Mixer::Run() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(1000000ULL * kPeriodFrames / kRate);
    std::vector<std::int16_t> out(std::size_t{kPeriodFrames} * kChannels);
    bool playing = false;
    auto next = Clock::now();
    for (;;) {
        std::uint32_t queued = sink_->Queued();
        // A sink that ran dry after output had started counts as one underrun. The first pass is
        // not counted.
        if (playing && queued == 0) {
            ++underruns_;
        }
        // Whole periods are mixed until at least kLeadFrames are queued, so the output stays that
        // far ahead.
        while (queued < kLeadFrames) {
            MixPeriod(out.data(), kPeriodFrames);
            sink_->Write(out.data(), kPeriodFrames);
            queued += kPeriodFrames;
        }
        playing = true;
        // After a stall, the deadline restarts from now instead of bursting through the missed
        // periods.
        next = std::max(next + period, Clock::now());
        std::unique_lock lock(stopMutex_);
        if (stopWake_.wait_until(lock, next, [this] { return stop_; })) {
            return;
        }
    }
}

}  // namespace windowserver
