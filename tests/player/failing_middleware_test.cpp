// A middleware that does not answer under a playing player, on the virtual
// clock: each request is waited for as long as its own bound, a slow
// handshake at start-up is waited for, the exit waits once, and a stalled
// link is probed on a timer, so that the exec lock goes back as soon as the
// middleware answers, or after its bound when the middleware waits for it.
#include <gtest/gtest.h>

#include "app/registered_messages.h"
#include "tests/player/recovery_fixture.h"

using namespace playertest;
using namespace link_protocol;

namespace {

TEST_F(FailingMiddlewareTest, AHungMiddlewareCostsTheExitOneRequestsBound) {
    Watching();
    h.middleware().SetHung(true);
    const std::uint64_t released = h.clock().NowMs();
    h.windows().Key(VK_ESCAPE, true);
    h.windows().Key(VK_ESCAPE, false);
    h.Pump();
    ASSERT_TRUE(dlg->ModalEnded());
    h.DestroyPlayer();
    const std::uint64_t took = h.clock().NowMs() - released;
    EXPECT_GE(took, kReplyLimitMs);
    EXPECT_LT(took, 6000u);
    EXPECT_EQ(LogCount(u"[TDMB_IF] Middleware not answering: requests fail until it answers\r\n"),
              1u);
    EXPECT_EQ(h.shell().ReceivedOf(WM_DMB_CLOSE).size(), 1u);
    EXPECT_FALSE(h.Logged(u"[TDMB_IF] Closed\r\n"));
}

TEST_F(FailingMiddlewareTest, TouchesDuringAHangWaitOnceAndTheFirstAfterItIsAnswered) {
    Watching();
    h.middleware().ClearRequests();
    h.middleware().SetHung(true);
    dlg->DM_FULL = false;
    // Next service: its check waits for its bound.
    std::uint64_t start = h.clock().NowMs();
    h.TouchAt(81, 302);
    EXPECT_GE(h.clock().NowMs() - start, kReplyLimitMs);
    EXPECT_EQ(dlg->m_iCurDMB, 1);  // refused: the index is back
    // The next touch costs only the probes of its requests.
    h.Advance(1000);
    start = h.clock().NowMs();
    h.TouchAt(81, 302);
    EXPECT_LT(h.clock().NowMs() - start, 1000u);
    EXPECT_EQ(dlg->m_iCurDMB, 1);

    // Back at work, the middleware handles the check it was given up on;
    // the next touch goes through.
    h.middleware().SetHung(false);
    EXPECT_EQ(h.middleware().RequestNumbers(), std::vector<UINT>{TDMB_CHECKSERVICE});
    h.TouchAt(81, 302);
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] Middleware answers again\r\n"));
    EXPECT_EQ(dlg->m_iCurDMB, 2);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE).back(), Int32s({2, BAND_DMB}));
}

// A tuner's first initialisation may take seconds: the start-up waits for
// it (and says so) instead of leaving the program.
TEST_F(FailingMiddlewareTest, ASlowHandshakeAtStartUpIsWaitedFor) {
    constexpr std::uint64_t kBusyMs = 8000;
    h.middleware().Start();
    h.middleware().SetHung(true);
    CreateWith(3, 2);
    const std::uint64_t start = h.clock().NowMs();
    h.clock().SetObserver([&](std::uint64_t now) {
        if (now - start >= kInitMs + kBusyMs) {
            h.middleware().SetHung(false);
        }
    });
    h.Advance(kInitMs);
    h.clock().SetObserver(nullptr);
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] Inited!\r\n"));
    EXPECT_FALSE(dlg->ModalEnded());
    EXPECT_FALSE(h.Logged(u"+++++ Failed TDMB_Init +++++ \r\n"));
    bool slowLogged = false;
    for (const auto& line : h.LogLines()) {
        slowLogged = slowLogged || line.starts_with(u"[TDMB_IF] TDMB_Init answered after ");
    }
    EXPECT_TRUE(slowLogged);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE), std::vector<Bytes>{Int32s({0, BAND_DMB})});
}

// The window system's hang rule is not the link's: a middleware that
// already counts as hung (a post waited five seconds for it) and answers a
// second after the request is still waited for.
TEST_F(FailingMiddlewareTest, ARequestIsBoundedByItsOwnTimeOutNotByTheHangRule) {
    Watching();
    h.middleware().SetHung(true);
    h.shell().Post(h.middleware().window(), WM_USER, 0, 0);
    h.Advance(6000);
    ASSERT_TRUE(IsHungAppWindow(h.middleware().window()));
    h.middleware().ClearRequests();
    const std::uint64_t start = h.clock().NowMs();
    h.clock().SetObserver([&](std::uint64_t now) {
        if (now - start >= 1000) {
            h.middleware().SetHung(false);
        }
    });
    EXPECT_EQ(TDMB_StartSearch(), 1);
    h.clock().SetObserver(nullptr);
    EXPECT_FALSE(TheTdmbLink().stalled);
    EXPECT_FALSE(
        h.Logged(u"[TDMB_IF] Middleware not answering: requests fail until it answers\r\n"));
}

// Nothing more is asked of the middleware after its hang (the radio screen
// sends nothing): the lock goes back once it answers the timer's probe.
TEST_F(FailingMiddlewareTest, AnIdlePlayerLetsGoOfTheLockOnceTheMiddlewareAnswers) {
    Watching();
    h.middleware().SetHung(true);
    EXPECT_EQ(TDMB_ShowVideo(1), 0);
    ASSERT_TRUE(TheTdmbLink().stalled);
    EXPECT_FALSE(h.middleware().ExecLockFree());
    h.Advance(3 * kProbePeriodMs);
    EXPECT_FALSE(h.middleware().ExecLockFree());  // still hung: still held

    h.middleware().SetHung(false);
    h.Advance(kProbePeriodMs);
    EXPECT_TRUE(h.middleware().ExecLockFree());
    EXPECT_FALSE(TheTdmbLink().stalled);
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] Middleware answers again\r\n"));
}

// A middleware that takes the lock outside a request cannot answer while
// the stalled link holds it: the link lets go after the lock's bound.
TEST_F(FailingMiddlewareTest, AMiddlewareWaitingForTheLockGetsItAfterItsBound) {
    Watching();
    h.middleware().SetHung(true);
    EXPECT_EQ(TDMB_ShowVideo(1), 0);
    const std::uint64_t stalled = h.clock().NowMs();
    // The middleware takes messages again once it has had the lock.
    while (!h.middleware().ExecLockFree() && h.clock().NowMs() - stalled < 2 * kExecLockLimitMs) {
        h.Advance(kProbePeriodMs);
    }
    EXPECT_GE(h.clock().NowMs() - stalled, kExecLockLimitMs);
    EXPECT_LT(h.clock().NowMs() - stalled, kExecLockLimitMs + 2 * kProbePeriodMs);
    h.middleware().SetHung(false);
    h.Advance(kProbePeriodMs);
    EXPECT_FALSE(TheTdmbLink().stalled);
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] Middleware answers again\r\n"));
    EXPECT_EQ(TDMB_StartSearch(), 1);
    EXPECT_TRUE(h.middleware().ExecLockFree());
}

}  // namespace
