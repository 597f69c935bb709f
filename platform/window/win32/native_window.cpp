// The system side of the window bridge: user32 and gdi32 calls, and the
// one window procedure every window of our classes has.
#include "platform/window/win32/native_window.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace platform::native {

// Our records must never be taken for the system's: both layouts are
// translated at the bridge (kCreateMessage, kCopyDataMessage).
static_assert(sizeof(COPYDATASTRUCT) == 24, "the system's COPYDATASTRUCT has a 64-bit dwData");
static_assert(sizeof(CopyData) == 24);
static_assert(sizeof(Rect) == sizeof(RECT));
static_assert(WM_CREATE == kCreateMessage && WM_COPYDATA == kCopyDataMessage);

namespace {

constexpr UINT kModKeyUp = 0x1000;  // the unit's MOD_KEYUP
constexpr UINT kModifierMask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

Procedure procedure_ = nullptr;
WindowGone gone_ = nullptr;

HWND AsHwnd(Window value) {
    return reinterpret_cast<HWND>(value);
}
Window AsValue(HWND hwnd) {
    return reinterpret_cast<Window>(hwnd);
}
const wchar_t* Wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

// The messages of the unit's window system, which our procedures see; the
// system's own (non-client, cursor, activation details...) go to its
// default processing. WM_ERASEBKGND is answered here, because the system's
// comes with a device context of its own (StartPaint).
bool KnownMessage(UINT message) {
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

// One window's pixels and its painting state.
struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    std::uint16_t* bits = nullptr;
};

struct PaintState {
    PAINTSTRUCT paint{};
    bool eraseAsked = false;
};

std::mutex& SurfaceMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<HWND, Surface>& Surfaces() {
    static auto* surfaces = new std::map<HWND, Surface>();
    return *surfaces;
}
std::mutex& PaintMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<HWND, PaintState>& Paints() {
    static auto* paints = new std::map<HWND, PaintState>();
    return *paints;
}

void FreeSurface(HWND hwnd) {
    {
        std::lock_guard lock(SurfaceMutex());
        const auto it = Surfaces().find(hwnd);
        if (it != Surfaces().end()) {
            SelectObject(it->second.dc, it->second.previous);
            DeleteDC(it->second.dc);
            DeleteObject(it->second.bitmap);
            Surfaces().erase(it);
        }
    }
    std::lock_guard lock(PaintMutex());
    Paints().erase(hwnd);
}

// Copies `area` of the window's surface onto `dc`, the window's.
void BlitSurface(HWND hwnd, HDC dc, const RECT& area) {
    std::lock_guard lock(SurfaceMutex());
    const auto it = Surfaces().find(hwnd);
    if (it == Surfaces().end() || area.right <= area.left || area.bottom <= area.top) {
        return;
    }
    GdiFlush();
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, it->second.dc,
           area.left, area.top, SRCCOPY);
}

void NoteEraseAsked(HWND hwnd) {
    std::lock_guard lock(PaintMutex());
    Paints()[hwnd].eraseAsked = true;
}

// Hot keys registered through RegisterKey.
struct HotKey {
    HWND hwnd;
    int id;
    UINT modifiers;
    UINT virtualKey;
};
std::mutex& HotKeyMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<HotKey>& HotKeys() {
    static auto* keys = new std::vector<HotKey>();
    return *keys;
}
HHOOK keyboardHook_ = nullptr;

UINT ModifiersDown() {
    UINT modifiers = 0;
    if ((GetAsyncKeyState(VK_MENU) & 0x8000) != 0)
        modifiers |= MOD_ALT;
    if ((GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0)
        modifiers |= MOD_CONTROL;
    if ((GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0)
        modifiers |= MOD_SHIFT;
    if ((GetAsyncKeyState(VK_LWIN) & 0x8000) != 0 || (GetAsyncKeyState(VK_RWIN) & 0x8000) != 0) {
        modifiers |= MOD_WIN;
    }
    return modifiers;
}

// The release half of MOD_KEYUP hot keys: the system knows only presses.
LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && (wParam == WM_KEYUP || wParam == WM_SYSKEYUP)) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        const UINT modifiers = ModifiersDown();
        std::lock_guard lock(HotKeyMutex());
        for (const HotKey& hotKey : HotKeys()) {
            if ((hotKey.modifiers & kModKeyUp) != 0 && hotKey.virtualKey == key->vkCode &&
                (hotKey.modifiers & kModifierMask) == modifiers) {
                PostMessageW(hotKey.hwnd, WM_HOTKEY, static_cast<WPARAM>(hotKey.id),
                             MAKELPARAM(hotKey.modifiers, hotKey.virtualKey));
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The press: the lParam the unit gives, whatever the system put there.
void NormaliseHotKey(MSG& msg) {
    if (msg.message != WM_HOTKEY || (LOWORD(msg.lParam) & kModKeyUp) != 0) {
        return;
    }
    std::lock_guard lock(HotKeyMutex());
    for (const HotKey& hotKey : HotKeys()) {
        if (hotKey.hwnd == msg.hwnd && hotKey.id == static_cast<int>(msg.wParam)) {
            msg.lParam = MAKELPARAM(hotKey.modifiers & ~kModKeyUp, hotKey.virtualKey);
            return;
        }
    }
}

// The shell hook's stand-in.
struct Watch {
    std::vector<HWND> watchers;                            // windows that asked for the notices
    std::vector<HWND> bySystem;                            // of those, the ones the system serves
    std::map<HWND, DWORD> windows;                         // announced windows and their processes
    std::map<DWORD, std::pair<HANDLE, HANDLE>> processes;  // process, wait
    HWINEVENTHOOK hook = nullptr;
    HANDLE sweep = nullptr;  // timer-queue timer of SweepGone
    UINT message = 0;
};

// How often announced windows are looked for, where the system tells
// nobody of a window destroyed while its process lives (Wine 8 sends no
// EVENT_OBJECT_DESTROY out of context).
constexpr DWORD kSweepPeriodMs = 100;
std::mutex& WatchMutex() {
    static std::mutex mutex;
    return mutex;
}
Watch& Watched() {
    static auto* watch = new Watch();
    return *watch;
}

// With the watch locked.
void Announce(Watch& watch, WPARAM code, HWND hwnd) {
    for (const HWND watcher : watch.watchers) {
        if (watcher != hwnd) {
            PostMessageW(watcher, watch.message, code, reinterpret_cast<LPARAM>(hwnd));
        }
    }
}

void CALLBACK ProcessEnded(void* context, BOOLEAN) {
    const auto pid = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(context));
    std::lock_guard lock(WatchMutex());
    Watch& watch = Watched();
    for (auto it = watch.windows.begin(); it != watch.windows.end();) {
        if (it->second == pid) {
            Announce(watch, 2 /* HSHELL_WINDOWDESTROYED */, it->first);
            it = watch.windows.erase(it);
        } else {
            ++it;
        }
    }
    const auto process = watch.processes.find(pid);
    if (process != watch.processes.end()) {
        UnregisterWaitEx(process->second.second, nullptr);
        CloseHandle(process->second.first);
        watch.processes.erase(process);
    }
}

void CALLBACK SweepGone(void*, BOOLEAN) {
    std::lock_guard lock(WatchMutex());
    Watch& watch = Watched();
    for (auto it = watch.windows.begin(); it != watch.windows.end();) {
        if (!IsWindow(it->first)) {
            Announce(watch, 2 /* HSHELL_WINDOWDESTROYED */, it->first);
            it = watch.windows.erase(it);
        } else {
            ++it;
        }
    }
}

bool Watchable(HWND hwnd) {
    if (!IsWindow(hwnd) || GetAncestor(hwnd, GA_PARENT) != GetDesktopWindow()) {
        return false;  // gone already, a child or a message-only window
    }
    wchar_t className[16] = {};
    GetClassNameW(hwnd, className, 16);
    return lstrcmpiW(className, L"IME") != 0;  // the input method's own windows
}

void CALLBACK WindowEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD,
                          DWORD) {
    if (hwnd == nullptr || object != OBJID_WINDOW || child != CHILDID_SELF) {
        return;
    }
    const bool created = event == EVENT_OBJECT_CREATE || event == EVENT_OBJECT_SHOW;
    if (created && !Watchable(hwnd)) {
        return;
    }
    DWORD pid = 0;
    if (created) {
        GetWindowThreadProcessId(hwnd, &pid);
    }
    std::lock_guard lock(WatchMutex());
    Watch& watch = Watched();
    const bool known = watch.windows.count(hwnd) != 0;
    if (event == EVENT_OBJECT_DESTROY) {
        if (known) {
            Announce(watch, 2 /* HSHELL_WINDOWDESTROYED */, hwnd);
            watch.windows.erase(hwnd);
        }
        return;
    }
    if (known || pid == 0) {
        return;
    }
    watch.windows[hwnd] = pid;
    Announce(watch, 1 /* HSHELL_WINDOWCREATED */, hwnd);
    if (watch.processes.count(pid) == 0) {
        const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        HANDLE wait = nullptr;
        if (process != nullptr &&
            RegisterWaitForSingleObject(&wait, process, &ProcessEnded,
                                        reinterpret_cast<void*>(static_cast<std::uintptr_t>(pid)),
                                        INFINITE, WT_EXECUTEONLYONCE)) {
            watch.processes[pid] = {process, wait};
        } else if (process != nullptr) {
            CloseHandle(process);
        }
    }
}

LRESULT CALLBACK WindowThunk(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) {
        NoteEraseAsked(hwnd);
        return 1;
    }
    if (message == WM_NCDESTROY) {
        const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
        FreeSurface(hwnd);
        if (gone_ != nullptr) {
            gone_(AsValue(hwnd));
        }
        return result;
    }
    if (procedure_ == nullptr || !KnownMessage(message)) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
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
        if (copy == nullptr) {
            return FALSE;
        }
        CopyData data{copy->dwData, copy->cbData, copy->lpData};
        return procedure_(AsValue(hwnd), message, wParam, reinterpret_cast<std::intptr_t>(&data));
    }
    return procedure_(AsValue(hwnd), message, wParam, lParam);
}

// Our CopyData as the system's record, for a WM_COPYDATA leaving us.
struct OutgoingCopy {
    COPYDATASTRUCT record{};
    LPARAM Take(std::uint32_t message, std::intptr_t lParam) {
        if (message != WM_COPYDATA || lParam == 0) {
            return lParam;
        }
        const auto* data = reinterpret_cast<const CopyData*>(lParam);
        record.dwData = data->data;
        record.cbData = data->size;
        record.lpData = const_cast<void*>(data->bytes);
        return reinterpret_cast<LPARAM>(&record);
    }
};

void FromSystem(const MSG& from, Message* to) {
    *to = Message{AsValue(from.hwnd), from.message, from.wParam, from.lParam,
                  from.time,          from.pt.x,    from.pt.y};
}

}  // namespace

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

bool EnrolClass(const char16_t* name) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &WindowThunk;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    windowClass.lpszClassName = Wide(name);
    return RegisterClassW(&windowClass) != 0;
}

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
bool WindowOfThisProcess(Window hwnd) {
    DWORD pid = 0;
    return hwnd != 0 && GetWindowThreadProcessId(AsHwnd(hwnd), &pid) != 0 &&
           pid == GetCurrentProcessId();
}

bool OnWindowThread(Window hwnd) {
    return GetWindowThreadProcessId(AsHwnd(hwnd), nullptr) == GetCurrentThreadId();
}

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
std::intptr_t SetUserData(Window hwnd, std::intptr_t value) {
    return SetWindowLongPtrW(AsHwnd(hwnd), GWLP_USERDATA, value);
}

bool SetTitle(Window hwnd, const char16_t* text) {
    return SetWindowTextW(AsHwnd(hwnd), Wide(text)) != FALSE;
}
int Title(Window hwnd, char16_t* buffer, int maxCount) {
    return InternalGetWindowText(AsHwnd(hwnd), reinterpret_cast<wchar_t*>(buffer), maxCount);
}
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

bool PostTo(Window hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    return PostMessageW(AsHwnd(hwnd), message, wParam, lParam) != FALSE;
}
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

int NextMessage(Message* msg, Window filter, std::uint32_t min, std::uint32_t max) {
    MSG system{};
    const BOOL got = GetMessageW(&system, AsHwnd(filter), min, max);
    if (got == -1) {
        return -1;
    }
    NormaliseHotKey(system);
    FromSystem(system, msg);
    return got != 0 ? 1 : 0;
}
bool PeekNextMessage(Message* msg, Window filter, std::uint32_t min, std::uint32_t max,
                     bool remove) {
    MSG system{};
    if (!PeekMessageW(&system, AsHwnd(filter), min, max, remove ? PM_REMOVE : PM_NOREMOVE)) {
        return false;
    }
    NormaliseHotKey(system);
    FromSystem(system, msg);
    return true;
}
std::intptr_t DispatchOne(const Message& msg) {
    MSG system{AsHwnd(msg.hwnd), msg.message, msg.wParam, msg.lParam, msg.time, {msg.x, msg.y}};
    return DispatchMessageW(&system);
}
void PostQuit(int exitCode) {
    PostQuitMessage(exitCode);
}

std::uintptr_t StartTimer(Window hwnd, std::uintptr_t id, std::uint32_t realMs) {
    return SetTimer(AsHwnd(hwnd), id, realMs, nullptr);
}
bool StopTimer(Window hwnd, std::uintptr_t id) {
    return KillTimer(AsHwnd(hwnd), id) != FALSE;
}

bool RegisterKey(Window hwnd, int id, std::uint32_t modifiers, std::uint32_t virtualKey) {
    // The system's MOD_KEYUP differs (or is missing): register the press,
    // the keyboard hook sees the release.
    if (!RegisterHotKey(AsHwnd(hwnd), id, modifiers & kModifierMask, virtualKey)) {
        return false;
    }
    std::lock_guard lock(HotKeyMutex());
    auto& keys = HotKeys();
    keys.erase(
        std::remove_if(keys.begin(), keys.end(),
                       [&](const HotKey& k) { return k.hwnd == AsHwnd(hwnd) && k.id == id; }),
        keys.end());
    keys.push_back(HotKey{AsHwnd(hwnd), id, modifiers, virtualKey});
    if ((modifiers & kModKeyUp) != 0 && keyboardHook_ == nullptr) {
        keyboardHook_ =
            SetWindowsHookExW(WH_KEYBOARD_LL, &KeyboardHook, GetModuleHandleW(nullptr), 0);
    }
    return true;
}

bool UnregisterKey(Window hwnd, int id) {
    if (!UnregisterHotKey(AsHwnd(hwnd), id)) {
        return false;
    }
    std::lock_guard lock(HotKeyMutex());
    auto& keys = HotKeys();
    keys.erase(
        std::remove_if(keys.begin(), keys.end(),
                       [&](const HotKey& k) { return k.hwnd == AsHwnd(hwnd) && k.id == id; }),
        keys.end());
    return true;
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

bool WatchWindows(Window value, bool enable) {
    const HWND hwnd = AsHwnd(value);
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    std::lock_guard lock(WatchMutex());
    Watch& watch = Watched();
    auto& watchers = watch.watchers;
    const bool bySystem =
        std::find(watch.bySystem.begin(), watch.bySystem.end(), hwnd) != watch.bySystem.end();
    if (!enable) {
        if (bySystem) {
            DeregisterShellHookWindow(hwnd);
            watch.bySystem.erase(std::find(watch.bySystem.begin(), watch.bySystem.end(), hwnd));
        }
        watchers.erase(std::remove(watchers.begin(), watchers.end(), hwnd), watchers.end());
        if (watchers.empty() && watch.hook != nullptr) {
            UnhookWinEvent(watch.hook);
            watch.hook = nullptr;
            // Not waiting for a running sweep: it needs the lock held here.
            DeleteTimerQueueTimer(nullptr, watch.sweep, nullptr);
            watch.sweep = nullptr;
        }
        return true;
    }
    if (bySystem || std::find(watchers.begin(), watchers.end(), hwnd) != watchers.end()) {
        return true;
    }
    if (RegisterShellHookWindow(hwnd)) {
        watch.bySystem.push_back(hwnd);
        return true;
    }
    watch.message = RegisterWindowMessageW(L"SHELLHOOK");
    if (watch.hook == nullptr) {
        watch.hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, nullptr, &WindowEvent,
                                     0, 0, WINEVENT_OUTOFCONTEXT);
        if (watch.hook == nullptr) {
            return false;
        }
        CreateTimerQueueTimer(&watch.sweep, nullptr, &SweepGone, nullptr, kSweepPeriodMs,
                              kSweepPeriodMs, WT_EXECUTEDEFAULT);
    }
    watchers.push_back(hwnd);
    return true;
}

std::uint16_t* SurfacePixels(Window value) {
    const HWND hwnd = AsHwnd(value);
    std::lock_guard lock(SurfaceMutex());
    auto& surfaces = Surfaces();
    const auto found = surfaces.find(hwnd);
    if (found != surfaces.end()) {
        return found->second.bits;
    }
    if (!IsWindow(hwnd)) {
        return nullptr;
    }
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = kSurfaceWidth;
    info.header.biHeight = -kSurfaceHeight;  // rows top down, as ours
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    Surface surface;
    void* bits = nullptr;
    surface.bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                      &bits, nullptr, 0);
    if (surface.bitmap == nullptr) {
        return nullptr;
    }
    surface.dc = CreateCompatibleDC(nullptr);
    surface.previous = SelectObject(surface.dc, surface.bitmap);
    surface.bits = static_cast<std::uint16_t*>(bits);
    surfaces[hwnd] = surface;
    return surface.bits;
}

void ShowSurface(Window value, const Rect& area) {
    const HWND hwnd = AsHwnd(value);
    const HDC dc = GetDC(hwnd);
    if (dc == nullptr) {
        return;
    }
    BlitSurface(hwnd, dc, RECT{area.left, area.top, area.right, area.bottom});
    ReleaseDC(hwnd, dc);
}

bool StartPaint(Window value, Rect* update, bool* erase) {
    const HWND hwnd = AsHwnd(value);
    PAINTSTRUCT paint{};
    if (BeginPaint(hwnd, &paint) == nullptr) {
        return false;
    }
    std::lock_guard lock(PaintMutex());
    PaintState& state = Paints()[hwnd];
    *erase = state.eraseAsked || paint.fErase;
    state.eraseAsked = false;
    state.paint = paint;
    *update =
        Rect{paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom};
    return true;
}

void FinishPaint(Window value) {
    const HWND hwnd = AsHwnd(value);
    PAINTSTRUCT paint{};
    {
        std::lock_guard lock(PaintMutex());
        const auto it = Paints().find(hwnd);
        if (it == Paints().end() || it->second.paint.hdc == nullptr) {
            return;
        }
        paint = it->second.paint;
        it->second.paint = PAINTSTRUCT{};
    }
    BlitSurface(hwnd, paint.hdc, paint.rcPaint);
    EndPaint(hwnd, &paint);
}

void PaintFromSurface(Window value) {
    const HWND hwnd = AsHwnd(value);
    SurfacePixels(value);  // a window never drawn on shows its black surface
    PAINTSTRUCT paint{};
    if (BeginPaint(hwnd, &paint) == nullptr) {
        return;
    }
    {
        std::lock_guard lock(PaintMutex());
        Paints()[hwnd].eraseAsked = false;
    }
    BlitSurface(hwnd, paint.hdc, paint.rcPaint);
    EndPaint(hwnd, &paint);
}

}  // namespace platform::native
