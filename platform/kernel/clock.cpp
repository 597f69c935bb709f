/*
 * Supplies the unit's millisecond ticks. ScaledClock multiplies steady_clock time by a factor, and
 * VirtualClock keeps a counter that only Advance, Set or SleepMs move. CurrentClock hands out an
 * installed clock, or else one process-wide ScaledClock built from UNIT_TIME_SCALE, and
 * GetTickCount and Sleep go through it.
 */
#include "platform/kernel/clock.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

// The machine's monotonic time (CLOCK_MONOTONIC on Linux, the performance
// counter on Windows), counted from its start: every process of the unit
// reads the same time.
std::uint64_t MonotonicNs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

std::atomic<Clock*> installed{nullptr};

}  // namespace

double UnitTimeScale() {
    const char* text = std::getenv("UNIT_TIME_SCALE");
    if (text == nullptr || *text == '\0') {
        return 1.0;
    }
    char* end = nullptr;
    errno = 0;
    const double scale = std::strtod(text, &end);
    // Trailing text, infinities, NaN, zero and negatives are all rejected: "2.5" gives 2.5, while
    // "10x", "0" or "-1" give 1.
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(scale) || scale <= 0.0) {
        return 1.0;
    }
    return scale;
}

ScaledClock::ScaledClock(double scale) : scale_(scale > 0.0 ? scale : 1.0) {}

std::uint64_t ScaledClock::NowMs() {
    // Example: 3 s of monotonic time at scale 10 reads as 30000 ms.
    return static_cast<std::uint64_t>(static_cast<double>(MonotonicNs()) * scale_ / 1e6);
}

void ScaledClock::SleepMs(std::uint32_t ms) { std::this_thread::sleep_for(RealDuration(ms)); }

std::chrono::nanoseconds ScaledClock::RealDuration(std::uint32_t ms) {
    // Rounded up so that a short wait never becomes zero: 1 ms at scale 3 is 333334 ns, and 20000
    // ms at scale 10 is 2 s.
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(ms * 1e6 / scale_)));
}

std::uint64_t VirtualClock::NowMs() {
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualClock::SleepMs(std::uint32_t ms) { Advance(ms); }

std::chrono::nanoseconds VirtualClock::RealDuration(std::uint32_t ms) {
    // Blocking waits on other processes' objects still take real time.
    return std::chrono::milliseconds(ms);
}

void VirtualClock::Advance(std::uint64_t ms) {
    std::uint64_t now;
    std::function<void(std::uint64_t)> observer;
    {
        std::lock_guard lock(mutex_);
        now_ += ms;
        now = now_;
        // The observer is copied and called only after the lock is released, so it may read or
        // move this clock itself without deadlocking.
        observer = observer_;
    }
    if (observer) {
        observer(now);
    }
}

void VirtualClock::Set(std::uint64_t ms) {
    std::uint64_t now;
    std::function<void(std::uint64_t)> observer;
    {
        std::lock_guard lock(mutex_);
        // Unlike Advance, this may move time backwards.
        now_ = ms;
        now = now_;
        observer = observer_;
    }
    if (observer) {
        observer(now);
    }
}

void VirtualClock::SetObserver(std::function<void(std::uint64_t)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

Clock& CurrentClock() {
    if (Clock* clock = installed.load(std::memory_order_acquire)) {
        return *clock;
    }
    // It is built on first use, and only if no clock was installed; the installed pointer is not
    // owned and must outlive its use.
    static ScaledClock real(UnitTimeScale());
    return real;
}

void InstallClock(Clock* clock) { installed.store(clock, std::memory_order_release); }

}  // namespace platform

// Only the low 32 bits of the 64-bit count are kept.
DWORD GetTickCount() { return static_cast<DWORD>(platform::CurrentClock().NowMs()); }

void Sleep(DWORD ms) { platform::CurrentClock().SleepMs(ms); }
