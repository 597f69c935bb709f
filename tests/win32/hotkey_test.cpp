// Hot keys as the unit has them, from real key presses (SendInput): with
// MOD_KEYUP one fires on the press and again on the release, the release
// with MOD_KEYUP in lParam's low word; without it only on the press.
#include <vector>

#include "platform/kernel/last_error.h"
#include "platform/window/winuser.h"
#include "tests/win32/check.h"
#include "tests/win32/message_pump.h"
#include "tests/win32/native_test_support.h"

namespace {

constexpr char16_t kClass[] = u"WinTestHotKey";
constexpr int kScanKey = 1;
constexpr int kPlainKey = 2;
constexpr UINT kPlainVirtualKey = 0x77;  // F8

struct HotKeyMessage {
    WPARAM id;
    LPARAM lParam;
};
std::vector<HotKeyMessage> hotKeys;

LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HOTKEY) {
        hotKeys.push_back(HotKeyMessage{wParam, lParam});
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Presses and releases a key, and runs messages until `count` hot keys came
// in (or a while longer, to see that no more come).
void Stroke(UINT virtualKey, std::size_t count) {
    CHECK(wintest::native::SendKey(virtualKey, true));
    CHECK(wintest::native::SendKey(virtualKey, false));
    CHECK(wintest::PumpUntil([&] { return hotKeys.size() >= count; }));
}

// Messages still arriving after the last expected one would show here.
void Settle() {
    const HWND probe = FindWindowW(kClass, nullptr);
    bool answered = false;
    PostMessageW(probe, WM_USER, 0, 0);
    wintest::PumpUntil([&] {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            answered = answered || msg.message == WM_USER;
            DispatchMessageW(&msg);
        }
        return answered;
    });
}

}  // namespace

int main() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.lpszClassName = kClass;
    CHECK(RegisterClassW(&windowClass));
    const HWND hwnd = CreateWindowExW(0, kClass, u"hot keys", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                      nullptr, nullptr, nullptr, nullptr);
    CHECK(hwnd != nullptr);
    SetForegroundWindow(hwnd);

    CHECK(RegisterHotKey(hwnd, kScanKey, MOD_KEYUP, VK_F7));
    CHECK(RegisterHotKey(hwnd, kPlainKey, 0, kPlainVirtualKey));
    // The combination is taken, whether or not MOD_KEYUP is asked for.
    const HWND other = CreateWindowExW(0, kClass, u"other", WS_POPUP, 0, 0, 10, 10, nullptr,
                                       nullptr, nullptr, nullptr);
    CHECK(!RegisterHotKey(other, 5, 0, VK_F7));
    CHECK_EQ(GetLastError(), ERROR_HOTKEY_ALREADY_REGISTERED);

    Stroke(VK_F7, 2);
    Settle();
    CHECK_EQ(hotKeys.size(), 2u);
    if (hotKeys.size() == 2) {
        CHECK_EQ(hotKeys[0].id, static_cast<WPARAM>(kScanKey));
        CHECK_EQ(hotKeys[0].lParam, MAKELPARAM(0, VK_F7));
        CHECK_EQ(hotKeys[1].id, static_cast<WPARAM>(kScanKey));
        CHECK_EQ(hotKeys[1].lParam, MAKELPARAM(MOD_KEYUP, VK_F7));
    }

    hotKeys.clear();
    Stroke(kPlainVirtualKey, 1);
    Settle();
    CHECK_EQ(hotKeys.size(), 1u);
    if (!hotKeys.empty()) {
        CHECK_EQ(hotKeys[0].id, static_cast<WPARAM>(kPlainKey));
        CHECK_EQ(hotKeys[0].lParam, MAKELPARAM(0, kPlainVirtualKey));
    }

    // Unregistered, the release fires nothing either.
    CHECK(UnregisterHotKey(hwnd, kScanKey));
    hotKeys.clear();
    CHECK(wintest::native::SendKey(VK_F7, true));
    CHECK(wintest::native::SendKey(VK_F7, false));
    Settle();
    CHECK_EQ(hotKeys.size(), 0u);

    DestroyWindow(other);
    DestroyWindow(hwnd);
    return wintest::Finish("hotkey_test");
}
