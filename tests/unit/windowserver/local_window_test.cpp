// Message queue, timer, paint and dialog semantics, through the in-process
// window system and a virtual clock.
#include <gtest/gtest.h>

#include <limits>

#include "platform/kernel/clock.h"
#include "platform/kernel/last_error.h"
#include "platform/window/client.h"
#include "platform/window/framework.h"
#include "platform/window/local_window_system.h"
#include "tests/support/test_windows.h"

using platform::window::CDialog;
using platform::window::LocalWindowSystem;
using testsupport::MakeTestWindow;
using testsupport::SeenMessages;
using testsupport::SeenOf;

namespace {

// The virtual clock is installed for the fixture's lifetime and removed in the destructor, so no
// later code reads a destroyed clock. SetUp clears what the test windows recorded in earlier
// tests.
class LocalWindows : public ::testing::Test {
protected:
    LocalWindows() { platform::InstallClock(&clock); }
    ~LocalWindows() override { platform::InstallClock(nullptr); }
    void SetUp() override { testsupport::ResetTestWindows(); }

    // Takes the next message without waiting; WM_NULL when there is none.
    UINT Next() {
        MSG msg{};
        // PM_REMOVE takes the message off the queue. WM_NULL works as "empty" because these tests
        // never post WM_NULL.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            return WM_NULL;
        }
        // Dispatching runs the window procedure. The paint test needs this, since the default
        // procedure's validation is what prevents a second WM_PAINT.
        DispatchMessageW(&msg);
        return msg.message;
    }

    // The clock starts at 1000 ms, so a 20000 ms timer falls due at tick 21000.
    platform::VirtualClock clock{1000};
    LocalWindowSystem system;
};

TEST_F(LocalWindows, PaintAndTimerComeOnlyWhenNothingElseIsQueued) {
    const HWND hwnd = MakeTestWindow(u"w", RECT{0, 0, 800, 480}, false);
    ASSERT_NE(hwnd, nullptr);
    SetTimer(hwnd, 1, 100, nullptr);
    // The timer falls due at 1100 and the clock reads 1150. It is already due, yet it must wait
    // behind the posted messages and the paint.
    clock.Advance(150);
    InvalidateRect(hwnd, nullptr, FALSE);
    PostMessageW(hwnd, WM_USER, 0, 0);
    PostMessageW(hwnd, WM_USER + 1, 0, 0);
    EXPECT_EQ(Next(), WM_USER);
    EXPECT_EQ(Next(), WM_USER + 1);
    EXPECT_EQ(Next(), static_cast<UINT>(WM_PAINT));
    // DefWindowProc validated: no second paint.
    EXPECT_EQ(Next(), static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(Next(), WM_NULL);
}

TEST_F(LocalWindows, ADueTimerIsAFlagAndReArmingRestartsItsPeriod) {
    const HWND hwnd = MakeTestWindow(u"w", RECT{0, 0, 10, 10}, false);
    SetTimer(hwnd, 6, 8000, nullptr);
    // At 8999 the 8000 ms timer is still 1 ms short of due.
    clock.Advance(7999);
    EXPECT_EQ(Next(), WM_NULL);
    clock.Advance(30000);  // several periods missed: one message
    EXPECT_EQ(Next(), static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(Next(), WM_NULL);
    clock.Advance(5000);
    // The clock reads 43999 here, so the re-armed timer is due at 51999: 7999 ms later it is still
    // pending, and 1 ms more fires it.
    SetTimer(hwnd, 6, 8000, nullptr);  // re-armed: 8000 ms from now
    clock.Advance(7999);
    EXPECT_EQ(Next(), WM_NULL);
    clock.Advance(1);
    EXPECT_EQ(Next(), static_cast<UINT>(WM_TIMER));
    EXPECT_TRUE(KillTimer(hwnd, 6));
    // The second kill fails because the first already removed timer 6.
    EXPECT_FALSE(KillTimer(hwnd, 6));
    // Periods below the platform's minimum are raised to it.
    SetTimer(hwnd, 9, 1, nullptr);
    // The 1 ms request behaves as 10 ms: nothing at 9 ms, a WM_TIMER at 10.
    clock.Advance(9);
    EXPECT_EQ(Next(), WM_NULL);
    clock.Advance(1);
    EXPECT_EQ(Next(), static_cast<UINT>(WM_TIMER));
}

TEST_F(LocalWindows, WaitingForATimerMovesTheVirtualClock) {
    const HWND hwnd = MakeTestWindow(u"w", RECT{0, 0, 10, 10}, false);
    SetTimer(hwnd, 1, 20000, nullptr);
    MSG msg{};
    // With nothing queued, GetMessageW does not block. It moves the virtual clock to the timer's
    // due time: 1000 + 20000 = 21000.
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(GetTickCount(), 21000u);
}

TEST_F(LocalWindows, CoordinatesAtTheEndsOfTheirRangeAreClampedNotWrapped) {
    // A client may ask for any rectangle; moving or exposing such a window
    // must not overflow the arithmetic on its coordinates.
    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    MakeTestWindow(u"below", RECT{0, 0, 800, 480}, true);
    auto& far = system.AddProcess("far");
    // The width kMax - kMin overflows LONG. The window's rectangle must be clamped for it to still
    // cover the 800x480 screen, as the next checks show.
    const HWND hwnd = far.CreateWindow(u"Far", u"far", RECT{kMin, kMin, kMax, kMax}, true);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(hwnd, &rect));
    EXPECT_LT(rect.left, 0);
    EXPECT_GT(rect.right, 800);
    const struct {
        int x, y, cx, cy;
        UINT flags;
    } moves[] = {
        {kMax, kMax, 0, 0, SWP_NOSIZE},  // keeps its huge size at the far end
        {kMin, kMin, kMax, kMax, 0},
        {0, 0, kMax, kMax, SWP_NOMOVE},
        {-10, -10, 20, 20, 0},
    };
    // A wrapped subtraction or addition would show up as left greater than right, or top greater
    // than bottom, after some move.
    for (const auto& move : moves) {
        ASSERT_TRUE(SetWindowPos(hwnd, nullptr, move.x, move.y, move.cx, move.cy,
                                 move.flags | SWP_NOZORDER));
        ASSERT_TRUE(GetWindowRect(hwnd, &rect));
        EXPECT_LE(rect.left, rect.right);
        EXPECT_LE(rect.top, rect.bottom);
    }
    // The last move, to (-10, -10) with size 20x20, must land exactly, showing the clamping left
    // ordinary values alone.
    EXPECT_EQ(rect.left, -10);
    EXPECT_EQ(rect.right, 10);
}

TEST_F(LocalWindows, FakeProcessesSeeBroadcastsAndAnswerSends) {
    auto& shell = system.AddProcess("shell");
    const HWND shellWindow = shell.CreateWindow(
        u"ShellClass", u"Vornhalle", RECT{0, 0, 800, 480}, true,
        [](HWND, UINT m, WPARAM, LPARAM) -> LRESULT { return m == WM_USER ? 5 : 0; });
    const HWND mine = MakeTestWindow(u"mine", RECT{0, 0, 10, 10}, false);
    const UINT closing = RegisterWindowMessageW(u"WM_DMB_CLOSE");
    // The broadcast reaches the fake process as a posted message (sent is false) and also lands in
    // this process's own queue.
    PostMessageW(HWND_BROADCAST, closing, 0, 0);
    ASSERT_EQ(shell.ReceivedOf(closing).size(), 1u);
    EXPECT_FALSE(shell.ReceivedOf(closing)[0].sent);
    EXPECT_EQ(Next(), closing);  // our own window too
    // FindWindowW finds the fake's window by its title, and the fake's procedure answers WM_USER
    // with 5.
    EXPECT_EQ(SendMessageW(FindWindowW(nullptr, u"Vornhalle"), WM_USER, 0, 0), 5);

    char bytes[] = "abc";
    // dwData is 1036 and cbData is 3, which leaves out the terminator, so the copy the fake
    // records is exactly "abc".
    COPYDATASTRUCT copy{1036, 3, bytes};
    SendMessageW(shellWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(mine),
                 reinterpret_cast<LPARAM>(&copy));
    const auto copies = shell.ReceivedOf(WM_COPYDATA);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].dwData, 1036u);
    EXPECT_EQ(copies[0].data, "abc");

    // A fake's send reaches our window at once.
    EXPECT_EQ(shell.Send(mine, WM_USER + 3, 1, 2), 0);
    EXPECT_EQ(SeenOf(WM_USER + 3).size(), 1u);

    // Removing the process takes its windows with it: the title no longer resolves, and a send to
    // the stale handle returns 0.
    system.RemoveProcess(shell);
    EXPECT_EQ(FindWindowW(nullptr, u"Vornhalle"), nullptr);
    EXPECT_EQ(SendMessageW(shellWindow, WM_USER, 0, 0), 0);
}

TEST_F(LocalWindows, AnAnsweredSendSucceedsWhateverErrorItsWindowProcedureLeft) {
    const HWND mine = MakeTestWindow(u"mine", RECT{0, 0, 10, 10}, false);
    testsupport::Answer(mine, [](UINT, WPARAM, LPARAM) -> LRESULT {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 12;
    });
    auto& other = system.AddProcess("other");
    const HWND theirs = other.CreateWindow(u"Other", u"other", RECT{0, 0, 10, 10}, false,
                                           [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
                                               SetLastError(ERROR_TIMEOUT);
                                               return 13;
                                           });
    for (const auto& [target, answer] : {std::pair{mine, 12u}, std::pair{theirs, 13u}}) {
        std::uintptr_t result = 0;
        // Both procedures set an error code, yet the answered send returns 1 and result holds each
        // procedure's return value, for the in-process window and the fake's alike.
        EXPECT_EQ(SendMessageTimeoutW(target, WM_USER, 0, 0, SMTO_ABORTIFHUNG, 100, &result), 1);
        EXPECT_EQ(result, answer);
    }
}

class TestDialog : public CDialog {
public:
    // Uses dialog template 7, which each test registers empty before creating the dialog. Every
    // message that passes through WindowProc is recorded in log.
    TestDialog() : CDialog(7) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        initialised = true;
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        // Escape goes on to the window as a key, never to the dialog manager.
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
            // FALSE passes Escape on to normal dispatch, so it never becomes the dialog manager's
            // cancel.
            return FALSE;
        }
        return CDialog::PreTranslateMessage(msg);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        log.push_back(message);
        if (message == WM_USER) {
            // EndDialog only marks the dialog as ended. ended_in_handler records that, and the
            // pushed WM_USER + 1 proves the handler ran to its end.
            EndDialog(77);
            ended_in_handler = ModalEnded();
            log.push_back(WM_USER + 1);  // the handler goes on after EndDialog
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
    bool initialised = false;
    bool ended_in_handler = false;
    std::vector<UINT> log;
};

TEST_F(LocalWindows, ModalDialogEndsAfterTheHandlerAndIsDestroyed) {
    platform::window::RegisterDialogTemplate(7, {});
    TestDialog dialog;
    ASSERT_TRUE(dialog.CreateModalWindow());
    EXPECT_TRUE(dialog.initialised);
    const HWND hwnd = dialog.m_hWnd;
    EXPECT_EQ(GetForegroundWindow(), hwnd);  // shown visible, activated

    system.Key(VK_ESCAPE, true);
    // Steps the modal loop until RunModalStep reports false, which lets the queued Escape key
    // messages through.
    while (dialog.RunModalStep(false)) {
    }
    EXPECT_FALSE(dialog.ModalEnded());  // Escape reached the window as a key
    EXPECT_NE(std::find(dialog.log.begin(), dialog.log.end(), static_cast<UINT>(WM_KEYDOWN)),
              dialog.log.end());

    PostMessageW(hwnd, WM_USER, 0, 0);
    // A single step handles the posted WM_USER, and its handler calls EndDialog(77).
    dialog.RunModalStep(true);
    EXPECT_TRUE(dialog.ModalEnded());
    EXPECT_EQ(dialog.log.back(), WM_USER + 1);
    // FinishModal returns the code given to EndDialog and destroys the window, which makes
    // WM_DESTROY the last logged message.
    EXPECT_EQ(dialog.FinishModal(), 77);
    EXPECT_EQ(dialog.log.back(), static_cast<UINT>(WM_DESTROY));
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(LocalWindows, EnterIsTheDialogsOkUnlessPreTranslateKeepsIt) {
    platform::window::RegisterDialogTemplate(7, {});
    TestDialog dialog;
    ASSERT_TRUE(dialog.CreateModalWindow());
    // PreTranslateMessage passes Enter on to the base class, so the dialog manager treats it as OK
    // and the result is IDOK.
    system.Key(VK_RETURN, true);
    while (!dialog.ModalEnded() && dialog.RunModalStep(false)) {
    }
    EXPECT_TRUE(dialog.ModalEnded());
    EXPECT_EQ(dialog.FinishModal(), IDOK);
}

TEST_F(LocalWindows, ACloseRequestCancelsTheDialogBeforeItsWindowGoes) {
    platform::window::RegisterDialogTemplate(7, {});
    TestDialog dialog;
    ASSERT_TRUE(dialog.CreateModalWindow());
    const HWND hwnd = dialog.m_hWnd;
    // WM_CLOSE ends the modal state with IDCANCEL, but the window survives until FinishModal
    // destroys it.
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    while (!dialog.ModalEnded() && dialog.RunModalStep(false)) {
    }
    EXPECT_TRUE(dialog.ModalEnded());
    // Still there until the modal loop destroys it.
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(dialog.FinishModal(), IDCANCEL);
    EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
