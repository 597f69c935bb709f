/*
 * Plays 48 kHz stereo 16-bit PCM on a thread of its own, asking the Pull callback for 10 ms at a
 * time. Four device buffers rotate: each one the device hands back is refilled by pull and queued
 * again, and the device signals the done event as buffers complete. If no device opens, Pace calls
 * pull on the same 10 ms schedule and discards the samples. The destructor sets stop, wakes the
 * thread through the same event and joins it before closing the event.
 */
#include "platform/window/win32/native_wave_player.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace platform::native {

namespace {

constexpr DWORD kRate = 48000;
constexpr WORD kChannels = 2;
// 48000 / 100 = 480 frames, which is 960 samples or 1920 bytes per buffer.
constexpr std::uint32_t kPeriodFrames = kRate / 100;  // 10 ms
// Buffers kept queued at the device: 40 ms ahead.
constexpr std::size_t kBuffers = 4;

}  // namespace

struct WavePlayer::Thread {
    Pull pull;
    std::atomic<bool> stop{false};
    // Auto-reset; both the device (CALLBACK_EVENT) and the destructor set it to wake the loop.
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::thread thread;

    void Run() {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = kChannels;
        format.nSamplesPerSec = kRate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = kChannels * 2;
        format.nAvgBytesPerSec = kRate * format.nBlockAlign;
        HWAVEOUT device = nullptr;
        if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(done), 0,
                        CALLBACK_EVENT) != MMSYSERR_NOERROR) {
            Pace();
            return;
        }
        std::array<std::vector<std::int16_t>, kBuffers> samples;
        std::array<WAVEHDR, kBuffers> headers{};
        for (std::size_t i = 0; i < kBuffers; ++i) {
            samples[i].resize(std::size_t{kPeriodFrames} * kChannels);
            headers[i].lpData = reinterpret_cast<LPSTR>(samples[i].data());
            headers[i].dwBufferLength = kPeriodFrames * format.nBlockAlign;
            waveOutPrepareHeader(device, &headers[i], sizeof(WAVEHDR));
            // Marked done so the first pass of the loop fills and queues all four buffers.
            headers[i].dwFlags |= WHDR_DONE;
        }
        while (!stop.load()) {
            for (std::size_t i = 0; i < kBuffers; ++i) {
                if (headers[i].dwFlags & WHDR_DONE) {
                    // Pull must fill kPeriodFrames interleaved stereo frames, that is, 960
                    // samples.
                    pull(samples[i].data(), kPeriodFrames);
                    headers[i].dwFlags &= ~WHDR_DONE;
                    waveOutWrite(device, &headers[i], sizeof(WAVEHDR));
                }
            }
            // The 20 ms timeout lets stop be seen even if the device stops signalling.
            WaitForSingleObject(done, 20);
        }
        // Returns the queued buffers first, since a buffer still at the device cannot be
        // unprepared.
        waveOutReset(device);
        for (auto& header : headers) {
            waveOutUnprepareHeader(device, &header, sizeof(WAVEHDR));
        }
        waveOutClose(device);
    }

    // No device: the frames are taken at the device's pace all the same.
    void Pace() {
        std::vector<std::int16_t> discard(std::size_t{kPeriodFrames} * kChannels);
        ULONGLONG next = GetTickCount64();
        while (!stop.load()) {
            pull(discard.data(), kPeriodFrames);
            // Deadlines advance 10 ms per period regardless of when pull returns.
            next += 10;
            const ULONGLONG now = GetTickCount64();
            if (next > now) {
                Sleep(static_cast<DWORD>(next - now));
            } else if (now - next > 200) {
                next = now;  // asleep for long: do not catch up in a burst
            }
        }
    }
};

WavePlayer::WavePlayer(Pull pull) : thread_(std::make_unique<Thread>()) {
    thread_->pull = std::move(pull);
    // Thread is fully built before the thread starts, and Run reaches it through thread_.
    thread_->thread = std::thread([this] { thread_->Run(); });
}

WavePlayer::~WavePlayer() {
    thread_->stop.store(true);
    SetEvent(thread_->done);
    // Joined before CloseHandle because Run waits on done until it returns.
    thread_->thread.join();
    CloseHandle(thread_->done);
}

}  // namespace platform::native
