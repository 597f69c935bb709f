// The self-checking programs of the Windows back end: no test framework
// builds for Windows here, so each program checks with these and ends with
// Finish(), whose exit code is non-zero when any check failed. Every
// failure is printed with its place.
#pragma once

#include <cstdio>
#include <string>

namespace wintest {

inline int& Failures() {
    static int failures = 0;
    return failures;
}

inline bool Check(bool ok, const char* what, const char* file, int line) {
    if (!ok) {
        ++Failures();
        std::fprintf(stderr, "%s:%d: FAILED: %s\n", file, line, what);
    }
    return ok;
}

template <typename A, typename B>
bool CheckEqual(const A& actual, const B& expected, const char* what, const char* file, int line) {
    if (static_cast<long long>(actual) == static_cast<long long>(expected)) {
        return true;
    }
    ++Failures();
    std::fprintf(stderr, "%s:%d: FAILED: %s (got %lld, expected %lld)\n", file, line, what,
                 static_cast<long long>(actual), static_cast<long long>(expected));
    return false;
}

inline int Finish(const char* program) {
    std::fprintf(stderr, "%s: %s (%d failed)\n", program, Failures() == 0 ? "passed" : "FAILED",
                 Failures());
    return Failures() == 0 ? 0 : 1;
}

}  // namespace wintest

#define CHECK(condition) ::wintest::Check((condition), #condition, __FILE__, __LINE__)
// For numbers and codes, printed both ways when they differ.
#define CHECK_EQ(actual, expected) \
    ::wintest::CheckEqual((actual), (expected), #actual " == " #expected, __FILE__, __LINE__)
