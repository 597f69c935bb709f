// A stream's sound on Win32, in neutral types: a thread that takes 10 ms of
// 48 kHz stereo frames at a time from `pull` and plays them through the
// system's wave output, or, where the system has no sound device, takes
// them at the same pace and lets them go, so the producer never stalls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::native {

class WavePlayer {
public:
    // Fills `frames` interleaved stereo frames (silence where it has none).
    using Pull = std::function<void(std::int16_t* samples, std::uint32_t frames)>;
    explicit WavePlayer(Pull pull);
    ~WavePlayer();
    WavePlayer(const WavePlayer&) = delete;
    WavePlayer& operator=(const WavePlayer&) = delete;

private:
    struct Thread;
    std::unique_ptr<Thread> thread_;
};

}  // namespace platform::native
