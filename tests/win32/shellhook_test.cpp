// The "SHELLHOOK" notices for another process's windows: created, destroyed
// while the process lives, and gone with the process that ended, also for
// windows made before the watcher asked.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/window/winuser.h"
#include "tests/win32/check.h"
#include "tests/win32/message_pump.h"
#include "tests/win32/native_test_support.h"

namespace {

// This program is both the watcher and, when started with --peer, the peer; both register this
// class, and the watcher finds the peer's windows by class and title.
constexpr char16_t kClass[] = u"WinTestShellHook";
// Private messages posted to a peer window; they are acted on in the peer process by the same
// procedure.
constexpr UINT kDestroySecond = WM_USER + 2;
constexpr UINT kEndProcess = WM_USER + 1;

// Stays zero until registered; the shellHook != 0 test keeps message 0 from being taken as a
// notice before then.
UINT shellHook = 0;
struct Notice {
    WPARAM code;
    HWND hwnd;
};
// Notices in arrival order; Noticed scans them all, so a notice counts whenever it arrived.
std::vector<Notice> notices;

LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == shellHook && shellHook != 0) {
        // A shell hook notice carries its code in wParam and the window in lParam.
        notices.push_back(Notice{wParam, reinterpret_cast<HWND>(lParam)});
        return 0;
    }
    if (message == kDestroySecond) {
        // Runs in the peer and destroys only the second window, so the first must not be reported
        // destroyed.
        DestroyWindow(FindWindowW(kClass, u"peer second"));
        return 0;
    }
    if (message == kEndProcess) {
        // The process leaves without destroying its windows, so their destroyed notices can come
        // only from the process ending.
        std::exit(0);  // windows left behind: the system cleans them up
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool Noticed(WPARAM code, HWND hwnd) {
    for (const Notice& notice : notices) {
        if (notice.code == code && notice.hwnd == hwnd) {
            return true;
        }
    }
    return false;
}

HWND MakeWindow(const char16_t* title) {
    return CreateWindowExW(0, kClass, title, WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr,
                           nullptr, nullptr);
}

// The peer makes its two windows, then pumps until GetMessageW returns 0 or a kEndProcess message
// calls exit.
int RunPeer() {
    MakeWindow(u"peer first");
    MakeWindow(u"peer second");
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        DispatchMessageW(&msg);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.lpszClassName = kClass;
    // Registered before the --peer branch because both roles create windows of this class.
    if (!RegisterClassW(&windowClass)) {
        return 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--peer") == 0) {
        return RunPeer();
    }
    const HWND watcher = MakeWindow(u"watcher");
    shellHook = RegisterWindowMessageW(u"SHELLHOOK");

    // A process whose windows were there before the watcher asked (the
    // middleware starts before the player): their end is told too, their
    // making not.
    const std::uintptr_t earlier = wintest::native::StartSelf(u"--peer");
    CHECK(earlier != 0);
    HWND earlierFirst = nullptr;
    // Waits until both peer windows exist before registering at the next step, so their creation
    // comes before the watcher asked.
    CHECK(wintest::PumpUntil(
        [&] {
            earlierFirst = FindWindowW(kClass, u"peer first");
            return earlierFirst != nullptr && FindWindowW(kClass, u"peer second") != nullptr;
        },
        10000));
    CHECK(RegisterShellHookWindow(watcher));
    PostMessageW(earlierFirst, kEndProcess, 0, 0);
    CHECK(wintest::native::WaitForExit(earlier, 10000));
    CHECK(wintest::PumpUntil([&] { return Noticed(HSHELL_WINDOWDESTROYED, earlierFirst); }, 10000));
    // A window made before registration is reported when it ends, never when it was made.
    CHECK(!Noticed(HSHELL_WINDOWCREATED, earlierFirst));
    wintest::native::EndProcess(earlier);
    // Cleared so the earlier process's notices cannot satisfy the checks on the second peer.
    notices.clear();

    const std::uintptr_t peer = wintest::native::StartSelf(u"--peer");
    CHECK(peer != 0);
    HWND first = nullptr;
    HWND second = nullptr;
    // Here the peer starts after registration, so both windows must also be reported as created.
    CHECK(wintest::PumpUntil(
        [&] {
            first = FindWindowW(kClass, u"peer first");
            second = FindWindowW(kClass, u"peer second");
            return first != nullptr && second != nullptr && Noticed(HSHELL_WINDOWCREATED, first) &&
                   Noticed(HSHELL_WINDOWCREATED, second);
        },
        10000));

    // Posted to the second window, whose procedure in the peer destroys it while the process keeps
    // running.
    PostMessageW(second, kDestroySecond, 0, 0);
    CHECK(wintest::PumpUntil([&] { return Noticed(HSHELL_WINDOWDESTROYED, second); }, 10000));
    CHECK(!Noticed(HSHELL_WINDOWDESTROYED, first));

    // Ends the peer with the first window still open; its destroyed notice must follow the
    // process's exit.
    PostMessageW(first, kEndProcess, 0, 0);
    CHECK(wintest::native::WaitForExit(peer, 10000));
    CHECK(wintest::PumpUntil([&] { return Noticed(HSHELL_WINDOWDESTROYED, first); }, 10000));
    wintest::native::EndProcess(peer);

    // Deregistered: no more notices.
    CHECK(DeregisterShellHookWindow(watcher));
    notices.clear();
    const HWND own = MakeWindow(u"after");
    // A condition that is never true makes PumpUntil run its full 300 ms, giving any stray notice
    // time to arrive; the result is ignored on purpose.
    wintest::PumpUntil([] { return false; }, 300);
    CHECK(!Noticed(HSHELL_WINDOWCREATED, own));
    DestroyWindow(own);
    DestroyWindow(watcher);
    return wintest::Finish("shellhook_test");
}
