// The system side of the window bridge: user32's windows and messages, and
// the one window procedure every window of our classes has.
#include "platform/window/win32/native_window.h"

#include <windows.h>

#include <vector>

#include "platform/window/win32/native_hot_keys.h"
#include "platform/window/win32/native_surface.h"

namespace platform::native {

// Our records must never be taken for the system's: both layouts are
// translated at the bridge (kCreateMessage, kCopyDataMessage).
static_assert(sizeof(COPYDATASTRUCT) == 24, "the system's COPYDATASTRUCT has a 64-bit dwData");
// CopyData is a pointer-sized value, a 32-bit size and a pointer, which padding brings to 24 bytes
// like the system's record; the two are still copied field by field, never cast into each other.
static_assert(sizeof(CopyData) == 24);
// Rect and RECT both hold four 32-bit edges in the same order, so converting between them member
// by member keeps every value.
static_assert(sizeof(Rect) == sizeof(RECT));
// The thunk switches on the system's WM_ values while the other side of the bridge tests
// kCreateMessage and kCopyDataMessage, so the numbers must agree for the record translation to
// reach the right messages.
static_assert(WM_CREATE == kCreateMessage && WM_COPYDATA == kCopyDataMessage);

namespace {

// Set by SetProcedure. While procedure_ is null, the thunk hands every message to DefWindowProcW,
// and while gone_ is null no window's end is reported.
Procedure procedure_ = nullptr;
WindowGone gone_ = nullptr;

// A window is its handle's value: these casts convert both ways without changing the bits, so a
// handle survives the round trip unchanged.
HWND AsHwnd(Window value) {
    return reinterpret_cast<HWND>(value);
}
Window AsValue(HWND hwnd) {
    return reinterpret_cast<Window>(hwnd);
}
// On Windows both char16_t and wchar_t are 16-bit UTF-16 units, so the text is reinterpreted in
// place rather than converted.
const wchar_t* Wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}
// The messages of the unit's window system, which our procedures see; the
// system's own (non-client, cursor, activation details...) go to its
// default processing. WM_ERASEBKGND is answered here, because the system's
// comes with a device context of its own (StartPaint).
bool KnownMessage(UINT message) {
    // Any number at or above WM_USER also counts as known, which covers the application's own and
    // registered messages.
    switch (message) {
        case WM_NULL:
        case WM_CREATE:
        case WM_DESTROY:
        case WM_MOVE:
        case WM_SIZE:
        case WM_ACTIVATE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_SETTEXT:
        case WM_PAINT:
        case WM_CLOSE:
        case WM_SHOWWINDOW:
        case WM_WINDOWPOSCHANGED:
        case WM_COPYDATA:
        case WM_GETICON:
        case WM_SETICON:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_INITDIALOG:
        case WM_COMMAND:
        case WM_TIMER:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
        case WM_HOTKEY:
            return true;
        default:
            return message >= WM_USER;
    }
}

// The order of the checks matters. Erase and final-destroy messages are handled before the
// procedure test, so they are dealt with even before SetProcedure has run; the two reshaped
// records are built only for messages the procedure will see.
LRESULT CALLBACK WindowThunk(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The request is noted for the surface code, and the non-zero answer tells the system the
    // background is done, so its own device context is never used to erase.
    if (message == WM_ERASEBKGND) {
        NoteEraseAsked(AsValue(hwnd));
        return 1;
    }
    // The default processing runs first, so the system has finished with the window. Only then are
    // its surface forgotten and gone_ told, which lets the table drop the window's entry last.
    if (message == WM_NCDESTROY) {
        const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
        ForgetSurface(AsValue(hwnd));
        if (gone_ != nullptr) {
            gone_(AsValue(hwnd));
        }
        return result;
    }
    // Before SetProcedure, or for a message outside KnownMessage, the system's default processing
    // answers and our procedure is never called.
    if (procedure_ == nullptr || !KnownMessage(message)) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // The CreateInfo lives on this frame, so the pointer passed on is valid only for the duration
    // of the procedure call.
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // IS_INTRESOURCE marks a class given by atom rather than by name; such a class reaches the
        // procedure with a null className.
        CreateInfo info{create->lpCreateParams,
                        create->x,
                        create->y,
                        create->cx,
                        create->cy,
                        static_cast<std::uint32_t>(create->style),
                        create->dwExStyle,
                        reinterpret_cast<const char16_t*>(create->lpszName),
                        IS_INTRESOURCE(create->lpszClass)
                            ? nullptr
                            : reinterpret_cast<const char16_t*>(create->lpszClass)};
        return procedure_(AsValue(hwnd), message, wParam, reinterpret_cast<std::intptr_t>(&info));
    }
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // A WM_COPYDATA without a record is refused with FALSE and never reaches our procedure.
        if (copy == nullptr) {
            return FALSE;
        }
        // The system's dwData is copied whole here; any narrowing happens on the other side of the
        // bridge.
        CopyData data{copy->dwData, copy->cbData, copy->lpData};
        return procedure_(AsValue(hwnd), message, wParam, reinterpret_cast<std::intptr_t>(&data));
    }
    return procedure_(AsValue(hwnd), message, wParam, lParam);
}

// Our CopyData as the system's record, for a WM_COPYDATA leaving us.
struct OutgoingCopy {
    // The system's record lives in the OutgoingCopy object, which SendTo and SendWithin keep on
    // their own frame until the blocking send returns.
    COPYDATASTRUCT record{};
    LPARAM Take(std::uint32_t message, std::intptr_t lParam) {
        // Every other message, and a WM_COPYDATA with no record, passes its lParam through
        // unchanged.
        if (message != WM_COPYDATA || lParam == 0) {
            return lParam;
        }
        const auto* data = reinterpret_cast<const CopyData*>(lParam);
        record.dwData = data->data;
        record.cbData = data->size;
        // COPYDATASTRUCT declares lpData non-const; the bytes are only handed to the system for
        // the receiver.
        record.lpData = const_cast<void*>(data->bytes);
        return reinterpret_cast<LPARAM>(&record);
    }
};

// MSG's point is flattened into the two coordinates x and y; the time is carried as the system
// gave it.
void FromSystem(const MSG& from, Message* to) {
    *to = Message{AsValue(from.hwnd), from.message, from.wParam, from.lParam,
                  from.time,          from.pt.x,    from.pt.y};
}

}  // namespace

// Plain globals with no lock: the thunk reads whatever was last set.
void SetProcedure(Procedure procedure, WindowGone gone) {
    procedure_ = procedure;
    gone_ = gone;
}

std::uint32_t LastError() {
    return GetLastError();
}

std::uint32_t RegisterMessageName(const char16_t* name) {
    return RegisterWindowMessageW(Wide(name));
}

// Every class enrolled here shares WindowThunk as its procedure and belongs to the program's own
// module. The class style is zero, and the class has no background brush.
bool EnrolClass(const char16_t* name) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &WindowThunk;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    windowClass.lpszClassName = Wide(name);
    return RegisterClassW(&windowClass) != 0;
}

// No parent and no menu are ever passed, so every window made through the bridge is top-level;
// param arrives in the create record's lpCreateParams.
Window MakeWindow(std::uint32_t exStyle, const char16_t* className, const char16_t* title,
                  std::uint32_t style, int x, int y, int width, int height, void* param) {
    return AsValue(CreateWindowExW(exStyle, Wide(className), Wide(title), style, x, y, width,
                                   height, nullptr, nullptr, GetModuleHandleW(nullptr), param));
}

bool EndWindow(Window hwnd) {
    return DestroyWindow(AsHwnd(hwnd)) != FALSE;
}
bool WindowExists(Window hwnd) {
    return IsWindow(AsHwnd(hwnd)) != FALSE;
}
bool WindowVisible(Window hwnd) {
    return IsWindowVisible(AsHwnd(hwnd)) != FALSE;
}
// A zero handle is refused without asking the system. For a handle the system does not know,
// GetWindowThreadProcessId returns 0 and the result is false.
bool WindowOfThisProcess(Window hwnd) {
    DWORD pid = 0;
    return hwnd != 0 && GetWindowThreadProcessId(AsHwnd(hwnd), &pid) != 0 &&
           pid == GetCurrentProcessId();
}

bool OnWindowThread(Window hwnd) {
    return GetWindowThreadProcessId(AsHwnd(hwnd), nullptr) == GetCurrentThreadId();
}

// For these two messages the lParam is one of our records, not the system's, so DefWindowProcW
// must not read it. The answer 0 lets window creation go on.
std::intptr_t DefaultProcessing(Window hwnd, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
    if (message == WM_CREATE || message == WM_COPYDATA) {
        return 0;  // our records: nothing for the system to do with them
    }
    return DefWindowProcW(AsHwnd(hwnd), message, wParam, lParam);
}

std::intptr_t UserData(Window hwnd) {
    return GetWindowLongPtrW(AsHwnd(hwnd), GWLP_USERDATA);
}
// The system's own SetWindowLongPtrW result is returned unchanged.
std::intptr_t SetUserData(Window hwnd, std::intptr_t value) {
    return SetWindowLongPtrW(AsHwnd(hwnd), GWLP_USERDATA, value);
}

bool SetTitle(Window hwnd, const char16_t* text) {
    return SetWindowTextW(AsHwnd(hwnd), Wide(text)) != FALSE;
}
int Title(Window hwnd, char16_t* buffer, int maxCount) {
    return InternalGetWindowText(AsHwnd(hwnd), reinterpret_cast<wchar_t*>(buffer), maxCount);
}
// The stored caption is copied into a 1024-character buffer and the count copied is returned, so
// the result is at most 1023.
int TitleLength(Window hwnd) {
    // The stored caption, never a call into the window's process.
    std::vector<wchar_t> text(1024);
    return InternalGetWindowText(AsHwnd(hwnd), text.data(), static_cast<int>(text.size()));
}

bool ShowWindowAs(Window hwnd, int command) {
    return ShowWindow(AsHwnd(hwnd), command) != FALSE;
}
bool PlaceWindow(Window hwnd, Window insertAfter, int x, int y, int cx, int cy,
                 std::uint32_t flags) {
    return SetWindowPos(AsHwnd(hwnd), AsHwnd(insertAfter), x, y, cx, cy, flags) != FALSE;
}
// On failure the caller's rect is left untouched and false comes back.
bool WindowBounds(Window hwnd, Rect* rect) {
    RECT bounds{};
    if (!GetWindowRect(AsHwnd(hwnd), &bounds)) {
        return false;
    }
    *rect = Rect{bounds.left, bounds.top, bounds.right, bounds.bottom};
    return true;
}
Window FindTopWindow(const char16_t* className, const char16_t* title) {
    return AsValue(FindWindowW(Wide(className), Wide(title)));
}
Window ForegroundWindow() {
    return AsValue(GetForegroundWindow());
}
bool BringToForeground(Window hwnd) {
    return SetForegroundWindow(AsHwnd(hwnd)) != FALSE;
}
Window ActiveWindow() {
    return AsValue(GetActiveWindow());
}

// Posted messages carry their lParam unchanged; a WM_COPYDATA record is translated only for the
// sends.
bool PostTo(Window hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    return PostMessageW(AsHwnd(hwnd), message, wParam, lParam) != FALSE;
}
// The translated record has to outlive SendMessageW, which blocks until the target answers, so it
// is a local of this function.
std::intptr_t SendTo(Window hwnd, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam) {
    OutgoingCopy copy;
    return SendMessageW(AsHwnd(hwnd), message, wParam, copy.Take(message, lParam));
}
bool SendWithin(Window hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                std::uint32_t flags, std::uint32_t timeoutMs, std::intptr_t* result) {
    OutgoingCopy copy;
    DWORD_PTR answer = 0;
    const LRESULT sent = SendMessageTimeoutW(AsHwnd(hwnd), message, wParam,
                                             copy.Take(message, lParam), flags, timeoutMs, &answer);
    *result = static_cast<std::intptr_t>(answer);
    return sent != 0;
}
bool HungWindow(Window hwnd) {
    return IsHungAppWindow(AsHwnd(hwnd)) != FALSE;
}

// On -1 the caller's message is left untouched. WM_QUIT returns 0 and still fills msg.
int NextMessage(Message* msg, Window filter, std::uint32_t min, std::uint32_t max) {
    MSG system{};
    const BOOL got = GetMessageW(&system, AsHwnd(filter), min, max);
    if (got == -1) {
        return -1;
    }
    // A hot key's lParam is replaced with the one the hot-key code gives before the message is
    // converted.
    if (system.message == WM_HOTKEY) {
        system.lParam = HotKeyLParam(AsValue(system.hwnd), system.wParam, system.lParam);
    }
    FromSystem(system, msg);
    return got != 0 ? 1 : 0;
}
bool PeekNextMessage(Message* msg, Window filter, std::uint32_t min, std::uint32_t max,
                     bool remove) {
    MSG system{};
    if (!PeekMessageW(&system, AsHwnd(filter), min, max, remove ? PM_REMOVE : PM_NOREMOVE)) {
        return false;
    }
    if (system.message == WM_HOTKEY) {
        system.lParam = HotKeyLParam(AsValue(system.hwnd), system.wParam, system.lParam);
    }
    FromSystem(system, msg);
    return true;
}
// The message is rebuilt into a MSG; for windows of our classes, dispatch comes back through
// WindowThunk.
std::intptr_t DispatchOne(const Message& msg) {
    MSG system{AsHwnd(msg.hwnd), msg.message, msg.wParam, msg.lParam, msg.time, {msg.x, msg.y}};
    return DispatchMessageW(&system);
}
void PostQuit(int exitCode) {
    PostQuitMessage(exitCode);
}

// With no timer procedure, the system posts WM_TIMER to the window's queue.
std::uintptr_t StartTimer(Window hwnd, std::uintptr_t id, std::uint32_t realMs) {
    return SetTimer(AsHwnd(hwnd), id, realMs, nullptr);
}
bool StopTimer(Window hwnd, std::uintptr_t id) {
    return KillTimer(AsHwnd(hwnd), id) != FALSE;
}

Window CaptureTo(Window hwnd) {
    return AsValue(SetCapture(AsHwnd(hwnd)));
}
bool EndCapture() {
    return ReleaseCapture() != FALSE;
}
Window CaptureWindow() {
    return AsValue(GetCapture());
}

// A null rect invalidates the whole client area.
bool InvalidateArea(Window hwnd, const Rect* rect, bool erase) {
    RECT area{};
    if (rect != nullptr) {
        area = RECT{rect->left, rect->top, rect->right, rect->bottom};
    }
    return InvalidateRect(AsHwnd(hwnd), rect != nullptr ? &area : nullptr, erase) != FALSE;
}
bool ValidateArea(Window hwnd, const Rect* rect) {
    RECT area{};
    if (rect != nullptr) {
        area = RECT{rect->left, rect->top, rect->right, rect->bottom};
    }
    return ValidateRect(AsHwnd(hwnd), rect != nullptr ? &area : nullptr) != FALSE;
}
bool UpdateNow(Window hwnd) {
    return UpdateWindow(AsHwnd(hwnd)) != FALSE;
}

}  // namespace platform::native
