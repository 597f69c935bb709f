/*
 * Tests the clock layer that GetTickCount and Sleep read through. An installed VirtualClock moves
 * only when slept on or advanced. Tick counts wrap as 32-bit values. UNIT_TIME_SCALE is parsed
 * into a speed factor. A ScaledClock reports unit time faster than real time. TearDown uninstalls
 * the clock and clears the variable, so no test inherits another's time source or scale.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/kernel/clock.h"

namespace {

class ClockTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::InstallClock(nullptr);
        unsetenv("UNIT_TIME_SCALE");
    }
};

TEST_F(ClockTest, VirtualTimeMovesOnlyWhenMoved) {
    platform::VirtualClock clock(1000);
    platform::InstallClock(&clock);
    EXPECT_EQ(GetTickCount(), 1000u);
    // A second read gives the same value, because reading never moves virtual time.
    EXPECT_EQ(GetTickCount(), 1000u);
    // Sleep on the installed virtual clock moves it by exactly the request: 1000 + 1800 = 2800.
    Sleep(1800);
    EXPECT_EQ(GetTickCount(), 2800u);
    std::uint64_t seen = 0;
    clock.SetObserver([&](std::uint64_t now) { seen = now; });
    // The observer gets the new time after each advance: 2800 + 200 = 3000.
    clock.Advance(200);
    EXPECT_EQ(seen, 3000u);
}

TEST_F(ClockTest, TickCountWrapsAt32Bits) {
    // The clock starts 10 ms below 2^32, so 30 ms of sleep lands at 20 in the 32-bit count.
    platform::VirtualClock clock((1ULL << 32) - 10);
    platform::InstallClock(&clock);
    const DWORD before = GetTickCount();
    Sleep(30);
    const DWORD after = GetTickCount();
    EXPECT_EQ(after, 20u);
    EXPECT_EQ(after - before, 30u);  // subtraction survives the wrap
}

TEST_F(ClockTest, ScaleFromEnvironment) {
    struct Case {
        const char* text;
        double want;
    };
    // Only a positive number that parses whole is taken as the scale. Unset, zero, negative,
    // non-numeric and trailing-garbage text all fall back to 1.0.
    for (const Case& c : {Case{nullptr, 1.0}, Case{"10", 10.0}, Case{"2.5", 2.5}, Case{"0", 1.0},
                          Case{"-3", 1.0}, Case{"fast", 1.0}, Case{"4x", 1.0}}) {
        if (c.text == nullptr) {
            unsetenv("UNIT_TIME_SCALE");
        } else {
            setenv("UNIT_TIME_SCALE", c.text, 1);
        }
        EXPECT_DOUBLE_EQ(platform::UnitTimeScale(), c.want) << (c.text ? c.text : "unset");
    }
}

TEST_F(ClockTest, ScaledClockRunsFasterAndShortensWaits) {
    platform::ScaledClock fast(10.0);
    // At scale 10, 20000 ms of unit time takes 2000 ms of real time.
    EXPECT_EQ(fast.RealDuration(20000), std::chrono::milliseconds(2000));
    const std::uint64_t before = fast.NowMs();
    fast.SleepMs(200);  // 20 ms of real time
    EXPECT_GE(fast.NowMs() - before, 200u);
}

}  // namespace
