/*
 * Implements two AudioSink variants behind factory functions. The clock sink discards frames but
 * paces itself by a steady clock, as if a device played them at kRate. The SDL sink queues frames
 * to the default SDL2 device. Callers use Queued to see how far ahead they are and Write to add
 * frames.
 */
#include "unit/windowserver/audio_sink.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/window/audio_stream.h"

namespace windowserver {

namespace {

using platform::audio::kChannels;
using platform::audio::kRate;
// Bytes in one interleaved frame: one 16-bit sample per channel.
constexpr std::uint32_t kFrameBytes = kChannels * sizeof(std::int16_t);

class ClockSink final : public AudioSink {
public:
    const char* name() const override { return "none"; }

    std::uint32_t Queued() override {
        // Played frames grow with elapsed time; the queue is written minus played.
        const std::int64_t played = Played();
        if (played >= written_) {
            // Ran dry (or never started): from now on the device plays what comes next.
            written_ = played;
            return 0;
        }
        return static_cast<std::uint32_t>(written_ - played);
    }

    void Write(const std::int16_t*, std::uint32_t frames) override {
        // Catching up first makes frames written after a dry spell count from now, not from a
        // backlog that was never played.
        Queued();
        written_ += frames;
    }

private:
    std::int64_t Played() const {
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        // Elapsed microseconds times kRate, divided by a million: half a second at 48000 gives
        // 24000 frames.
        return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * kRate /
               1000000;
    }

    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::int64_t written_ = 0;
};

// The SDL audio subsystem and one device opened on it, closed in reverse.
class SdlSink final : public AudioSink {
public:
    ~SdlSink() override {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
        }
        if (subsystem_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    bool Open() {
        // Open starts the subsystem, then the device. The destructor undoes only what succeeded,
        // in reverse order, so a failed Open is still cleaned up when the sink is destroyed.
        subsystem_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!subsystem_) {
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(kRate);
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(kChannels);
        want.samples = 1024;
        // No changes allowed: SDL converts to whatever the hardware takes.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (device_ == 0) {
            return false;
        }
        // Devices open paused; unpausing starts playback. With no callback in want, the device
        // plays whatever SDL_QueueAudio supplies.
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    const char* name() const override { return "sdl"; }

    // SDL reports bytes; dividing by kFrameBytes gives frames.
    std::uint32_t Queued() override { return SDL_GetQueuedAudioSize(device_) / kFrameBytes; }

    void Write(const std::int16_t* samples, std::uint32_t frames) override {
        SDL_QueueAudio(device_, samples, frames * kFrameBytes);
    }

private:
    bool subsystem_ = false;
    SDL_AudioDeviceID device_ = 0;
};

}  // namespace

std::unique_ptr<AudioSink> OpenClockSink() {
    return std::make_unique<ClockSink>();
}

std::unique_ptr<AudioSink> OpenSdlSink() {
    auto sink = std::make_unique<SdlSink>();
    // On failure the partly opened sink is destroyed here, and the caller gets null.
    if (!sink->Open()) {
        std::fprintf(stderr, "windowserver: no audio device (%s)\n", SDL_GetError());
        return nullptr;
    }
    return sink;
}

}  // namespace windowserver
