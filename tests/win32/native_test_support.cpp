/*
 * Carries out the test programs' direct requests to the system, passing windows and processes as
 * integer handle values. StartSelf starts this executable again and hands the caller a process
 * handle. WaitForExit waits on that handle, and EndProcess stops the process if it still runs and
 * then closes the handle. MakeCopyDataSink creates a window whose procedure stores each
 * WM_COPYDATA it gets in one file-level record, which LastCopyData returns by value.
 * SendSystemCopyData sends such records to any window.
 */
#include "tests/win32/native_test_support.h"

#include <windows.h>

#include <vector>

namespace wintest::native {

namespace {

// Overwritten by every WM_COPYDATA the sink receives, so it holds only the latest one; the sink
// procedure and LastCopyData share it.
ReceivedCopy lastCopy;

LRESULT CALLBACK SinkProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        lastCopy.received = true;
        lastCopy.data = copy->dwData;
        // The payload is copied out because lpData stays valid only while the message is being
        // handled.
        lastCopy.bytes.assign(static_cast<const char*>(copy->lpData), copy->cbData);
        lastCopy.from = static_cast<std::uintptr_t>(wParam);
        return kSinkAnswer;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

std::uintptr_t StartSelf(const std::u16string& arguments) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The path is quoted so that a folder name with spaces stays one argument when the started
    // program splits its command line.
    std::wstring line =
        L"\"" + std::wstring(path) + L"\" " + std::wstring(arguments.begin(), arguments.end());
    // CreateProcessW may write into the command line it is given, so it gets a writable copy that
    // ends in a terminator.
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return 0;
    }
    // The thread handle is not needed here. The process handle passes to the caller, and
    // EndProcess closes it.
    CloseHandle(process.hThread);
    return reinterpret_cast<std::uintptr_t>(process.hProcess);
}

bool WaitForExit(std::uintptr_t process, std::uint32_t ms) {
    return WaitForSingleObject(reinterpret_cast<HANDLE>(process), ms) == WAIT_OBJECT_0;
}

void EndProcess(std::uintptr_t process) {
    const HANDLE handle = reinterpret_cast<HANDLE>(process);
    // Only a process that is still running is terminated, but the handle is closed either way, so
    // the value must not be used after this call.
    if (WaitForSingleObject(handle, 0) != WAIT_OBJECT_0) {
        TerminateProcess(handle, 1);
    }
    CloseHandle(handle);
}

std::uint32_t ScreenPixel(std::uintptr_t hwnd, int x, int y) {
    const HWND window = reinterpret_cast<HWND>(hwnd);
    const HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

bool SendKey(std::uint32_t virtualKey, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(virtualKey);
    // The scan code is derived from the virtual key, so the event carries both, as a real
    // keyboard's press would.
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return SendInput(1, &input, sizeof(input)) == 1;
}

std::intptr_t SendSystemCopyData(std::uintptr_t to, std::uintptr_t from, std::uint64_t data,
                                 const std::string& bytes) {
    COPYDATASTRUCT copy{};
    copy.dwData = static_cast<ULONG_PTR>(data);
    copy.cbData = static_cast<DWORD>(bytes.size());
    copy.lpData = const_cast<char*>(bytes.data());
    return SendMessageW(reinterpret_cast<HWND>(to), WM_COPYDATA, static_cast<WPARAM>(from),
                        reinterpret_cast<LPARAM>(&copy));
}

std::uintptr_t MakeCopyDataSink() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &SinkProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"WinTestCopyDataSink";
    // A second call finds the class already registered. Its result is ignored, and the window is
    // still created from that class.
    RegisterClassW(&windowClass);
    return reinterpret_cast<std::uintptr_t>(
        CreateWindowExW(0, L"WinTestCopyDataSink", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                        GetModuleHandleW(nullptr), nullptr));
}

ReceivedCopy LastCopyData() {
    return lastCopy;
}

}  // namespace wintest::native
