/*
 * Reaches the desktop through Win32. It lists top-level windows with their owning process names
 * and injects mouse and keyboard input through SendInput. It captures the screen into a 16-bit DIB
 * and copies it out as tightly packed RGB565 rows. It can also switch standard output to binary so
 * those rows can be written raw.
 */
#include "unit/devctl/win32/native_desktop.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/window/win32/native_dib565.h"

namespace platform::native {

namespace {

// Relies on wchar_t being 16 bits on Windows; the text must be null-terminated.
std::u16string Utf16(const wchar_t* text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// Yields "?" when the process cannot be opened or its image name cannot be read. Otherwise the
// folder and a case-insensitive ".exe" are dropped and non-ASCII characters become '?':
// "C:\\x\\Orlu_CAV.EXE" gives "Orlu_CAV".
std::string ProcessName(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        return "?";
    }
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    std::string name = "?";
    if (QueryFullProcessImageNameW(process, 0, path, &length)) {
        std::wstring file(path, length);
        // With no separator, find_last_of gives npos, and npos + 1 wraps to 0, keeping the whole
        // name.
        file = file.substr(file.find_last_of(L"\\/") + 1);
        // The size must exceed 4, so a name that is just ".exe" keeps its suffix.
        if (file.size() > 4 && _wcsicmp(file.c_str() + file.size() - 4, L".exe") == 0) {
            file.resize(file.size() - 4);
        }
        name.clear();
        for (wchar_t c : file) {
            name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
    }
    CloseHandle(process);
    return name;
}

// EnumWindows callback; context is the output vector. Returning TRUE for skipped windows keeps
// enumeration going.
BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM context) {
    auto* list = reinterpret_cast<std::vector<DesktopWindow>*>(context);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    // Class names and titles longer than 255 characters are truncated by the fixed buffers.
    wchar_t className[256] = L"";
    GetClassNameW(hwnd, className, 256);
    // Leaves out devctl's own windows and IME-class windows.
    if (pid == GetCurrentProcessId() || _wcsicmp(className, L"IME") == 0) {
        return TRUE;
    }
    wchar_t title[256] = L"";
    GetWindowTextW(hwnd, title, 256);
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    DesktopWindow w;
    w.hwnd = reinterpret_cast<std::uintptr_t>(hwnd);
    w.className = Utf16(className);
    w.title = Utf16(title);
    w.left = rect.left;
    w.top = rect.top;
    w.right = rect.right;
    w.bottom = rect.bottom;
    w.visible = IsWindowVisible(hwnd) != FALSE;
    w.topmost = (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    w.foreground = GetForegroundWindow() == hwnd;
    w.process = ProcessName(pid);
    w.pid = pid;
    list->push_back(std::move(w));
    return TRUE;
}

}  // namespace

std::vector<DesktopWindow> TopLevelWindows() {
    std::vector<DesktopWindow> list;
    // Windows come in the order EnumWindows reports them.
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&list));
    return list;
}

bool SendPointer(bool down, int x, int y) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    // Width and height minus one are divisors below, so a screen one pixel wide or high would
    // divide by zero.
    if (width <= 1 || height <= 1) {
        return false;
    }
    // Absolute coordinates run from 0 to 65535 across the screen.
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Maps pixels onto 0..65535, rounded to nearest. With width 800, x 400 gives (26214000 + 399)
    // / 799 = 32809, and x 799 gives exactly 65535.
    input.mi.dx = (x * 65535 + (width - 1) / 2) / (width - 1);
    input.mi.dy = (y * 65535 + (height - 1) / 2) / (height - 1);
    // One event both moves the pointer and presses or releases the left button there.
    input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE |
                       (down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
    return SendInput(1, &input, sizeof input) == 1;
}

bool SendKey(std::uint32_t virtualKey, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(virtualKey);
    // The scan code is filled from the virtual key as well as the key itself.
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return SendInput(1, &input, sizeof input) == 1;
}

bool GrabScreen565(std::vector<std::uint16_t>& pixels, int& width, int& height) {
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
    if (width <= 0 || height <= 0) {
        return false;
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDib565(width, height, &bits);
    bool ok = false;
    if (bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY) != FALSE;
        // Makes sure the blit has reached the DIB's bits before they are read.
        GdiFlush();
        // Rows of a 16-bit DIB are whole 32-bit words.
        const int stride = (width * 2 + 3) / 4 * 4;
        pixels.resize(static_cast<std::size_t>(width) * height);
        // If BitBlt failed, nothing is copied, but the vector is still resized.
        for (int y = 0; ok && y < height; ++y) {
            std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width,
                        static_cast<const char*>(bits) + static_cast<std::size_t>(y) * stride,
                        static_cast<std::size_t>(width) * 2);
        }
        // The bitmap is deselected before deletion, since a bitmap still selected into a DC cannot
        // be deleted.
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

void BinaryStandardOutput() {
    std::fflush(stdout);
    // Text already buffered is flushed first. Binary mode then stops 0x0A bytes in the pixel data
    // from being written as CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace platform::native
