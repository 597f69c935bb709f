// What the Win32 back-end tests ask of the system directly, beside our
// window layer: other processes, real input, the pixels on the screen, and
// the system's own WM_COPYDATA records. Standard types only (the bridge
// rule): windows are handle values.
#pragma once

#include <cstdint>
#include <string>

namespace wintest::native {

// This program again with `arguments`; 0 on failure.
std::uintptr_t StartSelf(const std::u16string& arguments);
// Waits up to `ms` real milliseconds for the process to end.
bool WaitForExit(std::uintptr_t process, std::uint32_t ms);
void EndProcess(std::uintptr_t process);

// The colour (0x00BBGGRR) the screen shows at a window's client point.
std::uint32_t ScreenPixel(std::uintptr_t hwnd, int x, int y);

// A key pressed or released as the keyboard would (SendInput).
bool SendKey(std::uint32_t virtualKey, bool down);

// Sends WM_COPYDATA with the system's record (a 64-bit dwData) and returns
// the answer.
std::intptr_t SendSystemCopyData(std::uintptr_t to, std::uintptr_t from, std::uint64_t data,
                                 const std::string& bytes);

// A plain system window that keeps the last WM_COPYDATA it got and answers
// it with kSinkAnswer.
constexpr std::intptr_t kSinkAnswer = 0x5151;
std::uintptr_t MakeCopyDataSink();
struct ReceivedCopy {
    bool received = false;
    std::uint64_t data = 0;
    std::string bytes;
    std::uintptr_t from = 0;
};
ReceivedCopy LastCopyData();

}  // namespace wintest::native
