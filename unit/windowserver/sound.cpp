#include "unit/windowserver/sound.h"

#include <SDL.h>

#include <memory>

#include "platform/kernel/clock.h"
#include "platform/storage/device_path.h"
#include "platform/window/audio_stream.h"
#include "platform/window/winuser.h"
#include "unit/windowserver/mixer.h"

namespace windowserver {

namespace {

using platform::audio::kChannels;
using platform::audio::kRate;
// A sound file larger than this is not loaded: clicks are short.
constexpr std::uintmax_t kMaxSoundFileBytes = 16 * 1024 * 1024;

struct WavBuffer {
    ~WavBuffer() { SDL_FreeWAV(bytes); }
    Uint8* bytes = nullptr;
    Uint32 length = 0;
};

struct AudioStreamDeleter {
    void operator()(SDL_AudioStream* stream) const { SDL_FreeAudioStream(stream); }
};
using SdlAudioStream = std::unique_ptr<SDL_AudioStream, AudioStreamDeleter>;

}  // namespace

std::optional<std::vector<std::int16_t>> LoadWavFrames(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) > kMaxSoundFileBytes || error) {
        return std::nullopt;
    }
    SDL_AudioSpec spec{};
    WavBuffer wav;
    if (SDL_LoadWAV(path.c_str(), &spec, &wav.bytes, &wav.length) == nullptr) {
        return std::nullopt;
    }
    SdlAudioStream convert(SDL_NewAudioStream(spec.format, spec.channels, spec.freq, AUDIO_S16SYS,
                                              static_cast<Uint8>(kChannels),
                                              static_cast<int>(kRate)));
    if (!convert ||
        SDL_AudioStreamPut(convert.get(), wav.bytes, static_cast<int>(wav.length)) != 0 ||
        SDL_AudioStreamFlush(convert.get()) != 0) {
        return std::nullopt;
    }
    std::vector<std::int16_t> frames(
        static_cast<std::size_t>(SDL_AudioStreamAvailable(convert.get())) / sizeof(std::int16_t));
    const int got = SDL_AudioStreamGet(convert.get(), frames.data(),
                                       static_cast<int>(frames.size() * sizeof(std::int16_t)));
    if (got < 0) {
        return std::nullopt;
    }
    frames.resize(static_cast<std::size_t>(got) / sizeof(std::int16_t) / kChannels * kChannels);
    return frames;
}

DWORD SoundPlayer::Play(const std::u16string& devicePath, DWORD flags) {
    std::filesystem::path host;
    if (const DWORD error = platform::MapDevicePath(devicePath, host); error != ERROR_SUCCESS) {
        return error;
    }
    auto frames = LoadWavFrames(host);
    if (!frames) {
        return ERROR_FILE_NOT_FOUND;
    }
    const std::uint64_t now = platform::CurrentClock().NowMs();
    if ((flags & SND_NOSTOP) != 0 && now < busyUntil_) {
        return ERROR_GEN_FAILURE;
    }
    busyUntil_ = now + frames->size() / kChannels * 1000 / kRate;
    mixer_.Play(std::move(*frames));
    ++played_;
    last_ = devicePath;
    return ERROR_SUCCESS;
}

}  // namespace windowserver
