/*
 * Reads a WAV file through a single descriptor that follows no link and never waits, lets SDL
 * parse it, checks rate, channels and length against SoundLimits, and converts it with an SDL
 * audio stream to 16-bit samples in the device's channels and rate. SoundPlayer::Play does the
 * reading and the SND_NOSTOP check on the caller's thread and queues the parsed sound. A worker
 * thread started in the constructor takes one sound at a time, converts it outside the lock and
 * hands the frames to the mixer. `mutex_` guards the queue, `converting_` and `stop_`; Drain waits
 * on `drained_` for both to settle.
 */
#include "unit/windowserver/sound.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Owns the buffer SDL_LoadWAV_RW fills, so it is released through SDL_FreeWAV on every return from
// ReadWavSound, the limit checks included.
struct WavBuffer {
    ~WavBuffer() { SDL_FreeWAV(bytes); }
    Uint8* bytes = nullptr;
    Uint32 length = 0;
};

struct AudioStreamDeleter {
    void operator()(SDL_AudioStream* stream) const { SDL_FreeAudioStream(stream); }
};
using SdlAudioStream = std::unique_ptr<SDL_AudioStream, AudioStreamDeleter>;

// Closes the descriptor on every return from ReadRegularFile; a negative value from a failed open
// is not closed. Copying is deleted so one descriptor is closed once.
struct FileDescriptor {
    explicit FileDescriptor(int value) : fd(value) {}
    ~FileDescriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int fd;
};

// The whole file, read through one descriptor: what was checked is what is
// read. Nothing for anything but a regular file within the size limit.
std::optional<std::vector<std::uint8_t>> ReadRegularFile(const std::filesystem::path& path) {
    // O_NOFOLLOW refuses a link as the last component and O_NONBLOCK keeps the open of a FIFO from
    // blocking; fstat then runs on this same descriptor, so the type and size checked belong to
    // the file that is read.
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uintmax_t>(st.st_size) > SoundLimits::kMaxFileBytes) {
        return std::nullopt;
    }
    // read may return fewer bytes than asked, so it loops; EINTR is retried, while an error or an
    // early end of file (0) gives nothing.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

}  // namespace

std::optional<WavSound> ReadWavSound(const std::filesystem::path& path) {
    const auto file = ReadRegularFile(path);
    if (!file) {
        return std::nullopt;
    }
    SDL_AudioSpec spec{};
    WavBuffer wav;
    // The file is at most kMaxFileBytes, so its size fits the int; the 1 makes SDL close the
    // memory stream itself.
    if (SDL_LoadWAV_RW(SDL_RWFromConstMem(file->data(), static_cast<int>(file->size())), 1, &spec,
                       &wav.bytes, &wav.length) == nullptr) {
        return std::nullopt;
    }
    // Bytes per frame: 16-bit stereo gives 16 / 8 * 2 = 4. A zero here would make the division
    // below fail, so it is rejected.
    const int frameBytes = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
    if (spec.freq < SoundLimits::kMinRate || spec.freq > SoundLimits::kMaxRate ||
        spec.channels < 1 || spec.channels > SoundLimits::kMaxChannels || frameBytes <= 0) {
        return std::nullopt;
    }
    // Example: 1,764,000 bytes of 16-bit stereo at 44100 Hz is 441,000 frames, so 441,000 * 1000 /
    // 44100 = 10,000 ms. A partial trailing frame is dropped by the division.
    const std::uint64_t frames = wav.length / static_cast<Uint32>(frameBytes);
    const std::uint64_t ms = frames * 1000 / static_cast<std::uint64_t>(spec.freq);
    if (ms > SoundLimits::kMaxMs) {
        return std::nullopt;
    }
    WavSound sound;
    sound.format = spec.format;
    sound.channels = spec.channels;
    sound.rate = spec.freq;
    sound.samples.assign(wav.bytes, wav.bytes + wav.length);
    sound.ms = static_cast<std::uint32_t>(ms);
    return sound;
}

std::optional<std::vector<std::int16_t>> ConvertWavSound(const WavSound& sound) {
    SdlAudioStream convert(SDL_NewAudioStream(
        static_cast<SDL_AudioFormat>(sound.format), static_cast<Uint8>(sound.channels), sound.rate,
        AUDIO_S16SYS, static_cast<Uint8>(kChannels), static_cast<int>(kRate)));
    // The flush releases the samples the stream still holds back, so the whole sound is available
    // to the Get below.
    if (!convert ||
        SDL_AudioStreamPut(convert.get(), sound.samples.data(),
                           static_cast<int>(sound.samples.size())) != 0 ||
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
    // Trims to whole frames: if kChannels is 2, 7 samples become 6.
    frames.resize(static_cast<std::size_t>(got) / sizeof(std::int16_t) / kChannels * kChannels);
    return frames;
}

std::optional<std::vector<std::int16_t>> LoadWavFrames(const std::filesystem::path& path) {
    const auto sound = ReadWavSound(path);
    return sound ? ConvertWavSound(*sound) : std::nullopt;
}

// `thread_` is the last member, so the mutex, condition variables and queue exist before Run
// starts on the new thread.
SoundPlayer::SoundPlayer(Mixer& mixer) : mixer_(mixer), thread_([this] { Run(); }) {}

SoundPlayer::~SoundPlayer() {
    {
        // `stop_` is set under the lock, so Run's wait cannot miss it; join then waits for any
        // conversion in progress to finish.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

DWORD SoundPlayer::Play(const std::u16string& devicePath, DWORD flags) {
    std::filesystem::path host;
    if (const DWORD error = platform::MapDevicePath(devicePath, host); error != ERROR_SUCCESS) {
        return error;
    }
    // Any read or limit failure is reported as ERROR_FILE_NOT_FOUND; a path-mapping error is
    // returned as it is.
    auto sound = ReadWavSound(host);
    if (!sound) {
        return ERROR_FILE_NOT_FOUND;
    }
    const std::uint64_t now = platform::CurrentClock().NowMs();
    // `busyUntil_` is an estimate made when the sound is queued, not when the mixer starts it.
    // Example: a 1500 ms sound queued at 10000 sets it to 11500, so SND_NOSTOP at 11000 fails.
    if ((flags & SND_NOSTOP) != 0 && now < busyUntil_) {
        return ERROR_GEN_FAILURE;
    }
    busyUntil_ = now + sound->ms;
    {
        std::lock_guard lock(mutex_);
        // The sound being converted has already left the queue, so dropping the oldest waiting
        // sound never stops it from reaching the mixer.
        if (waiting_.size() >= kMaxWaiting) {
            waiting_.pop_front();
        }
        waiting_.push_back(std::move(*sound));
    }
    wake_.notify_one();
    ++played_;
    last_ = devicePath;
    return ERROR_SUCCESS;
}

void SoundPlayer::Drain() {
    std::unique_lock lock(mutex_);
    // Both conditions are needed: Run pops a sound before converting it, so an empty queue alone
    // would return while the last sound is still being converted.
    drained_.wait(lock, [this] { return waiting_.empty() && !converting_; });
}

void SoundPlayer::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // `stop_` is checked before the queue, so sounds still waiting at destruction are
        // discarded. A failed conversion is skipped without a report.
        wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
        if (stop_) {
            return;
        }
        WavSound sound = std::move(waiting_.front());
        waiting_.pop_front();
        converting_ = true;
        lock.unlock();
        if (auto frames = ConvertWavSound(sound)) {
            mixer_.Play(std::move(*frames));
        }
        lock.lock();
        converting_ = false;
        drained_.notify_all();
    }
}

}  // namespace windowserver
