// The system side of the unit's hot keys: the system's for the press, a
// low-level keyboard hook for the release of MOD_KEYUP ones.
#include "platform/window/win32/native_hot_keys.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform::native {

namespace {

// This bit never reaches RegisterHotKey, which gets only the bits in kModifierMask.
constexpr UINT kModKeyUp = 0x1000;  // the unit's MOD_KEYUP
constexpr UINT kModifierMask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

HWND AsHwnd(Window value) {
    return reinterpret_cast<HWND>(value);
}

// Hot keys registered through RegisterKey.
struct HotKey {
    HWND hwnd;
    int id;
    UINT modifiers;
    UINT virtualKey;
};
// Guards the list, which the keyboard hook and the register, unregister and lParam functions all
// read or change.
std::mutex& HotKeyMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<HotKey>& HotKeys() {
    // The list is allocated once on the heap and never destroyed, so it stays usable during static
    // destruction.
    static auto* keys = new std::vector<HotKey>();
    return *keys;
}
// Stays null until the first key-up registration installs the hook.
HHOOK keyboardHook_ = nullptr;

UINT ModifiersDown() {
    UINT modifiers = 0;
    // The high bit of GetAsyncKeyState means the key is down right now. Either Windows key counts
    // as MOD_WIN.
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
    // Modifiers must match exactly. A key registered as MOD_CONTROL with the key-up bit fires on
    // its release only while Ctrl alone is held. The posted lParam keeps the key-up bit, which
    // HotKeyLParam then passes through unchanged.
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
    // Each key event is passed on, so the hook never swallows keys.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

bool RegisterKey(Window hwnd, int id, std::uint32_t modifiers, std::uint32_t virtualKey) {
    // The system's MOD_KEYUP differs (or is missing): register the press,
    // the keyboard hook sees the release.
    if (!RegisterHotKey(AsHwnd(hwnd), id, modifiers & kModifierMask, virtualKey)) {
        return false;
    }
    std::lock_guard lock(HotKeyMutex());
    auto& keys = HotKeys();
    // Registering the same window and id again replaces the old entry, so the list holds at most
    // one entry for each pair.
    keys.erase(
        std::remove_if(keys.begin(), keys.end(),
                       [&](const HotKey& k) { return k.hwnd == AsHwnd(hwnd) && k.id == id; }),
        keys.end());
    keys.push_back(HotKey{AsHwnd(hwnd), id, modifiers, virtualKey});
    // The hook is needed only to see releases.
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

// The system's press message carries the system's modifiers. Here they are replaced by the
// registered ones without the key-up bit, so presses and releases can be told apart. For example,
// MOD_CONTROL with the key-up bit and virtual key 0x41 gives a press lParam of 0x0002 and 0x41,
// and a release of 0x1002 and 0x41.
std::intptr_t HotKeyLParam(Window hwnd, std::uintptr_t id, std::intptr_t lParam) {
    if ((LOWORD(lParam) & kModKeyUp) != 0) {
        return lParam;  // a release, ours already
    }
    std::lock_guard lock(HotKeyMutex());
    for (const HotKey& hotKey : HotKeys()) {
        if (hotKey.hwnd == AsHwnd(hwnd) && hotKey.id == static_cast<int>(id)) {
            return MAKELPARAM(hotKey.modifiers & ~kModKeyUp, hotKey.virtualKey);
        }
    }
    return lParam;
}

}  // namespace platform::native
