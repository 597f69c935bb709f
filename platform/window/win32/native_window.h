// The bridge between our window layer and the system's user32, in standard
// types only, so that neither side sees the other's headers (its siblings:
// native_surface.h, native_hot_keys.h, native_shell_watch.h, native_sound.h).
// A window is its handle's value; texts are UTF-16; the flags and message
// numbers are the platform's documented values, the same on both sides.
//
// Two messages change shape at the bridge, both ways: WM_CREATE's lParam is
// a CreateInfo* and WM_COPYDATA's a CopyData*, because the system's records
// have other layouts than ours (a 64-bit dwData, 64-bit pointers in the
// middle of the creation record).
#pragma once

#include <cstdint>

namespace platform::native {

using Window = std::uintptr_t;

struct Rect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

struct CreateInfo {
    void* param;
    std::int32_t x;
    std::int32_t y;
    std::int32_t cx;
    std::int32_t cy;
    std::uint32_t style;
    std::uint32_t exStyle;
    const char16_t* name;
    const char16_t* className;
};

struct CopyData {
    std::uintptr_t data;
    std::uint32_t size;
    const void* bytes;
};

struct Message {
    Window hwnd;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::uint32_t time;
    std::int32_t x;
    std::int32_t y;
};

constexpr std::uint32_t kCreateMessage = 0x0001;
constexpr std::uint32_t kCopyDataMessage = 0x004A;

// The procedure of every window of our classes: the system's window
// procedure hands it the messages our programs know (the others get the
// system's default processing) and tells it when a window is gone.
using Procedure = std::intptr_t (*)(Window hwnd, std::uint32_t message, std::uintptr_t wParam,
                                    std::intptr_t lParam);
using WindowGone = void (*)(Window hwnd);
void SetProcedure(Procedure procedure, WindowGone gone);

// The system's last error of this thread.
std::uint32_t LastError();

std::uint32_t RegisterMessageName(const char16_t* name);
// A system class of that name whose procedure is ours.
bool EnrolClass(const char16_t* name);
Window MakeWindow(std::uint32_t exStyle, const char16_t* className, const char16_t* title,
                  std::uint32_t style, int x, int y, int width, int height, void* param);
bool EndWindow(Window hwnd);
bool WindowExists(Window hwnd);
bool WindowVisible(Window hwnd);
bool WindowOfThisProcess(Window hwnd);
bool OnWindowThread(Window hwnd);
std::intptr_t DefaultProcessing(Window hwnd, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam);
std::intptr_t UserData(Window hwnd);
std::intptr_t SetUserData(Window hwnd, std::intptr_t value);
bool SetTitle(Window hwnd, const char16_t* text);
// Copies at most maxCount - 1 characters and a terminator; the count copied.
int Title(Window hwnd, char16_t* buffer, int maxCount);
int TitleLength(Window hwnd);

bool ShowWindowAs(Window hwnd, int command);
bool PlaceWindow(Window hwnd, Window insertAfter, int x, int y, int cx, int cy,
                 std::uint32_t flags);
bool WindowBounds(Window hwnd, Rect* rect);
Window FindTopWindow(const char16_t* className, const char16_t* title);
Window ForegroundWindow();
bool BringToForeground(Window hwnd);
Window ActiveWindow();

bool PostTo(Window hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
std::intptr_t SendTo(Window hwnd, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam);
// The system's SendMessageTimeoutW: non-zero when answered.
bool SendWithin(Window hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                std::uint32_t flags, std::uint32_t timeoutMs, std::intptr_t* result);
bool HungWindow(Window hwnd);

// 1 for a message, 0 for WM_QUIT, -1 on error. WM_HOTKEY comes with the
// lParam our hot keys give (native_hot_keys.h).
int NextMessage(Message* msg, Window filter, std::uint32_t min, std::uint32_t max);
bool PeekNextMessage(Message* msg, Window filter, std::uint32_t min, std::uint32_t max,
                     bool remove);
std::intptr_t DispatchOne(const Message& msg);
void PostQuit(int exitCode);

// A system timer of `realMs` milliseconds without a procedure.
std::uintptr_t StartTimer(Window hwnd, std::uintptr_t id, std::uint32_t realMs);
bool StopTimer(Window hwnd, std::uintptr_t id);

Window CaptureTo(Window hwnd);
bool EndCapture();
Window CaptureWindow();

bool InvalidateArea(Window hwnd, const Rect* rect, bool erase);
bool ValidateArea(Window hwnd, const Rect* rect);
bool UpdateNow(Window hwnd);

}  // namespace platform::native
