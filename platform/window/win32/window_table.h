// What this process keeps of its windows beside the system's: the
// procedures of our classes, icons, the drawing not yet shown, the timers
// with procedures. Shared by the winuser.h and window_paint.h functions.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/winuser.h"

namespace platform::window::win32 {

class WindowTable {
public:
    static WindowTable& Get();

    void AddClass(std::u16string_view name, WNDPROC proc);
    WNDPROC ClassProcedure(std::u16string_view name);

    // The window takes its procedure at its first message.
    void Adopt(HWND hwnd, WNDPROC proc);
    WNDPROC Procedure(HWND hwnd);
    bool Has(HWND hwnd);
    void Drop(HWND hwnd);

    HICON Icon(HWND hwnd, bool big);
    HICON SetIcon(HWND hwnd, bool big, HICON icon);

    // Drawing into the window's surface that the window does not show yet;
    // true when it is the first since the window last showed its surface.
    bool Damage(HWND hwnd, const RECT& rect);
    std::optional<RECT> TakeDamage(HWND hwnd);
    std::vector<std::pair<HWND, RECT>> TakeAllDamage();
    std::atomic<std::uint64_t>* WriteStamp(HWND hwnd);

    void SetTimerProc(HWND hwnd, std::uintptr_t id, TIMERPROC proc);
    TIMERPROC TimerProc(HWND hwnd, std::uintptr_t id);

private:
    struct Entry {
        WNDPROC proc = nullptr;
        HICON bigIcon = nullptr;
        HICON smallIcon = nullptr;
        std::optional<RECT> damage;
        std::unique_ptr<std::atomic<std::uint64_t>> writeStamp =
            std::make_unique<std::atomic<std::uint64_t>>(0);
    };

    std::mutex mutex_;
    std::map<std::u16string, WNDPROC> classes_;
    std::map<HWND, Entry> windows_;
    std::map<std::pair<HWND, std::uintptr_t>, TIMERPROC> timerProcs_;
};

// Calls the window's procedure as the system would (BeginPaint's
// WM_ERASEBKGND with our device context); 0 for a window not ours.
LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Shows on the screen what was drawn into the windows' surfaces.
void ShowDamage(HWND hwnd);
void ShowAllDamage();

}  // namespace platform::window::win32
