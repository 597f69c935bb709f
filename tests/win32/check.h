// The checks of the Win32 back-end test programs: each failure is printed
// and counted; the program's exit code is the count's verdict.
#pragma once

#include <cstdio>

namespace wintest {

inline int& Failures() {
    static int failures = 0;
    return failures;
}

inline void Fail(const char* file, int line, const char* what, long long a, long long b) {
    std::fprintf(stderr, "%s:%d: FAILED: %s (%lld, %lld)\n", file, line, what, a, b);
    ++Failures();
}

inline int Verdict(const char* program) {
    std::fprintf(stderr, "%s: %s (%d failed)\n", program, Failures() == 0 ? "passed" : "FAILED",
                 Failures());
    return Failures() == 0 ? 0 : 1;
}

}  // namespace wintest

#define CHECK(condition)                                           \
    do {                                                           \
        if (!(condition)) {                                        \
            ::wintest::Fail(__FILE__, __LINE__, #condition, 0, 0); \
        }                                                          \
    } while (0)

#define CHECK_EQ(actual, expected)                                        \
    do {                                                                  \
        const auto actualValue = (actual);                                \
        const auto expectedValue = (expected);                            \
        if (!(actualValue == expectedValue)) {                            \
            ::wintest::Fail(__FILE__, __LINE__, #actual " == " #expected, \
                            static_cast<long long>(actualValue),          \
                            static_cast<long long>(expectedValue));       \
        }                                                                 \
    } while (0)
