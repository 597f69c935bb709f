// The unit's clock: one monotonic millisecond count shared by all processes
// of an emulated unit, optionally running faster than real time.
//
// UNIT_TIME_SCALE (a positive number, default 1) makes ticks advance that many
// times faster and shortens sleeps and time-outs accordingly, identically in
// every process, so end-to-end tests can run a 20-second time-out in 2 seconds
// without changing any behaviour. Unit tests install a VirtualClock instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/types.h"

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Unit milliseconds since an epoch common to every process of the unit.
    virtual std::uint64_t NowMs() = 0;
    // Blocks the calling thread for the given unit milliseconds.
    virtual void SleepMs(std::uint32_t ms) = 0;
    // How long a blocking wait of `ms` unit milliseconds lasts in real time.
    virtual std::chrono::nanoseconds RealDuration(std::uint32_t ms) = 0;
};

// Real time from CLOCK_MONOTONIC (on Windows the performance counter),
// multiplied by a scale factor. The epoch is the machine's monotonic epoch,
// so every process computes the same ticks.
class ScaledClock final : public Clock {
public:
    explicit ScaledClock(double scale);
    std::uint64_t NowMs() override;
    void SleepMs(std::uint32_t ms) override;
    std::chrono::nanoseconds RealDuration(std::uint32_t ms) override;
    double scale() const { return scale_; }

private:
    double scale_;
};

// Time that moves only when a test moves it. Sleeping on it advances it, so
// code with fixed pauses runs instantly and deterministically; an observer
// can react to every advance (for example to let a simulated peer act).
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::uint64_t startMs = 0) : now_(startMs) {}
    std::uint64_t NowMs() override;
    void SleepMs(std::uint32_t ms) override;
    std::chrono::nanoseconds RealDuration(std::uint32_t ms) override;

    void Advance(std::uint64_t ms);
    void Set(std::uint64_t ms);
    // Called after every change of the time with the new time.
    void SetObserver(std::function<void(std::uint64_t)> observer);

private:
    std::mutex mutex_;
    std::uint64_t now_;
    std::function<void(std::uint64_t)> observer_;
};

// The clock of this process: a ScaledClock from UNIT_TIME_SCALE unless a test
// installed another. Installing nullptr restores the real one.
Clock& CurrentClock();
void InstallClock(Clock* clock);

// The scale read from UNIT_TIME_SCALE (1 when unset or not a positive number).
double UnitTimeScale();

}  // namespace platform

// Milliseconds of the unit's clock, 32 bits wide: wraps after 49.7 days, so
// compare tick counts by subtraction.
DWORD GetTickCount();
void Sleep(DWORD ms);
