// The middleware link against a scripted middleware over real shared memory:
// the start-up handshake and every one of its results, the exec lock on every
// path, replies and notification data with lengths that lie, the close, and
// a middleware that hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "middleware/link_protocol.h"
#include "middleware/pad_link.h"
#include "middleware/tdmb_commands.h"
#include "middleware/tdmb_link.h"
#include "platform/kernel/objects.h"
#include "platform/kernel/unit.h"
#include "platform/window/window_manager.h"
#include "tests/player/harness.h"
#include "tests/player/test_bytes.h"

using namespace link_protocol;
using namespace playertest;

namespace {

// A fake player window handle: the link only carries it.
const HWND kPlayer = HwndFromValue(0x1234);

// Makes creating the named section `name` fail: a folder sits where the
// section's host object would be.
class BlockedSection {
public:
    // The path joins /dev/shm, this unit's id and the section name, so only a section of that name
    // made under this unit's id is blocked.
    explicit BlockedSection(const std::string& name)
        : path_("/dev/shm/kv-" + platform::UnitId() + "-m-" + name) {
        // This is the throwing overload, so a folder that cannot be made stops the test with an
        // exception instead of letting it run with the section unblocked. A folder that already
        // exists is no error and still blocks.
        std::filesystem::create_directory(path_);
    }
    ~BlockedSection() {
        // The error_code overload keeps the destructor from throwing, and a folder that is already
        // gone is ignored.
        std::error_code error;
        std::filesystem::remove(path_, error);
    }

private:
    // Set once by the constructor and read again only by the destructor, so the folder removed is
    // the one that was made.
    std::filesystem::path path_;
};

// Each test gets a fresh harness. h is declared before mid, so mid binds to a harness that is
// already built; swapping the two fields would bind it to one not yet constructed.
class LinkTest : public ::testing::Test {
protected:
    PlayerHarness h;
    FakeMiddleware& mid = h.middleware();
};

// The handshake on the good path, then a second Init that must neither send anything nor undo the
// link.
TEST_F(LinkTest, InitSendsThePlayerWindowAndLinksUp) {
    mid.Start();
    EXPECT_EQ(TDMB_Init(kPlayer), TDMB_OK);
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] Inited!\r\n"));
    // Exactly one request: the handshake sends nothing but TDMB_INIT.
    ASSERT_EQ(mid.requests().size(), 1u);
    EXPECT_EQ(mid.requests()[0].number, TDMB_INIT);
    // The payload is the player handle's value as bytes, and the scripted middleware keeps it as
    // playerWindow.
    EXPECT_EQ(mid.requests()[0].payload, BytesOf(HwndValue(kPlayer)));
    EXPECT_EQ(mid.playerWindow(), kPlayer);
    EXPECT_TRUE(TheTdmbLink().inited);
    // Success maps the PAD link too, not only the request and reply sections.
    EXPECT_TRUE(ThePadLink().mapped);
    // The lock taken for the handshake is released before Init returns.
    EXPECT_TRUE(mid.ExecLockFree());
    // The first look-up comes 100 ms after the call, then the payload's pause.
    EXPECT_EQ(h.clock().NowMs(), 100u + kPayloadSettleMs);

    // Cleared so the repeat call can be shown to send nothing.
    mid.ClearRequests();
    // A repeat is refused before any look-up or send, and inited stays set.
    EXPECT_EQ(TDMB_Init(kPlayer), TDMB_ERR_ALREADY_INITED);
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] Already Inited!\r\n"));
    EXPECT_TRUE(mid.requests().empty());
    EXPECT_TRUE(TheTdmbLink().inited);
}

// Each case runs on its own harness and virtual clock. A window appearing at 4050 is still taken
// by the poll at 4100, the first one past 4000. With no window, the look-up gives up at that same
// 4100 poll.
TEST(LinkPollTest, InitWaitsForTheMiddlewareWindowUntilThePollPast4000Ms) {
    struct Case {
        std::optional<std::uint64_t> appearsAt;
        DWORD result;
        std::uint64_t foundOrGivenUpAt;
    };
    const Case cases[] = {
        {3900, TDMB_OK, 3900},                         // found by the poll at 3900
        {4050, TDMB_OK, 4100},                         // the first poll past 4000 takes it
        {std::nullopt, TDMB_ERR_NO_MIDDLEWARE, 4100},  // never
    };
    for (const Case& c : cases) {
        // A fresh harness per case restarts the clock at 0, so no case sees the previous case's
        // middleware.
        PlayerHarness local;
        if (c.appearsAt) {
            // The observer runs as the virtual clock moves and starts the middleware once the
            // clock reaches appearsAt. The window() check keeps it from starting twice.
            local.clock().SetObserver([&](std::uint64_t now) {
                if (now >= *c.appearsAt && local.middleware().window() == nullptr) {
                    local.middleware().Start();
                }
            });
        }
        EXPECT_EQ(TDMB_Init(kPlayer), c.result);
        // A found window is then sent the request, after the payload's pause.
        const std::uint64_t pause = c.result == TDMB_OK ? kPayloadSettleMs : 0;
        // For example, the 3900 case ends at 3900 + kPayloadSettleMs, and the never case ends at
        // 4100 with no pause.
        EXPECT_EQ(local.clock().NowMs(), c.foundOrGivenUpAt + pause);
        EXPECT_EQ(local.Logged(u"[TDMB_IF] Can NOT find middleware application!\r\n"),
                  c.result == TDMB_ERR_NO_MIDDLEWARE);
        if (c.result == TDMB_ERR_NO_MIDDLEWARE) {
            // Unlinked: nothing was created.
            EXPECT_EQ(TheTdmbLink().requestView, nullptr);
        }
    }
}

// A folder where the request section would go makes that section's creation fail.
TEST_F(LinkTest, InitFailsWithReturnPathErrorWhenASectionCannotBeMade) {
    mid.Start();
    // It must stay alive across the Init call; its destructor removes the folder at the end of the
    // test.
    BlockedSection blocked("TDMB_MSG_MEM");
    EXPECT_EQ(TDMB_Init(kPlayer), TDMB_ERR_RETURN_PATH);
    const auto lines = h.LogLines();
    ASSERT_GE(lines.size(), 2u);
    // rfind from position 0 matches only at the start, so this checks that the line begins with
    // the mapping error and ignores the detail in brackets.
    EXPECT_EQ(lines[lines.size() - 2].rfind(u"[MAN] Could not create file mapping object (", 0),
              0u);
    EXPECT_EQ(lines.back(), u"[TDMB_Init] Error Create Return Path\r\n");
    // No request goes out, because the request section is made before the handshake is sent.
    EXPECT_TRUE(mid.requests().empty());
    EXPECT_FALSE(TheTdmbLink().inited);
}

// A 16-byte section made beforehand under each name must make Init fail with that section's own
// error instead of writing past its end. The request section gives the return-path error and the
// slide section gives the PAD error.
TEST(LinkSectionTest, ASectionMadeTooSmallBySomeoneElseFailsInsteadOfBeingOverrun) {
    struct Case {
        const char16_t* name;
        DWORD expected;
        const char16_t* line;
    };
    for (const Case& c :
         {Case{kRequestSectionName, TDMB_ERR_RETURN_PATH,
               u"[TDMB_Init] Error Create Return Path\r\n"},
          Case{kSlideSectionName, TDMB_ERR_INIT_PAD, u"[TDMB_Init] Error Init PAD\r\n"}}) {
        // Each case gets a fresh harness, so the first case's failed state never reaches the
        // second.
        PlayerHarness fresh;
        fresh.middleware().Start();
        HANDLE small =
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, c.name);
        // The handle stays open until after Init, so the small section exists while Init runs.
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(TDMB_Init(kPlayer), c.expected);
        EXPECT_TRUE(fresh.Logged(c.line));
        // Both failure paths release the lock.
        EXPECT_TRUE(fresh.middleware().ExecLockFree());
        CloseHandle(small);
    }
}

// The PAD sections are mapped after the handshake: TDMB_INIT has already gone out when the PAD
// step fails. Init still reports failure and releases the lock.
TEST_F(LinkTest, InitFailsWithPadErrorAndReleasesTheLock) {
    mid.Start();
    BlockedSection blocked("TWPAD_SLS");
    EXPECT_EQ(TDMB_Init(kPlayer), TDMB_ERR_INIT_PAD);
    EXPECT_TRUE(h.Logged(u"[TDMB_Init] Error Init PAD\r\n"));
    EXPECT_EQ(mid.RequestNumbers(), std::vector<UINT>{TDMB_INIT});
    EXPECT_TRUE(mid.ExecLockFree());
    EXPECT_FALSE(TheTdmbLink().inited);
}

// A hung middleware never answers the handshake. The wait ends at kInitReplyLimitMs, and the log
// line names the bound and the request.
TEST_F(LinkTest, InitFailsWithSendErrorWhenTheMiddlewareHangs) {
    mid.Start();
    mid.SetHung(true);
    EXPECT_EQ(TDMB_Init(kPlayer), TDMB_ERR_SEND_MESSAGE);
    // Found at the first poll, then the payload's pause and the handshake's
    // own bound.
    EXPECT_EQ(h.clock().NowMs(), kFindMiddlewarePollMs + kPayloadSettleMs + kInitReplyLimitMs);
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] No reply within 30000 ms, TDMB_Init (1125) given up\r\n"));
    EXPECT_TRUE(h.Logged(u"[TDMB_Init] Error Send Message\r\n"));
    EXPECT_FALSE(TheTdmbLink().inited);
}

// Init sends the request but then has no reply view to read, so it reports the get-message error.
TEST_F(LinkTest, InitFailsWithGetMessageErrorWhenTheReplySectionIsLost) {
    mid.Start();
    // The reply view goes while the request is being handled.
    mid.SetOnRequest([](const Request&) {
        TdmbLink& link = TheTdmbLink();
        UnmapViewOfFile(link.replyView);
        link.replyView = nullptr;
    });
    EXPECT_EQ(TDMB_Init(kPlayer), TDMB_ERR_GET_MESSAGE);
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] Error Get Message!\r\n"));
    EXPECT_TRUE(mid.ExecLockFree());
}

// Status 0 in the reply is a refusal; Init reports it and stays unlinked.
TEST_F(LinkTest, InitFailsWithMidAppErrorOnStatusZero) {
    mid.Start();
    mid.SetReply(TDMB_INIT, Reply{0});
    EXPECT_EQ(TDMB_Init(kPlayer), TDMB_ERR_MID_APP);
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] MID_APP internal ERROR!\r\n"));
    EXPECT_FALSE(h.Logged(u"[TDMB_IF] Inited!\r\n"));
    EXPECT_TRUE(mid.ExecLockFree());
    EXPECT_FALSE(TheTdmbLink().inited);
}

// The sentinels 0xAA, -1 and 0xBEEF show that a status-0 reply writes only the status. The buffer
// and length keep their values even though the reply carries data (77).
TEST_F(LinkTest, StatusZeroLeavesTheBufferUntouchedAndReleasesTheLock) {
    mid.Start();
    ASSERT_EQ(TDMB_Init(kPlayer), TDMB_OK);
    mid.SetReply(TDMB_CHECKSERVICE, Reply{0, Int32s({77})});
    // SendRequest returns once the request is out and keeps the lock for the ReadReply that
    // follows.
    ASSERT_TRUE(SendRequest(TDMB_CHECKSERVICE, nullptr, 0));
    EXPECT_FALSE(mid.ExecLockFree());  // held between the send and the reading
    BYTE status = 0xAA;
    std::int32_t buffer = -1;
    DWORD length = 0xBEEF;
    // ReadReply still returns true, because status 0 is a reply and not a failed read.
    EXPECT_TRUE(ReadReply(&status, &buffer, sizeof buffer, &length));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(buffer, -1);
    EXPECT_EQ(length, 0xBEEFu);
    EXPECT_TRUE(mid.ExecLockFree());
}

// The length copied is the smallest of the claimed length, the caller's capacity and
// kMaxReplyData. For example, a claim of 100000 into 16 copies 16, a claim of 6000 into 8000
// copies kMaxReplyData, and a claim of 12 into 16 copies 12.
TEST_F(LinkTest, LengthsFromTheMiddlewareAreCutToWhatFits) {
    mid.Start();
    ASSERT_EQ(TDMB_Init(kPlayer), TDMB_OK);
    // Every data byte is 0x5A, so counting 0x5A in a buffer counts the bytes copied into it.
    const Bytes big(kMaxReplyData, 0x5A);
    struct Case {
        DWORD lengthField;
        DWORD capacity;
        DWORD copied;
    };
    // Guard bytes behind the caller's buffer must survive every case.
    const Case cases[] = {
        {100000, 16, 16},
        {0xFFFFFFFF, 4, 4},
        {6000, 8000, static_cast<DWORD>(kMaxReplyData)},
        {12, 16, 12},
    };
    for (const Case& c : cases) {
        // Names a failing case by its claimed length.
        SCOPED_TRACE(c.lengthField);
        h.ClearLog();
        // Eight zeroed guard bytes follow the capacity handed to ReadReply.
        Bytes buffer(c.capacity + 8, 0);
        mid.SetReply(TDMB_GETCHANNELINFO, Reply{1, big, c.lengthField});
        ASSERT_TRUE(SendRequest(TDMB_GETCHANNELINFO, nullptr, 0));
        BYTE status = 0;
        DWORD length = 0;
        ASSERT_TRUE(ReadReply(&status, buffer.data(), c.capacity, &length));
        EXPECT_EQ(length, c.copied);
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0x5A), c.copied);
        // The first guard byte must stay zero.
        EXPECT_EQ(buffer[c.capacity], 0);
        // There is one log line when the claim was cut and none when it fit, so the first three
        // cases log and the 12-byte case does not.
        EXPECT_EQ(h.LogLines().size(), c.copied < c.lengthField ? 1u : 0u);

        // The same data announced by a notification.
        mid.WriteNotifyData(big, c.lengthField);
        Bytes notified(c.capacity + 8, 0);
        ASSERT_TRUE(ReadNotifyData(notified.data(), c.capacity, &length));
        EXPECT_EQ(length, c.copied);
        EXPECT_EQ(std::count(notified.begin(), notified.end(), 0x5A), c.copied);
    }
    // Each ReadReply releases what its SendRequest took, so the lock is free after the loop.
    EXPECT_TRUE(mid.ExecLockFree());
}

// other holds the exec lock for the whole test, so these reads succeeding shows they never take
// it.
TEST_F(LinkTest, SignalBlockAndNotifyDataNeedNoLock) {
    mid.Start();
    ASSERT_EQ(TDMB_Init(kPlayer), TDMB_OK);
    ExecLockHolder other;  // another client is in the middle of a request
    mid.WriteSignal(4, 1);
    BYTE block[kSignalStatusSize] = {};
    EXPECT_TRUE(GetSignalStatus(block));
    // WriteSignal(4, 1) puts the level and the unlocked flag at their own offsets in the block.
    EXPECT_EQ(block[kSignalLevelByte], 4);
    EXPECT_EQ(block[kSignalUnlockedByte], 1);
    const Bytes entry(kServiceEntrySize, 3);
    mid.WriteNotifyData(entry);
    Bytes got(kServiceEntrySize);
    DWORD length = 0;
    EXPECT_TRUE(ReadNotifyData(got.data(), static_cast<DWORD>(got.size()), &length));
    EXPECT_EQ(got, entry);
}

// With no Init, each call fails at once and the clock stays at 0, so nothing polled or waited.
TEST_F(LinkTest, WithoutALinkRequestsFailAtOnce) {
    EXPECT_FALSE(SendRequest(TDMB_STARTSEARCH, nullptr, 0));
    BYTE block[kSignalStatusSize];
    EXPECT_FALSE(GetSignalStatus(block));
    Bytes data(8);
    DWORD length = 0;
    EXPECT_FALSE(ReadNotifyData(data.data(), 8, &length));
    EXPECT_EQ(h.clock().NowMs(), 0u);
}

// Status 1 makes Close return 1, send TDMB_CLOSE with no payload and release the sections, lock
// and event.
TEST_F(LinkTest, CloseWithStatusTearsTheLinkDown) {
    mid.Start();
    ASSERT_EQ(TDMB_Init(kPlayer), TDMB_OK);
    mid.ClearRequests();
    EXPECT_EQ(TDMB_Close(), 1);
    ASSERT_EQ(mid.requests().size(), 1u);
    EXPECT_EQ(mid.requests()[0].number, TDMB_CLOSE);
    // has_value is false, meaning no payload at all rather than an empty one.
    EXPECT_FALSE(mid.requests()[0].payload.has_value());
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] Closed\r\n"));
    const TdmbLink& link = TheTdmbLink();
    EXPECT_FALSE(link.inited);
    EXPECT_EQ(link.requestView, nullptr);
    EXPECT_EQ(link.replyView, nullptr);
    EXPECT_EQ(link.execLock, nullptr);
    EXPECT_EQ(link.doneEvent, nullptr);
    EXPECT_FALSE(ThePadLink().mapped);
    // The window stays known; requests with a payload no longer get through.
    EXPECT_EQ(link.middleware, mid.window());
    // ShowVideo carries a payload, and with the request section gone it returns 0.
    EXPECT_EQ(TDMB_ShowVideo(1), 0);
}

// A refused close returns 0 and keeps the request link, but the PAD sections are unmapped anyway.
TEST_F(LinkTest, CloseWithStatusZeroKeepsTheLinkButUnmapsTheLabelAndSlide) {
    mid.Start();
    ASSERT_EQ(TDMB_Init(kPlayer), TDMB_OK);
    mid.SetReply(TDMB_CLOSE, Reply{0});
    EXPECT_EQ(TDMB_Close(), 0);
    EXPECT_FALSE(h.Logged(u"[TDMB_IF] Closed\r\n"));
    EXPECT_TRUE(TheTdmbLink().inited);
    EXPECT_NE(TheTdmbLink().replyView, nullptr);
    EXPECT_FALSE(ThePadLink().mapped);
    EXPECT_TRUE(mid.ExecLockFree());
}

// Only the PAD link is mapped, with no Init and no middleware; Close still unmaps it and sends
// nothing.
TEST_F(LinkTest, CloseWithoutMiddlewareWindowOnlyUnmapsTheLabelAndSlide) {
    ASSERT_TRUE(InitPAD());
    EXPECT_EQ(TDMB_Close(), 0);
    EXPECT_FALSE(ThePadLink().mapped);
    EXPECT_EQ(ThePadLink().labelView, nullptr);
    EXPECT_TRUE(mid.requests().empty());
}

// The first request waits out its full bound and logs two lines. After that the link stays in a
// failing mode, and the lock stays held.
TEST_F(LinkTest, AHungMiddlewareCostsOneWaitThenRequestsFailAtOnceUntilItAnswersAgain) {
    mid.Start();
    ASSERT_EQ(TDMB_Init(kPlayer), TDMB_OK);
    mid.ClearRequests();
    h.ClearLog();
    mid.SetHung(true);
    std::uint64_t start = h.clock().NowMs();
    EXPECT_EQ(TDMB_SetVideoWindow(1, 2, 3, 4), 0);
    // The wait ends at the request's own bound.
    EXPECT_EQ(h.clock().NowMs() - start, kPayloadSettleMs + kReplyLimitMs);
    EXPECT_EQ(h.LogLines(),
              (std::vector<std::u16string>{
                  u"[TDMB_IF] No reply within 5000 ms, TDMB_SetVideoWindow (1154) given up\r\n",
                  u"[TDMB_IF] Middleware not answering: requests fail until it answers\r\n"}));

    // Every request of each shape now fails after a short probe, quietly,
    // with its failure value, and writes nothing: the middleware may still
    // read the request it was given up on.
    start = h.clock().NowMs();
    EXPECT_EQ(TDMB_SetVideoWindow(5, 6, 7, 8), 0);
    EXPECT_EQ(TDMB_StartSearch(), 0);
    EXPECT_EQ(TDMB_CheckService(0, BAND_DMB), kCheckServiceFailed);
    EXPECT_EQ(TDMB_Close(), 0);
    // Four calls at kProbeLimitMs each: every one waits only for the probe.
    EXPECT_EQ(h.clock().NowMs() - start, 4 * kProbeLimitMs);
    // The log still holds only the two lines from the first failure.
    EXPECT_EQ(h.LogLines().size(), 2u);
    EXPECT_FALSE(h.Logged(u"[TDMB_IF] Closed\r\n"));
    // No other client may write the section either.
    EXPECT_FALSE(mid.ExecLockFree());

    // Back at work, the middleware reads the request as it was sent; then
    // the link goes on with the next one.
    mid.SetHung(false);
    // Only the given-up request reached the middleware; the four later ones were never written.
    ASSERT_EQ(mid.requests().size(), 1u);
    EXPECT_EQ(mid.requests()[0].payload, Int32s({1, 2, 3, 4}));
    // The first answered probe ends the failing mode and logs once, and this request then goes
    // through.
    EXPECT_EQ(TDMB_SetVideoWindow(9, 10, 11, 12), 1);
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] Middleware answers again\r\n"));
    ASSERT_EQ(mid.requests().size(), 2u);
    EXPECT_EQ(mid.requests()[1].payload, Int32s({9, 10, 11, 12}));
    // The lock held since the hang is released once the middleware answers.
    EXPECT_TRUE(mid.ExecLockFree());
    EXPECT_EQ(TDMB_StartSearch(), 1);
}

// A 3000 ms hang is under the bound, so the request waits it out and succeeds.
TEST_F(LinkTest, AMiddlewareThatHangsForLessThanTheBoundLosesNothing) {
    mid.Start();
    ASSERT_EQ(TDMB_Init(kPlayer), TDMB_OK);
    mid.ClearRequests();
    const std::uint64_t start = h.clock().NowMs();
    constexpr std::uint64_t kHangMs = 3000;
    mid.SetHung(true);
    // Lifts the hang once 3000 ms of virtual time have passed since start.
    h.clock().SetObserver([&](std::uint64_t now) {
        if (now - start >= kHangMs) {
            mid.SetHung(false);
        }
    });
    EXPECT_EQ(TDMB_StartSearch(), 1);
    // The call returns exactly when the hang ends.
    EXPECT_EQ(h.clock().NowMs() - start, kHangMs);
    // Removed so it cannot act during the next request.
    h.clock().SetObserver(nullptr);
    EXPECT_EQ(TDMB_SetVideoWindow(1, 2, 3, 4), 1);
    // Both requests reached the middleware, in order.
    EXPECT_EQ(mid.RequestNumbers(), (std::vector<UINT>{TDMB_STARTSEARCH, TDMB_SETVIDEOWINDOW}));
    EXPECT_FALSE(
        h.Logged(u"[TDMB_IF] Middleware not answering: requests fail until it answers\r\n"));
    EXPECT_TRUE(mid.ExecLockFree());
}

// DropMiddlewareLink ends the failing mode: it releases the lock held since the hang and forgets
// the window and the PAD link.
TEST_F(LinkTest, DroppingTheLinkOfAHungMiddlewareLetsGoOfTheLock) {
    mid.Start();
    ASSERT_EQ(TDMB_Init(kPlayer), TDMB_OK);
    mid.SetHung(true);
    EXPECT_EQ(TDMB_StartSearch(), 0);
    EXPECT_FALSE(mid.ExecLockFree());
    DropMiddlewareLink();
    EXPECT_TRUE(mid.ExecLockFree());
    EXPECT_FALSE(TheTdmbLink().inited);
    EXPECT_EQ(TheTdmbLink().middleware, nullptr);
    EXPECT_FALSE(ThePadLink().mapped);
    // A middleware started afresh is linked up again.
    mid.SetHung(false);
    // With the window forgotten, Init looks the middleware up and links again.
    EXPECT_EQ(TDMB_Init(kPlayer), TDMB_OK);
}

// stuck holds the lock only inside the braces, and ShowVideo gives up between kExecLockLimitMs and
// 100 ms past it.
TEST_F(LinkTest, ALockHeldForEverIsGivenUpAfterItsBound) {
    mid.Start();
    ASSERT_EQ(TDMB_Init(kPlayer), TDMB_OK);
    mid.ClearRequests();
    const std::uint64_t start = h.clock().NowMs();
    {
        ExecLockHolder stuck;
        EXPECT_EQ(TDMB_ShowVideo(1), 0);
    }
    EXPECT_GE(h.clock().NowMs() - start, kExecLockLimitMs);
    EXPECT_LT(h.clock().NowMs() - start, kExecLockLimitMs + 100);
    EXPECT_TRUE(
        h.Logged(u"[TDMB_IF] Exec lock busy for 15000 ms, TDMB_ShowVideo (1155) given up\r\n"));
    // The call gave up before writing, so the middleware got nothing.
    EXPECT_TRUE(mid.requests().empty());
    // Once the other client lets go, requests flow again.
    EXPECT_EQ(TDMB_ShowVideo(1), 1);
}

// The link stays inited, but the window system can no longer reach the middleware. Close must not
// read the status 1 that Init left in the reply section.
TEST_F(LinkTest, WithTheWindowSystemGoneACloseFailsInsteadOfReadingAStaleStatus) {
    mid.Start();
    ASSERT_EQ(TDMB_Init(kPlayer), TDMB_OK);  // leaves status 1 in the reply section
    mid.ClearRequests();
    h.windows().Disconnect();
    // Close returns 0 rather than the stale 1.
    EXPECT_EQ(TDMB_Close(), 0);
    EXPECT_FALSE(h.Logged(u"[TDMB_IF] Closed\r\n"));
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] Middleware window gone, TDMB_Close (1126) not sent\r\n"));
    EXPECT_TRUE(mid.requests().empty());
    // A close that was not sent closes nothing, so the link is kept.
    EXPECT_TRUE(TheTdmbLink().inited);
    EXPECT_TRUE(mid.ExecLockFree());
}

// A stopped middleware's window is gone, so the request is refused without being sent and the lock
// is free afterwards.
TEST_F(LinkTest, AMiddlewareThatEndedFailsRequestsWithoutHoldingTheLock) {
    mid.Start();
    ASSERT_EQ(TDMB_Init(kPlayer), TDMB_OK);
    mid.Stop();
    EXPECT_EQ(TDMB_StartSearch(), 0);
    EXPECT_TRUE(
        h.Logged(u"[TDMB_IF] Middleware window gone, TDMB_StartSearch (1136) not sent\r\n"));
    EXPECT_TRUE(mid.ExecLockFree());
}

}  // namespace
