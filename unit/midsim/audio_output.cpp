/*
 * Runs AudioOutput's playback thread: Update hands over a new AudioState under mutex_, and Run
 * copies it on waking, every 10 ms while playing or only on a change while silent. A change of
 * playing or service goes through Switch, which mutes, picks the media file or the generated tone
 * and notes where in the stream that source began; Fill then tops the stream up to kLeadFrames
 * ahead. playing_, tone_ and sourceStart_ belong to the thread alone, while media_ is shared with
 * media() under mutex_.
 */
#include "unit/midsim/audio_output.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/kernel/debug_log.h"
#include "platform/kernel/text.h"

namespace midsim {

namespace {

using platform::audio::kChannels;
// The mixer takes 10 ms at a time; waking as often keeps the lead.
constexpr auto kFillPeriod = std::chrono::milliseconds(10);

}  // namespace

AudioOutput::~AudioOutput() {
    {
        // stop_ is set under the lock before notifying, so the thread's wait predicate cannot miss
        // it; the join lets the thread finish before the stream it writes is destroyed.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool AudioOutput::Start() {
    // Muted before attaching, so nothing is heard until the thread sets a level.
    stream_.SetVolume(0);
    if (!stream_.Attach()) {
        return false;
    }
    // The thread starts only after a successful attach; otherwise none exists and the destructor
    // skips the join.
    thread_ = std::thread([this] { Run(); });
    return true;
}

void AudioOutput::Update(const AudioState& state) {
    {
        std::lock_guard lock(mutex_);
        // Only the latest state is kept: states replaced between two wake-ups never reach the
        // thread.
        state_ = state;
    }
    wake_.notify_all();
}

std::shared_ptr<ProgrammeMedia> AudioOutput::media() const {
    std::lock_guard lock(mutex_);
    return media_;
}

void AudioOutput::Switch(const AudioState& state) {
    stream_.SetVolume(0);
    tone_.reset();
    std::shared_ptr<ProgrammeMedia> media;
    if (state.playing && !state.service->media.empty()) {
        std::string error;
        media = OpenProgrammeMedia(state.service->media, error);
        if (!media) {
            NKDbgPrintfW(
                u"[MIDSIM] media %s of %s cannot be played (%s): the generated "
                u"programme plays instead\r\n",
                platform::FromUtf8(state.service->media.string()), state.service->name,
                platform::FromUtf8(error));
        }
    }
    // While playing, tone_ is engaged exactly when no media opened, which Fill relies on to pick
    // its source.
    if (state.playing && !media) {
        tone_.emplace(state.service->serviceId);
    }
    {
        std::lock_guard lock(mutex_);
        media_ = media;
    }
    // Frames written so far mark the new source's start; Fill subtracts it from the frames
    // consumed to tell the media how much of it was played.
    sourceStart_ = stream_.written();
    playing_ = state;
}

void AudioOutput::Fill() {
    const std::uint32_t queued = stream_.Queued();
    if (queued >= kLeadFrames) {
        return;
    }
    // Example: with 3000 of 7200 frames queued, up to 4200 are added, fewer if the stream has less
    // space.
    const std::uint32_t frames = std::min(kLeadFrames - queued, stream_.Space());
    std::vector<std::int16_t> samples(std::size_t{frames} * kChannels);
    const std::shared_ptr<ProgrammeMedia> media = this->media();
    if (media) {
        const std::uint64_t consumed = stream_.consumed();
        // Before the source's first frame is consumed the difference is held at 0 instead of
        // wrapping.
        media->SetPlayed(consumed > sourceStart_ ? consumed - sourceStart_ : 0);
        media->ReadAudio(samples.data(), frames);
    } else {
        tone_->Read(samples.data(), frames);
    }
    stream_.Write(samples.data(), frames);
}

void AudioOutput::Run() {
    for (;;) {
        AudioState state;
        {
            std::unique_lock lock(mutex_);
            if (playing_.playing) {
                // While playing, Update's notify does not end the wait early; only stop does, so a
                // change is picked up within 10 ms.
                wake_.wait_for(lock, kFillPeriod, [&] { return stop_; });
            } else {
                // Asleep while nothing sounds.
                wake_.wait(lock, [&] { return stop_ || state_.playing; });
            }
            if (stop_) {
                return;
            }
            state = state_;
        }
        // Only a change of playing or of service switches the source; a new level alone is applied
        // below without a restart.
        if (state.playing != playing_.playing || state.service != playing_.service) {
            Switch(state);
        }
        playing_.level = state.level;
        if (!state.playing) {
            continue;
        }
        Fill();
        // The level goes into both 16-bit halves: level 5 becomes 0x00050005.
        stream_.SetVolume(std::uint32_t{state.level} | (std::uint32_t{state.level} << 16));
    }
}

}  // namespace midsim
