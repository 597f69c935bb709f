// The posted-message queue's limit: a thread's queue holds 10,000 posted
// messages; the next post fails with ERROR_NOT_ENOUGH_QUOTA until the owner
// has taken messages out. Checked for posts within the process, from another
// process through the in-process window manager, and between real processes
// through the window server.
#include <gtest/gtest.h>

#include "platform/kernel/clock.h"
#include "platform/kernel/last_error.h"
#include "platform/window/local_window_system.h"
#include "platform/window/queue_limit.h"
#include "platform/window/winuser.h"
#include "tests/support/test_windows.h"
#include "tests/support/unit_server.h"

using platform::window::kPostedMessageLimit;
using platform::window::LocalWindowSystem;
using testsupport::MakeTestWindow;
using testsupport::PumpUntil;
using testsupport::SeenOf;

namespace {

constexpr UINT kFill = WM_USER + 1;
constexpr UINT kAfter = WM_USER + 2;
constexpr RECT kSmall{0, 0, 10, 10};

// Takes and handles every queued message; returns how many there were.
int Drain() {
    int taken = 0;
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&msg);
        ++taken;
    }
    return taken;
}

// Posts until the first refusal; returns how many were accepted.
template <typename PostOne>
std::size_t FillUntilRefused(PostOne post) {
    std::size_t accepted = 0;
    while (accepted <= kPostedMessageLimit && post(accepted)) {
        ++accepted;
    }
    return accepted;
}

class PostedQueue : public ::testing::Test {
protected:
    PostedQueue() { platform::InstallClock(&clock); }
    ~PostedQueue() override { platform::InstallClock(nullptr); }
    void SetUp() override { testsupport::ResetTestWindows(); }

    platform::VirtualClock clock{1000};
    LocalWindowSystem system;
};

TEST_F(PostedQueue, OwnPostsStopAtTheLimitWithTheQuotaErrorAndResumeOnceOneIsTaken) {
    const HWND hwnd = MakeTestWindow(u"w", kSmall, false);
    const std::size_t accepted =
        FillUntilRefused([&](std::size_t i) { return PostMessageW(hwnd, kFill, i, 0) != FALSE; });
    EXPECT_EQ(accepted, kPostedMessageLimit);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(PostMessageW(hwnd, kAfter, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);

    // One taken makes room for one; the queue keeps its order.
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_TRUE(PostMessageW(hwnd, kAfter, 1, 0));
    EXPECT_FALSE(PostMessageW(hwnd, kAfter, 2, 0));
    Drain();
    EXPECT_EQ(SeenOf(kFill).size(), kPostedMessageLimit - 1);
    const auto after = SeenOf(kAfter);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].wParam, 1u);
    EXPECT_TRUE(PostMessageW(hwnd, kAfter, 3, 0));
}

TEST_F(PostedQueue, AnotherProcesssPostsStopAtTheLimitAndResumeOnceTheQueueIsDrained) {
    const HWND hwnd = MakeTestWindow(u"w", kSmall, false);
    auto& sender = system.AddProcess("sender");
    const std::size_t accepted =
        FillUntilRefused([&](std::size_t i) { return sender.Post(hwnd, kFill, i, 0); });
    EXPECT_EQ(accepted, kPostedMessageLimit);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(sender.Post(hwnd, kAfter, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    // The queue is full for the process's own posts too.
    EXPECT_FALSE(PostMessageW(hwnd, kAfter, 0, 0));

    Drain();
    EXPECT_EQ(SeenOf(kFill).size(), kPostedMessageLimit);
    EXPECT_TRUE(sender.Post(hwnd, kAfter, 1, 0));
    EXPECT_TRUE(PostMessageW(hwnd, kAfter, 2, 0));
    Drain();
    EXPECT_EQ(SeenOf(kAfter).size(), 2u);
}

TEST_F(PostedQueue, ABroadcastPassesOverAFullQueueReachesTheOthersAndReportsTheQuota) {
    const HWND full = MakeTestWindow(u"full", kSmall, false);
    auto& other = system.AddProcess("other");
    const HWND otherWindow = other.CreateWindow(u"C", u"other", kSmall, false);
    ASSERT_EQ(FillUntilRefused([&](std::size_t i) { return other.Post(full, kFill, i, 0); }),
              kPostedMessageLimit);

    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(PostMessageW(HWND_BROADCAST, kAfter, 7, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    ASSERT_EQ(other.ReceivedOf(kAfter).size(), 1u);
    EXPECT_EQ(other.ReceivedOf(kAfter)[0].hwnd, otherWindow);

    // Input is queued apart and still arrives.
    ShowWindow(full, SW_SHOW);
    system.Tap(5, 5);
    Drain();
    EXPECT_EQ(SeenOf(kFill).size(), kPostedMessageLimit);
    EXPECT_EQ(SeenOf(kAfter).size(), 0u);
    EXPECT_EQ(SeenOf(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_TRUE(PostMessageW(HWND_BROADCAST, kAfter, 8, 0));
    Drain();
    EXPECT_EQ(SeenOf(kAfter).size(), 1u);
    EXPECT_EQ(other.ReceivedOf(kAfter).size(), 2u);
}

// Between processes the limit is kept by the window server, which learns
// from the client what it took.
class PostedQueueAcrossProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(unit.running());
        testsupport::ResetTestWindows();
    }
    testsupport::UnitServer unit;
};

TEST_F(PostedQueueAcrossProcesses, TheServerRefusesTheFirstPostBeyondTheLimitUntilTheOwnerDrains) {
    const HWND target = MakeTestWindow(u"target", kSmall, false);
    ASSERT_NE(target, nullptr);
    const pid_t filler = unit.StartPeer([] {
        const HWND to = FindWindowW(nullptr, u"target");
        const std::size_t accepted =
            FillUntilRefused([&](std::size_t i) { return PostMessageW(to, kFill, i, 0) != FALSE; });
        const bool refused =
            PostMessageW(to, kAfter, 0, 0) == FALSE && GetLastError() == ERROR_NOT_ENOUGH_QUOTA;
        return accepted == kPostedMessageLimit && refused ? 0 : 1;
    });
    EXPECT_EQ(unit.WaitPeer(filler, 60000), 0);

    EXPECT_TRUE(PumpUntil([] { return SeenOf(kFill).size() == kPostedMessageLimit; }, 30000));
    Drain();
    const pid_t late = unit.StartPeer(
        [] { return PostMessageW(FindWindowW(nullptr, u"target"), kAfter, 1, 0) ? 0 : 1; });
    EXPECT_EQ(unit.WaitPeer(late), 0);
    EXPECT_TRUE(PumpUntil([] { return SeenOf(kAfter).size() == 1; }));
    EXPECT_EQ(SeenOf(kFill).size(), kPostedMessageLimit);
}

}  // namespace
