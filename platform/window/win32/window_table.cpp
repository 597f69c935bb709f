/*
 * Keeps this process's records of its windows under one mutex. These are class procedures by
 * case-folded name; per-window entries holding the procedure, both icons, damage not yet shown and
 * a write stamp; and timer procedures keyed by window and id. Each member method holds the lock
 * for its whole body. The free functions at the end fetch what they need under the lock, then call
 * the window procedure or the native surface after releasing it. Drop removes a window's entry and
 * all its timer procedures together.
 */
#include "platform/window/win32/window_table.h"

#include <algorithm>

#include "platform/window/win32/native_surface.h"

namespace platform::window::win32 {

namespace {

// Class names compare without regard to case.
std::u16string ClassKey(std::u16string_view name) {
    // Only ASCII A–Z are lowered, so "MyWnd" and "MYWND" both give "mywnd"; other characters stay
    // as they are.
    std::u16string key(name);
    std::transform(key.begin(), key.end(), key.begin(), [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    });
    return key;
}

// The smallest rectangle holding both. For example, {0,0,10,10} and {5,5,20,8} give {0,0,20,10}.
RECT Union(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

void Show(HWND hwnd, const RECT& rect) {
    native::ShowSurface(reinterpret_cast<native::Window>(hwnd),
                        native::Rect{rect.left, rect.top, rect.right, rect.bottom});
}

}  // namespace

WindowTable& WindowTable::Get() {
    // Allocated once and never deleted, so the table stays usable even from other objects'
    // destructors at exit.
    static auto* table = new WindowTable();
    return *table;
}

void WindowTable::AddClass(std::u16string_view name, WNDPROC proc) {
    std::lock_guard lock(mutex_);
    classes_[ClassKey(name)] = proc;
}

WNDPROC WindowTable::ClassProcedure(std::u16string_view name) {
    std::lock_guard lock(mutex_);
    const auto it = classes_.find(ClassKey(name));
    return it == classes_.end() ? nullptr : it->second;
}

void WindowTable::Adopt(HWND hwnd, WNDPROC proc) {
    std::lock_guard lock(mutex_);
    // operator[] creates the entry, with its own zeroed write stamp, when the window is new; an
    // existing entry keeps its icons and damage.
    windows_[hwnd].proc = proc;
}

WNDPROC WindowTable::Procedure(HWND hwnd) {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second.proc;
}

bool WindowTable::Has(HWND hwnd) {
    std::lock_guard lock(mutex_);
    return windows_.count(hwnd) != 0;
}

void WindowTable::Drop(HWND hwnd) {
    std::lock_guard lock(mutex_);
    windows_.erase(hwnd);
    // Timer procedures are keyed by (window, id), so each one belonging to the dropped window is
    // erased as the loop passes it.
    for (auto it = timerProcs_.begin(); it != timerProcs_.end();) {
        it = it->first.first == hwnd ? timerProcs_.erase(it) : std::next(it);
    }
}

HICON WindowTable::Icon(HWND hwnd, bool big) {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(hwnd);
    if (it == windows_.end()) {
        return nullptr;
    }
    return big ? it->second.bigIcon : it->second.smallIcon;
}

HICON WindowTable::SetIcon(HWND hwnd, bool big, HICON icon) {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(hwnd);
    if (it == windows_.end()) {
        return nullptr;
    }
    HICON& slot = big ? it->second.bigIcon : it->second.smallIcon;
    // The previous icon of that size is returned; for a window not in the table nothing is stored
    // and null comes back.
    return std::exchange(slot, icon);
}

bool WindowTable::Damage(HWND hwnd, const RECT& rect) {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(hwnd);
    if (it == windows_.end()) {
        return false;
    }
    auto& damage = it->second.damage;
    // For example, Damage({0,0,10,10}) on a clean window returns true; a following
    // Damage({5,5,20,8}) widens the damage to {0,0,20,10} and returns false.
    const bool first = !damage.has_value();
    damage = damage ? Union(*damage, rect) : rect;
    return first;
}

std::optional<RECT> WindowTable::TakeDamage(HWND hwnd) {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(hwnd);
    if (it == windows_.end()) {
        return std::nullopt;
    }
    // Taking clears the damage, so each drawn area is shown once, and the next Damage counts as
    // the first again.
    return std::exchange(it->second.damage, std::nullopt);
}

std::vector<std::pair<HWND, RECT>> WindowTable::TakeAllDamage() {
    std::vector<std::pair<HWND, RECT>> all;
    std::lock_guard lock(mutex_);
    for (auto& [hwnd, entry] : windows_) {
        if (entry.damage) {
            all.emplace_back(hwnd, *entry.damage);
            entry.damage.reset();
        }
    }
    return all;
}

std::atomic<std::uint64_t>* WindowTable::WriteStamp(HWND hwnd) {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(hwnd);
    // The atomic is owned by the entry's unique_ptr, so the pointer stays valid until Drop erases
    // the entry.
    return it == windows_.end() ? nullptr : it->second.writeStamp.get();
}

void WindowTable::SetTimerProc(HWND hwnd, std::uintptr_t id, TIMERPROC proc) {
    std::lock_guard lock(mutex_);
    // A null procedure removes the window's or id's record instead of storing null.
    if (proc == nullptr) {
        timerProcs_.erase({hwnd, id});
    } else {
        timerProcs_[{hwnd, id}] = proc;
    }
}

TIMERPROC WindowTable::TimerProc(HWND hwnd, std::uintptr_t id) {
    std::lock_guard lock(mutex_);
    const auto it = timerProcs_.find({hwnd, id});
    return it == timerProcs_.end() ? nullptr : it->second;
}

LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const WNDPROC proc = WindowTable::Get().Procedure(hwnd);
    // A window with no recorded procedure gets 0, and nothing is called.
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}

void ShowDamage(HWND hwnd) {
    if (const auto damage = WindowTable::Get().TakeDamage(hwnd)) {
        Show(hwnd, *damage);
    }
}

void ShowAllDamage() {
    // The damage is collected under the lock; the native Show calls run after it is released.
    for (const auto& [hwnd, rect] : WindowTable::Get().TakeAllDamage()) {
        Show(hwnd, rect);
    }
}

}  // namespace platform::window::win32
