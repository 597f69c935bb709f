// A subject and its reference timed side by side, interleaved in one run,
// so that the machine's load affects both alike; reported as their ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {

// The subject and the reference are taken by reference: a reference that
// owns its buffers (a frame to copy) must not be copied before each round.
class Ratio {
public:
    template <typename Subject, typename Reference>
    void Measure(Subject&& subject, Reference&& reference) {
        const auto t0 = Clock::now();
        subject();
        const auto t1 = Clock::now();
        reference();
        const auto t2 = Clock::now();
        subject_ += std::chrono::duration<double>(t1 - t0).count();
        reference_ += std::chrono::duration<double>(t2 - t1).count();
        ++rounds_;
    }
    // Each timed on its own, for subjects that must start from rest: the
    // caller arranges the same wait before the reference as before the
    // subject. A round counts with its subject.
    template <typename Subject>
    void MeasureSubject(Subject&& subject) {
        const auto t0 = Clock::now();
        subject();
        subject_ += std::chrono::duration<double>(Clock::now() - t0).count();
        ++rounds_;
    }
    template <typename Reference>
    void MeasureReference(Reference&& reference) {
        const auto t0 = Clock::now();
        reference();
        reference_ += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    void Report(benchmark::State& state) const {
        state.counters["ratio"] = subject_ / reference_;
        state.counters["subject_us"] = 1e6 * subject_ / rounds_;
        state.counters["reference_us"] = 1e6 * reference_ / rounds_;
    }

private:
    using Clock = std::chrono::steady_clock;
    double subject_ = 0;
    double reference_ = 0;
    long rounds_ = 0;
};

}  // namespace bench
