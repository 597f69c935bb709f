// The window-system calls, each a thin step into this process's Client.
#include "platform/window/winuser.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/kernel/last_error.h"
#include "platform/kernel/text.h"
#include "platform/window/client.h"

using platform::window::Client;

// A null name yields 0 without reaching the Client.
UINT RegisterWindowMessageW(LPCWSTR name) {
    return name == nullptr ? 0 : Client::Get().RegisterMessage(name);
}

// names must hold count pointers, and numbers must have room for every number RegisterMessages
// returns; a null name travels as an empty string so every later name keeps its position.
void RegisterWindowMessagesW(const LPCWSTR* names, UINT* numbers, std::size_t count) {
    std::vector<std::u16string_view> asked;
    for (std::size_t i = 0; i < count; ++i) {
        asked.emplace_back(names[i] != nullptr ? names[i] : u"");
    }
    const auto given = Client::Get().RegisterMessages(asked);
    std::copy(given.begin(), given.end(), numbers);
}

// A null class fails without reaching the Client.
BOOL RegisterClassW(const WNDCLASSW* windowClass) {
    return windowClass != nullptr && Client::Get().RegisterClass(*windowClass) ? TRUE : FALSE;
}

// Parent, menu and instance are dropped here; only param travels on with the window's own values.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND, HMENU, HINSTANCE, LPVOID param) {
    return Client::Get().CreateWindow(exStyle, className, windowName, style, x, y, width, height,
                                      param);
}

BOOL DestroyWindow(HWND hwnd) {
    return Client::Get().DestroyWindow(hwnd) ? TRUE : FALSE;
}
BOOL IsWindow(HWND hwnd) {
    return Client::Get().Exists(hwnd) ? TRUE : FALSE;
}
BOOL IsWindowVisible(HWND hwnd) {
    return Client::Get().IsVisible(hwnd) ? TRUE : FALSE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Client& client = Client::Get();
    switch (message) {
        case WM_PAINT:
            // Nothing drawn: the area counts as painted.
            client.Validate(hwnd, nullptr);
            return 0;
        case WM_ERASEBKGND:
            return 0;  // no class background: nothing to erase with
        case WM_SETTEXT:
            // A zero lParam sets an empty caption rather than failing.
            return client.SetText(hwnd, lParam != 0 ? reinterpret_cast<LPCWSTR>(lParam) : u"")
                       ? TRUE
                       : FALSE;
        case WM_CLOSE:
            // WM_CLOSE reaching the default procedure destroys the window at once and answers 0.
            client.DestroyWindow(hwnd);
            return 0;
        case WM_SETICON:
            // The previous icon of that size comes back, as the platform has it.
            return reinterpret_cast<LRESULT>(
                client.SetIcon(hwnd, wParam == ICON_BIG, reinterpret_cast<HICON>(lParam)));
        case WM_GETICON:
            // Any wParam other than ICON_BIG, ICON_SMALL included, selects the small icon.
            return reinterpret_cast<LRESULT>(client.Icon(hwnd, wParam == ICON_BIG));
        default:
            // Every other message, WM_CREATE included, gets 0.
            return 0;
    }
}

// A null procedure gives 0 and calls nothing.
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}

// Only GWLP_USERDATA is kept; any other index sets ERROR_INVALID_PARAMETER and returns 0, the same
// value a stored zero reads as, so 0 alone does not tell failure from a stored zero.
std::intptr_t GetWindowLongPtrW(HWND hwnd, int index) {
    if (index != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Client::Get().UserData(hwnd);
}

// The same index rule as GetWindowLongPtrW; the return is whatever the Client's SetUserData gives
// back.
std::intptr_t SetWindowLongPtrW(HWND hwnd, int index, std::intptr_t value) {
    if (index != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Client::Get().SetUserData(hwnd, value);
}

// A null text clears the caption.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    return Client::Get().SetText(hwnd, text != nullptr ? text : u"") ? TRUE : FALSE;
}

// Copies at most maxCount - 1 units and always terminates: for the caption "Radio" and maxCount 4,
// count = min(5, 3) = 3, the buffer gets "Rad" and 3 is returned. An unknown window leaves an
// empty string.
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
    if (buffer == nullptr || maxCount <= 0) {
        return 0;
    }
    const auto text = Client::Get().Text(hwnd);
    if (!text) {
        buffer[0] = 0;
        return 0;
    }
    const int count = std::min(static_cast<int>(text->size()), maxCount - 1);
    std::copy_n(text->begin(), count, buffer);
    buffer[count] = 0;
    return count;
}

// Counts UTF-16 units without the terminator; an unknown window also gives 0.
int GetWindowTextLengthW(HWND hwnd) {
    const auto text = Client::Get().Text(hwnd);
    return text ? static_cast<int>(text->size()) : 0;
}

BOOL ShowWindow(HWND hwnd, int command) {
    return Client::Get().Show(hwnd, command) ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return Client::Get().SetPos(hwnd, insertAfter, x, y, cx, cy, flags) ? TRUE : FALSE;
}

// Keeps the z-order and activation, only moving and sizing; with repaint, the whole area is
// invalidated with erasing and painted before returning.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    Client& client = Client::Get();
    if (!client.SetPos(hwnd, HWND_TOP, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE)) {
        return FALSE;
    }
    if (repaint) {
        // Repainting is immediate, as UpdateWindow does it.
        client.Invalidate(hwnd, nullptr, true);
        client.UpdateWindow(hwnd);
    }
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    const auto bounds = Client::Get().Rect(hwnd);
    if (!bounds || rect == nullptr) {
        return FALSE;
    }
    *rect = *bounds;
    return TRUE;
}

// Rebased to the origin, since the client area is the whole window: bounds 10,20 to 110,80 give
// 0,0 to 100,60.
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    const auto bounds = Client::Get().Rect(hwnd);
    if (!bounds || rect == nullptr) {
        return FALSE;
    }
    *rect = RECT{0, 0, bounds->right - bounds->left, bounds->bottom - bounds->top};
    return TRUE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    return Client::Get().Find(className, windowName);
}

HWND GetForegroundWindow() {
    return Client::Get().Foreground();
}

// The foreground window counts as active only when this process owns it; otherwise null.
HWND GetActiveWindow() {
    const HWND foreground = Client::Get().Foreground();
    return Client::Get().IsLocal(foreground) ? foreground : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
    return Client::Get().SetForeground(hwnd) ? TRUE : FALSE;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return Client::Get().Post(hwnd, message, wParam, lParam) ? TRUE : FALSE;
}

// Sends with timeout -1 and SMTO_NORMAL, discarding whether it was answered: a failed send returns
// 0, like a procedure that answered 0.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    Client::Get().Send(hwnd, message, wParam, lParam, -1, SMTO_NORMAL, &result);
    return result;
}

// Success or failure is the send's own outcome, never read back from the
// last error, which a window procedure of this thread may have set.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, std::uintptr_t* result) {
    // The timeout is clamped to 0x7FFFFFFF so the cast to int never gives a negative value such as
    // the -1 SendMessageW passes; 0xFFFFFFFF becomes 0x7FFFFFFF.
    LRESULT value = 0;
    const bool answered =
        Client::Get().Send(hwnd, message, wParam, lParam,
                           static_cast<int>(std::min<UINT>(timeout, 0x7FFFFFFF)), flags, &value);
    // result receives value whether or not the send was answered; it stays 0 unless Send wrote it.
    if (result != nullptr) {
        *result = static_cast<std::uintptr_t>(value);
    }
    return answered ? 1 : 0;
}

BOOL IsHungAppWindow(HWND hwnd) {
    return Client::Get().IsHung(hwnd) ? TRUE : FALSE;
}

BOOL RegisterShellHookWindow(HWND hwnd) {
    return Client::Get().ShellHook(hwnd, true) ? TRUE : FALSE;
}

BOOL DeregisterShellHookWindow(HWND hwnd) {
    return Client::Get().ShellHook(hwnd, false) ? TRUE : FALSE;
}

// The filter range is ignored and a null msg gives -1. The message is always removed, the third
// flag is set unlike in PeekMessageW, and only WM_QUIT returns FALSE.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT, UINT) {
    if (msg == nullptr) {
        return -1;
    }
    Client::Get().NextMessage(msg, hwnd, true, true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

// Only the PM_REMOVE bit of removeMessage matters; the filter range is ignored and the Client's
// own result is returned.
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT, UINT, UINT removeMessage) {
    if (msg == nullptr) {
        return FALSE;
    }
    return Client::Get().NextMessage(msg, hwnd, false, (removeMessage & PM_REMOVE) != 0) ? TRUE
                                                                                         : FALSE;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}  // no character messages on the unit

LRESULT DispatchMessageW(const MSG* msg) {
    return msg != nullptr ? Client::Get().Dispatch(*msg) : 0;
}

void PostQuitMessage(int exitCode) {
    Client::Get().Quit(exitCode);
}

std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapse, TIMERPROC proc) {
    return Client::Get().SetTimer(hwnd, id, elapse, proc);
}

BOOL KillTimer(HWND hwnd, std::uintptr_t id) {
    return Client::Get().KillTimer(hwnd, id) ? TRUE : FALSE;
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey) {
    return Client::Get().RegisterHotKey(hwnd, id, modifiers, virtualKey) ? TRUE : FALSE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
    return Client::Get().UnregisterHotKey(hwnd, id) ? TRUE : FALSE;
}

HWND SetCapture(HWND hwnd) {
    return Client::Get().SetCapture(hwnd);
}
BOOL ReleaseCapture() {
    return Client::Get().ReleaseCapture() ? TRUE : FALSE;
}
HWND GetCapture() {
    return Client::Get().Capture();
}

// erase is turned into a bool, any non-zero BOOL meaning true.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    return Client::Get().Invalidate(hwnd, rect, erase != FALSE) ? TRUE : FALSE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    return Client::Get().Validate(hwnd, rect) ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
    return Client::Get().UpdateWindow(hwnd) ? TRUE : FALSE;
}

BOOL PlaySoundW(LPCWSTR sound, HINSTANCE, DWORD flags) {
    if (sound == nullptr) {
        return TRUE;  // stopping: nothing plays for long enough to stop
    }
    return Client::Get().PlaySound(sound, flags) ? TRUE : FALSE;
}
