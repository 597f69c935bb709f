// The system side of the shell hook notices: the system's shell hook where
// it has one (Wine's RegisterShellHookWindow fails), otherwise a WinEvent
// hook for windows created, a wait on each process that made one, and a
// sweep for windows destroyed while their process lives.
#include "platform/window/win32/native_shell_watch.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::native {

namespace {

HWND AsHwnd(Window value) {
    return reinterpret_cast<HWND>(value);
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

// With the watch locked: the window is followed, and its process waited for.
void Track(Watch& watch, HWND hwnd, DWORD pid) {
    watch.windows[hwnd] = pid;
    if (watch.processes.count(pid) != 0) {
        return;
    }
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
    const bool created = event == EVENT_OBJECT_CREATE;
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
    Track(watch, hwnd, pid);
    Announce(watch, 1 /* HSHELL_WINDOWCREATED */, hwnd);
}

// The windows there before the first watcher: their end is told as well
// (the device's shell hook knows every window), their making was not.
BOOL CALLBACK TrackExisting(HWND hwnd, LPARAM context) {
    auto& watch = *reinterpret_cast<Watch*>(context);
    DWORD pid = 0;
    if (Watchable(hwnd) && GetWindowThreadProcessId(hwnd, &pid) != 0 && pid != 0 &&
        watch.windows.count(hwnd) == 0) {
        Track(watch, hwnd, pid);
    }
    return TRUE;
}

}  // namespace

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
        watch.hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_DESTROY, nullptr,
                                     &WindowEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
        if (watch.hook == nullptr) {
            return false;
        }
        CreateTimerQueueTimer(&watch.sweep, nullptr, &SweepGone, nullptr, kSweepPeriodMs,
                              kSweepPeriodMs, WT_EXECUTEDEFAULT);
        EnumWindows(&TrackExisting, reinterpret_cast<LPARAM>(&watch));
    }
    watchers.push_back(hwnd);
    return true;
}

}  // namespace platform::native
