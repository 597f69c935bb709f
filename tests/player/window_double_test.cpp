// The in-process window system as the player's tests lean on it: a hung
// fake window (a send to it runs out instead of being answered, and its late
// end leaves nothing dangling), and dialogs under one double after another.
#include <gtest/gtest.h>

#include "platform/kernel/clock.h"
#include "platform/kernel/last_error.h"
#include "platform/window/framework.h"
#include "platform/window/local_window_system.h"
#include "platform/window/winuser.h"

namespace {

constexpr UINT kQuestion = WM_USER + 7;

TEST(FakeProcessHangTest, SendsToAHungWindowRunOutAndAreRecorded) {
    platform::window::LocalWindowSystem windows;
    auto& process = windows.AddProcess("stuck");
    const HWND window = process.CreateWindow(u"Stuck", u"stuck", RECT{0, 0, 10, 10}, false,
                                             [](HWND, UINT, WPARAM, LPARAM) { return 42; });
    std::uintptr_t result = 0;
    EXPECT_EQ(SendMessageTimeoutW(window, kQuestion, 1, 2, SMTO_NORMAL, 100, &result), 1);
    EXPECT_EQ(result, 42u);

    process.SetHung(window, true);
    result = 99;
    EXPECT_EQ(SendMessageTimeoutW(window, kQuestion, 3, 4, SMTO_NORMAL, 100, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(result, 0u);
    ASSERT_EQ(process.ReceivedOf(kQuestion).size(), 2u);
    EXPECT_EQ(process.ReceivedOf(kQuestion)[1].wParam, 3u);
    // Posts still arrive.
    EXPECT_TRUE(PostMessageW(window, kQuestion, 5, 6));
    EXPECT_EQ(process.ReceivedOf(kQuestion).size(), 3u);

    // The process ends with the send still pending: the sender gave up long
    // ago, and its callback must find nothing of the sender's stack.
    windows.RemoveProcess(process);
    EXPECT_EQ(SendMessageTimeoutW(window, kQuestion, 0, 0, SMTO_NORMAL, 100, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(FakeProcessHangTest, AnsweringAgainAfterAHang) {
    platform::window::LocalWindowSystem windows;
    auto& process = windows.AddProcess("stuck");
    const HWND window = process.CreateWindow(u"Stuck", u"stuck", RECT{0, 0, 10, 10}, false,
                                             [](HWND, UINT, WPARAM, LPARAM) { return 7; });
    process.SetHung(window, true);
    EXPECT_EQ(SendMessageW(window, kQuestion, 0, 0), 0);
    process.SetHung(window, false);
    EXPECT_EQ(SendMessageW(window, kQuestion, 0, 0), 7);
}

TEST(WindowDoubleTest, DialogsOpenUnderEachNewWindowSystem) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        platform::window::LocalWindowSystem windows;
        platform::window::CDialog dialog(1);
        ASSERT_TRUE(dialog.CreateModalWindow());
        EXPECT_TRUE(IsWindow(dialog.m_hWnd));
        dialog.FinishModal();
    }
}

}  // namespace
