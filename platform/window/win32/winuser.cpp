// The window-system calls over the system's own (native_window.h): real
// windows, messages, timers and hot keys, with the unit's conventions where
// the desktop platform differs (MOD_KEYUP hot keys, the shell hook without
// a shell, record layouts, time scaled by UNIT_TIME_SCALE).
#include "platform/window/winuser.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/last_error.h"
#include "platform/storage/device_path.h"
#include "platform/window/win32/native_hot_keys.h"
#include "platform/window/win32/native_shell_watch.h"
#include "platform/window/win32/native_sound.h"
#include "platform/window/win32/native_surface.h"
#include "platform/window/win32/native_window.h"
#include "platform/window/win32/window_table.h"

using platform::window::win32::WindowTable;

// Ours are 32-bit dwData records; the bridge carries them (native_window.h).
static_assert(sizeof(COPYDATASTRUCT) == 16, "the unit's COPYDATASTRUCT has a 32-bit dwData");

namespace {

// Handle values convert both ways bit for bit, matching the bridge's own conversions.
platform::native::Window Value(HWND hwnd) {
    return reinterpret_cast<platform::native::Window>(hwnd);
}
HWND Hwnd(platform::native::Window value) {
    return reinterpret_cast<HWND>(value);
}

// The procedure of the window being made on this thread, which it takes
// at its first message (WM_CREATE comes before CreateWindowExW returns).
thread_local WNDPROC creatingProc = nullptr;

// Every message for a window of our classes arrives here. A window not yet in the table takes this
// thread's creatingProc on its first message and adopts it for good. exchange clears creatingProc,
// so no other window can take the same procedure.
LRESULT FromSystem(platform::native::Window value, std::uint32_t message, std::uintptr_t wParam,
                   std::intptr_t lParam) {
    const HWND hwnd = Hwnd(value);
    WindowTable& table = WindowTable::Get();
    WNDPROC proc = table.Procedure(hwnd);
    if (proc == nullptr && creatingProc != nullptr) {
        proc = std::exchange(creatingProc, nullptr);
        table.Adopt(hwnd, proc);
    }
    // Without a procedure the bridge's default processing answers. That path skips this layer's
    // DefWindowProcW, so the icon and paint handling below does not apply.
    if (proc == nullptr) {
        return platform::native::DefaultProcessing(value, message, wParam, lParam);
    }
    if (message == WM_CREATE) {
        const auto* info = reinterpret_cast<const platform::native::CreateInfo*>(lParam);
        // Rebuilt in the layout of the layer's CREATESTRUCTW, where cy comes before cx and y
        // before x. hInstance, hMenu and hwndParent are null.
        CREATESTRUCTW create{info->param, nullptr,         nullptr,
                             nullptr,     info->cy,        info->cx,
                             info->y,     info->x,         static_cast<LONG>(info->style),
                             info->name,  info->className, info->exStyle};
        return proc(hwnd, message, wParam, reinterpret_cast<LPARAM>(&create));
    }
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const platform::native::CopyData*>(lParam);
        // The unit's dwData is 32 bits: a sender's wider value is cut.
        COPYDATASTRUCT copy{static_cast<DWORD>(data->data), data->size,
                            const_cast<void*>(data->bytes)};
        return proc(hwnd, message, wParam, reinterpret_cast<LPARAM>(&copy));
    }
    return proc(hwnd, message, wParam, lParam);
}

// Reached after the system's final destroy processing, so the table drops the window's entry and
// its timer procedures last.
void WindowGone(platform::native::Window value) {
    WindowTable::Get().Drop(Hwnd(value));
}

// Setting the same two pointers again changes nothing, so RegisterClassW and CreateWindowExW both
// call this freely.
void Connect() {
    platform::native::SetProcedure(&FromSystem, &WindowGone);
}

// Our COPYDATASTRUCT as the bridge's record, for a WM_COPYDATA we send.
struct OutgoingCopy {
    // The layer's 32-bit dwData is widened into the bridge's record. The object stays on the
    // caller's frame until the send returns.
    platform::native::CopyData data{};
    LPARAM Take(UINT message, LPARAM lParam) {
        if (message != WM_COPYDATA || lParam == 0) {
            return lParam;
        }
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        data = platform::native::CopyData{copy->dwData, copy->cbData, copy->lpData};
        return reinterpret_cast<LPARAM>(&data);
    }
};

// Unit milliseconds as the system's, which runs at real speed.
UINT RealMs(UINT unitMs) {
    if (unitMs == INFINITE) {
        return INFINITE;
    }
    // The clock's real duration for unitMs is rounded up to whole milliseconds, so 2.5 ms becomes
    // 3, and a short timer never falls to 0.
    const auto real = platform::CurrentClock().RealDuration(unitMs);
    const double ms = std::ceil(std::chrono::duration<double, std::milli>(real).count());
    // The result is clamped to 0..0x7FFFFFFF before narrowing, so a very long unit time cannot
    // wrap.
    return static_cast<UINT>(std::clamp(ms, 0.0, static_cast<double>(0x7FFFFFFF)));
}

void ToOurs(const platform::native::Message& from, MSG* to) {
    // The time of the unit's clock, as the unit's messages carry.
    *to = MSG{Hwnd(from.hwnd), from.message,   from.wParam,
              from.lParam,     GetTickCount(), POINT{from.x, from.y}};
}

void KeepSystemError() {
    // The bridge's error is copied right after the failing bridge call, before any other system
    // call can change it.
    SetLastError(platform::native::LastError());
}

}  // namespace

// A null name gives 0 without asking the system.
UINT RegisterWindowMessageW(LPCWSTR name) {
    return name == nullptr ? 0 : platform::native::RegisterMessageName(name);
}

// names and numbers must each hold count entries; a null name yields 0 in its slot.
void RegisterWindowMessagesW(const LPCWSTR* names, UINT* numbers, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        numbers[i] = RegisterWindowMessageW(names[i]);
    }
}

// Only the class name and lpfnWndProc are used; the other WNDCLASSW fields are not passed on. The
// class reaches the table only after the system has enrolled it, so a name the system refuses,
// such as a duplicate, leaves the table unchanged.
BOOL RegisterClassW(const WNDCLASSW* windowClass) {
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Connect();
    if (!platform::native::EnrolClass(windowClass->lpszClassName)) {
        KeepSystemError();
        return FALSE;
    }
    WindowTable::Get().AddClass(windowClass->lpszClassName, windowClass->lpfnWndProc);
    return TRUE;
}

// The parent, menu and instance arguments are ignored. Only a class registered through
// RegisterClassW can be made.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND, HMENU, HINSTANCE, LPVOID param) {
    Connect();
    const WNDPROC proc =
        className != nullptr ? WindowTable::Get().ClassProcedure(className) : nullptr;
    if (proc == nullptr) {
        SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS: only our classes
        return nullptr;
    }
    // Only top-level windows, as on the unit: the parent is not passed on.
    const WNDPROC outer = std::exchange(creatingProc, proc);
    const auto hwnd =
        platform::native::MakeWindow(exStyle, className, windowName != nullptr ? windowName : u"",
                                     style, x, y, width, height, param);
    creatingProc = outer;
    if (hwnd == 0) {
        KeepSystemError();
        return nullptr;
    }
    // A window whose procedure saw no message yet still has it.
    if (!WindowTable::Get().Has(Hwnd(hwnd))) {
        WindowTable::Get().Adopt(Hwnd(hwnd), proc);
    }
    return Hwnd(hwnd);
}

BOOL DestroyWindow(HWND hwnd) {
    if (!platform::native::EndWindow(Value(hwnd))) {
        KeepSystemError();
        return FALSE;
    }
    return TRUE;
}
BOOL IsWindow(HWND hwnd) {
    return platform::native::WindowExists(Value(hwnd)) ? TRUE : FALSE;
}
BOOL IsWindowVisible(HWND hwnd) {
    return platform::native::WindowVisible(Value(hwnd)) ? TRUE : FALSE;
}

// Paint, erase and the two icon messages are answered from this layer's state; everything else
// goes to the bridge's default processing.
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            // The window's pixels persist: what is in its surface is shown.
            platform::native::PaintFromSurface(Value(hwnd));
            return 0;
        case WM_ERASEBKGND:
            return 0;  // no class background: nothing to erase with
        case WM_SETICON:
            // The previous icon of that size comes back, as the platform has it.
            return reinterpret_cast<LRESULT>(WindowTable::Get().SetIcon(
                hwnd, wParam == ICON_BIG, reinterpret_cast<HICON>(lParam)));
        case WM_GETICON:
            return reinterpret_cast<LRESULT>(WindowTable::Get().Icon(hwnd, wParam == ICON_BIG));
        default:
            return platform::native::DefaultProcessing(Value(hwnd), message, wParam, lParam);
    }
}

// A null procedure gives 0 without calling anything.
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}

// Only GWLP_USERDATA is supported; any other index fails with ERROR_INVALID_PARAMETER and returns
// 0.
std::intptr_t GetWindowLongPtrW(HWND hwnd, int index) {
    if (index != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return platform::native::UserData(Value(hwnd));
}

std::intptr_t SetWindowLongPtrW(HWND hwnd, int index, std::intptr_t value) {
    if (index != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return platform::native::SetUserData(Value(hwnd), value);
}

// A null text is set as the empty string.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    return platform::native::SetTitle(Value(hwnd), text != nullptr ? text : u"") ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
    if (buffer == nullptr || maxCount <= 0) {
        return 0;
    }
    // The buffer starts as an empty string, so it is terminated even if the copy fails.
    buffer[0] = 0;
    return platform::native::Title(Value(hwnd), buffer, maxCount);
}

int GetWindowTextLengthW(HWND hwnd) {
    return platform::native::TitleLength(Value(hwnd));
}

BOOL ShowWindow(HWND hwnd, int command) {
    return platform::native::ShowWindowAs(Value(hwnd), command) ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!platform::native::PlaceWindow(Value(hwnd), Value(insertAfter), x, y, cx, cy, flags)) {
        KeepSystemError();
        return FALSE;
    }
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    // With SWP_NOZORDER, the HWND_TOP argument has no effect on stacking.
    if (!SetWindowPos(hwnd, HWND_TOP, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW))) {
        return FALSE;
    }
    if (repaint) {
        // Repainting is immediate, as UpdateWindow does it.
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateWindow(hwnd);
    }
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    platform::native::Rect bounds{};
    if (rect == nullptr || !platform::native::WindowBounds(Value(hwnd), &bounds)) {
        return FALSE;
    }
    *rect = RECT{bounds.left, bounds.top, bounds.right, bounds.bottom};
    return TRUE;
}

// The client area is the whole window, as on the unit (popup windows
// without frames).
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    // For example, a window at {100,50,340,370} gives {0,0,240,320}.
    RECT bounds{};
    if (rect == nullptr || !GetWindowRect(hwnd, &bounds)) {
        return FALSE;
    }
    *rect = RECT{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
    return TRUE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    return Hwnd(platform::native::FindTopWindow(className, windowName));
}

HWND GetForegroundWindow() {
    return Hwnd(platform::native::ForegroundWindow());
}

HWND GetActiveWindow() {
    return Hwnd(platform::native::ActiveWindow());
}

BOOL SetForegroundWindow(HWND hwnd) {
    return platform::native::BringToForeground(Value(hwnd)) ? TRUE : FALSE;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!platform::native::PostTo(Value(hwnd), message, wParam, lParam)) {
        KeepSystemError();
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    OutgoingCopy copy;
    // The record is translated into the bridge's layout inside this frame and outlives the
    // blocking send.
    return platform::native::SendTo(Value(hwnd), message, wParam, copy.Take(message, lParam));
}

// The flags go to the system as they are: its SMTO_ABORTIFHUNG gives up
// only on a target hung before the call, not on one that hangs during it.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, std::uintptr_t* result) {
    OutgoingCopy copy;
    std::intptr_t value = 0;
    const bool answered =
        platform::native::SendWithin(Value(hwnd), message, wParam, copy.Take(message, lParam),
                                     flags, std::min<UINT>(RealMs(timeout), 0x7FFFFFFF), &value);
    if (result != nullptr) {
        *result = answered ? static_cast<std::uintptr_t>(value) : 0;
    }
    if (!answered) {
        // A broadcast is never tested for existence. A missing target, or a system error naming an
        // invalid handle, gives ERROR_INVALID_WINDOW_HANDLE; anything else gives ERROR_TIMEOUT.
        const bool gone = hwnd != HWND_BROADCAST && !platform::native::WindowExists(Value(hwnd));
        SetLastError(gone || platform::native::LastError() == ERROR_INVALID_WINDOW_HANDLE
                         ? ERROR_INVALID_WINDOW_HANDLE
                         : ERROR_TIMEOUT);
    }
    // Only 1 or 0 comes back; the target's answer reaches the caller only through result.
    return answered ? 1 : 0;
}

BOOL IsHungAppWindow(HWND hwnd) {
    return platform::native::HungWindow(Value(hwnd)) ? TRUE : FALSE;
}

BOOL RegisterShellHookWindow(HWND hwnd) {
    // The bridge's window watch is switched on for this window; the deregister call below switches
    // it off.
    return platform::native::WatchWindows(Value(hwnd), true) ? TRUE : FALSE;
}

BOOL DeregisterShellHookWindow(HWND hwnd) {
    return platform::native::WatchWindows(Value(hwnd), false) ? TRUE : FALSE;
}

// What was drawn reaches the screen before the thread waits, as the unit's
// window server shows a surface without being asked.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    // A null msg returns -1 without showing damage or waiting.
    if (msg == nullptr) {
        return -1;
    }
    // The damage is shown before the possible wait, so pictures drawn since the last message reach
    // the screen even when the queue is empty.
    platform::window::win32::ShowAllDamage();
    platform::native::Message got{};
    const int result = platform::native::NextMessage(&got, Value(hwnd), filterMin, filterMax);
    if (result < 0) {
        KeepSystemError();
        return -1;
    }
    ToOurs(got, msg);
    return result > 0 ? TRUE : FALSE;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (msg == nullptr) {
        return FALSE;
    }
    platform::window::win32::ShowAllDamage();
    platform::native::Message got{};
    if (!platform::native::PeekNextMessage(&got, Value(hwnd), filterMin, filterMax,
                                           (removeMessage & PM_REMOVE) != 0)) {
        return FALSE;
    }
    ToOurs(got, msg);
    return TRUE;
}

BOOL TranslateMessage(const MSG*) {
    // No character messages are ever generated, and the answer is always FALSE.
    return FALSE;
}  // no character messages on the unit

LRESULT DispatchMessageW(const MSG* msg) {
    if (msg == nullptr) {
        return 0;
    }
    if (msg->message == WM_TIMER) {
        // A timer with a recorded procedure gets that procedure called directly, with the current
        // tick count as its time, and the window procedure never sees the message.
        if (const TIMERPROC proc = WindowTable::Get().TimerProc(msg->hwnd, msg->wParam)) {
            proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
            return 0;
        }
    }
    // Every other message, including timers without a procedure, goes through the system's
    // dispatch back into FromSystem.
    return platform::native::DispatchOne(platform::native::Message{
        Value(msg->hwnd), msg->message, msg->wParam, msg->lParam, msg->time, msg->pt.x, msg->pt.y});
}

void PostQuitMessage(int exitCode) {
    platform::native::PostQuit(exitCode);
}

std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapse, TIMERPROC proc) {
    // elapse is raised to USER_TIMER_MINIMUM before scaling, so 0 means the minimum.
    const std::uintptr_t timer = platform::native::StartTimer(
        Value(hwnd), id, RealMs(std::max<UINT>(elapse, USER_TIMER_MINIMUM)));
    if (timer == 0) {
        KeepSystemError();
        return 0;
    }
    // A window's procedure is keyed by the caller's id. A timer with no window is keyed by the
    // system's number, which is what later WM_TIMER messages carry.
    WindowTable::Get().SetTimerProc(hwnd, hwnd != nullptr ? id : timer, proc);
    // A window's timer is known by its id, as the unit answers; the system
    // promises only something non-zero.
    return hwnd != nullptr ? id : timer;
}

BOOL KillTimer(HWND hwnd, std::uintptr_t id) {
    // The procedure is forgotten before the system is asked, so it is gone even when stopping
    // fails.
    WindowTable::Get().SetTimerProc(hwnd, id, nullptr);
    if (!platform::native::StopTimer(Value(hwnd), id)) {
        KeepSystemError();
        return FALSE;
    }
    return TRUE;
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey) {
    // modifiers pass to the bridge unchanged; it decides the unit's MOD_KEYUP handling.
    if (!platform::native::RegisterKey(Value(hwnd), id, modifiers, virtualKey)) {
        KeepSystemError();
        return FALSE;
    }
    return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
    if (!platform::native::UnregisterKey(Value(hwnd), id)) {
        KeepSystemError();
        return FALSE;
    }
    return TRUE;
}

HWND SetCapture(HWND hwnd) {
    return Hwnd(platform::native::CaptureTo(Value(hwnd)));
}
BOOL ReleaseCapture() {
    return platform::native::EndCapture() ? TRUE : FALSE;
}
HWND GetCapture() {
    return Hwnd(platform::native::CaptureWindow());
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    platform::native::Rect area{};
    if (rect != nullptr) {
        area = platform::native::Rect{rect->left, rect->top, rect->right, rect->bottom};
    }
    // A null rect invalidates the whole window, since the client area is the whole window here.
    return platform::native::InvalidateArea(Value(hwnd), rect != nullptr ? &area : nullptr,
                                            erase != FALSE)
               ? TRUE
               : FALSE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    platform::native::Rect area{};
    if (rect != nullptr) {
        area = platform::native::Rect{rect->left, rect->top, rect->right, rect->bottom};
    }
    return platform::native::ValidateArea(Value(hwnd), rect != nullptr ? &area : nullptr) ? TRUE
                                                                                          : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
    return platform::native::UpdateNow(Value(hwnd)) ? TRUE : FALSE;
}

// A device path, played from the unit's root by the system's PlaySoundW.
BOOL PlaySoundW(LPCWSTR sound, HINSTANCE, DWORD flags) {
    if (sound == nullptr) {
        // A null sound is passed on as a null path with the caller's flags unchanged.
        return platform::native::PlaySoundFile(nullptr, flags) ? TRUE : FALSE;
    }
    std::filesystem::path hostPath;
    // The device path is mapped to a host path, and a mapping failure becomes this thread's error.
    const DWORD mapped = platform::MapDevicePath(sound, hostPath);
    if (mapped != ERROR_SUCCESS) {
        SetLastError(mapped);
        return FALSE;
    }
    // Asked to play asynchronously, the system answers before it looks.
    std::error_code error;
    if (!std::filesystem::is_regular_file(hostPath, error)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    const std::u16string path = hostPath.u16string();
    // SND_FILENAME makes the system read the string as a path, and SND_NODEFAULT keeps it from
    // playing a default sound when the file cannot be played.
    if (!platform::native::PlaySoundFile(path.c_str(), flags | SND_FILENAME | SND_NODEFAULT)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}
