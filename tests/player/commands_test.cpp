// The request catalogue over the link: the exact bytes of every payload,
// which requests write none, the reply conventions and the audio-level map.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "channels/channel_plan.h"
#include "middleware/link_protocol.h"
#include "middleware/tdmb_commands.h"
#include "middleware/tdmb_link.h"
#include "tests/player/harness.h"
#include "tests/player/test_bytes.h"

using namespace link_protocol;
using namespace playertest;

namespace {

// Init's own requests are cleared in SetUp, so each test sees only the requests it makes.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        mid.Start();
        ASSERT_EQ(TDMB_Init(HwndFromValue(0x42)), TDMB_OK);
        mid.ClearRequests();
    }

    PlayerHarness h;
    FakeMiddleware& mid = h.middleware();
};

TEST_F(CommandsTest, EveryRequestSendsItsNumberAndExactPayload) {
    // The plan payload is ChannelPlan's raw bytes: 21 rows of 28 bytes, 588 in all.
    Bytes plan(kChannelPlanBytes);
    std::memcpy(plan.data(), ChannelPlan.data(), plan.size());
    Bytes dataPath;
    // The data path goes out as little-endian UTF-16 with a two-byte terminator: 11 characters * 2
    // + 2 = 24 bytes.
    for (const char16_t c : std::u16string(u"\\NAND FLASH")) {
        dataPath.push_back(static_cast<std::uint8_t>(c & 0xFF));
        dataPath.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    dataPath.insert(dataPath.end(), {0, 0});

    struct Case {
        const char* what;
        std::function<void()> call;
        UINT number;
        // nullopt means the request sends no payload at all, which the catalogue check below tells
        // apart from a payload that is sent.
        std::optional<Bytes> payload;
    };
    // Bands go out as 32-bit numbers, DMB as 1 and DAB as 2; show, hide and key mode send one
    // byte, and decoding sends 1 followed by the flag.
    const Case cases[] = {
        {"play", [] { TDMB_PlayService(3, BAND_DAB); }, TDMB_PLAYSERVICE, Int32s({3, 2})},
        {"stop", [] { TDMB_StopService(); }, TDMB_STOPSERVICE, std::nullopt},
        {"search", [] { TDMB_StartSearch(); }, TDMB_STARTSEARCH, std::nullopt},
        {"cancel", [] { TDMB_CancelSearch(); }, TDMB_CANCELSEARCH, std::nullopt},
        {"info", [] { TDMB_GetChannelInfo(); }, TDMB_GETCHANNELINFO, std::nullopt},
        {"check", [] { TDMB_CheckService(19, BAND_DMB); }, TDMB_CHECKSERVICE, Int32s({19, 1})},
        {"level", [] { TDMB_SetAudioLevel(3277); }, TDMB_SETAUDIOLEVEL, Int32s({30131})},
        {"init param", [] { TDMB_SetInitParam(100); }, TDMB_SETINITPARAM, Int32s({100})},
        {"video window", [] { TDMB_SetVideoWindow(158, 86, 484, 260); }, TDMB_SETVIDEOWINDOW,
         Int32s({158, 86, 484, 260})},
        {"show", [] { TDMB_ShowVideo(1); }, TDMB_SHOWVIDEO, Bytes{1}},
        {"hide", [] { TDMB_ShowVideo(0); }, TDMB_SHOWVIDEO, Bytes{0}},
        {"key mode", [] { TDMB_SetColorKeyMode(1); }, TDMB_SETCOLORKEYMODE, Bytes{1}},
        {"key", [] { TDMB_SetColorKey(0x00123456); }, TDMB_SETCOLORKEY, Int32s({0x00123456})},
        {"decode on", [] { TDMB_SetDecoding(1); }, TDMB_SETDECODING, Int32s({1, 1})},
        {"decode off", [] { TDMB_SetDecoding(0); }, TDMB_SETDECODING, Int32s({1, 0})},
        {"exit param", [] { TDMB_SetExitParam(0); }, TDMB_SETEXITPARAM, Int32s({0})},
        {"plan", [] { TDMB_SetFrequencyTable(ChannelPlan.data(), ::kChannelPlanRows); },
         TDMB_SETFREQUENCYTABLE, plan},
        {"data path", [] { TDMB_SetDataPath(u"\\NAND FLASH"); }, TDMB_SETDATAPATH, dataPath},
        {"prepare", [] { TDMB_PrepareService(); }, TDMB_PREPARESERVICE, std::nullopt},
        {"close", [] { TDMB_Close(); }, TDMB_CLOSE, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mid.ClearRequests();
        c.call();
        ASSERT_EQ(mid.requests().size(), 1u);
        EXPECT_EQ(mid.requests()[0].number, c.number);
        EXPECT_EQ(mid.requests()[0].payload, c.payload);
        // The exec lock must be free again once each call returns.
        EXPECT_TRUE(mid.ExecLockFree());
        // The catalogue agrees with what went over the wire.
        const RequestInfo* info = FindRequest(c.number);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->payload == PayloadKind::kNone, !c.payload.has_value());
        // A zero payloadBytes in the catalogue skips the size check.
        if (info->payloadBytes != 0) {
            EXPECT_EQ(c.payload->size(), info->payloadBytes);
        }
    }
    EXPECT_EQ(dataPath.size(), 24u);
    EXPECT_EQ(plan.size(), 588u);
}

// Only requests that carry a payload advance the virtual clock, by kPayloadSettleMs; StopService
// sends none and leaves it unchanged.
TEST_F(CommandsTest, PayloadRequestsPauseTenMillisecondsAndOthersDoNot) {
    std::uint64_t before = h.clock().NowMs();
    TDMB_ShowVideo(1);
    EXPECT_EQ(h.clock().NowMs() - before, kPayloadSettleMs);
    before = h.clock().NowMs();
    TDMB_StopService();
    EXPECT_EQ(h.clock().NowMs(), before);
}

// The reply's status byte is returned as is, including 0 and values other than 1.
TEST_F(CommandsTest, StatusRequestsReturnTheStatusByte) {
    mid.SetReply(TDMB_STARTSEARCH, Reply{7});
    EXPECT_EQ(TDMB_StartSearch(), 7);
    mid.SetReply(TDMB_STARTSEARCH, Reply{0});
    EXPECT_EQ(TDMB_StartSearch(), 0);
    mid.SetReply(TDMB_SHOWVIDEO, Reply{3});
    EXPECT_EQ(TDMB_ShowVideo(1), 3);
}

// With no link, status requests return 0, CheckService returns kCheckServiceFailed, GetChannelInfo
// returns nullptr, and nothing reaches the middleware.
TEST(CommandsWithoutLinkTest, EveryRequestFailsSoftlyAndSendsNothing) {
    PlayerHarness h;
    h.middleware().Start();  // the window exists, but the link never came up
    EXPECT_EQ(TDMB_StartSearch(), 0);
    EXPECT_EQ(TDMB_ShowVideo(1), 0);
    EXPECT_EQ(TDMB_SetAudioLevel(65535), 0);
    EXPECT_EQ(TDMB_CheckService(0, BAND_DMB), kCheckServiceFailed);
    EXPECT_EQ(TDMB_GetChannelInfo(), nullptr);
    EXPECT_TRUE(h.middleware().requests().empty());
}

// Levels below 0 or above 65535 map to nullopt: nothing is sent and the status is 0. Levels 0 to
// 256 all map to 0 but are still sent; 3277 becomes 30131 and 65535 becomes 65534.
TEST_F(CommandsTest, AudioLevelsMapLogarithmically) {
    struct Case {
        int level;
        std::optional<DWORD> sent;
    };
    const Case cases[] = {
        {-1, std::nullopt}, {0, 0},         {100, 0},
        {256, 0},           {257, 46},      {3277, 30131},
        {32768, 57343},     {65535, 65534}, {65536, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(MapAudioLevel(c.level), c.sent);
        mid.ClearRequests();
        const BYTE status = TDMB_SetAudioLevel(c.level);
        if (c.sent) {
            EXPECT_EQ(status, 1);
            ASSERT_EQ(mid.requests().size(), 1u);
            // The mapped level travels as the DWORD's own bytes.
            EXPECT_EQ(mid.requests()[0].payload, BytesOf(*c.sent));
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(mid.requests().empty());
        }
    }
}

// With reply status 1 the payload's first 32-bit value is returned, even when negative; with
// status 0 the result is kCheckServiceFailed whatever the payload holds.
TEST_F(CommandsTest, CheckServiceReturnsTheAnswerOr200) {
    mid.SetReply(TDMB_CHECKSERVICE, Reply{1, Int32s({kCheckServiceNeedsPrepare})});
    EXPECT_EQ(TDMB_CheckService(0, BAND_DMB), kCheckServiceNeedsPrepare);
    mid.SetReply(TDMB_CHECKSERVICE, Reply{1, Int32s({-5})});
    EXPECT_EQ(TDMB_CheckService(0, BAND_DMB), -5);
    mid.SetReply(TDMB_CHECKSERVICE, Reply{0, Int32s({1})});
    EXPECT_EQ(TDMB_CheckService(0, BAND_DMB), kCheckServiceFailed);
}

// The reply is copied whole into PlayerChannelTable and a pointer to that table is returned. A
// reply with status 0 still returns the table, zeroed, even though payload bytes came with it.
TEST_F(CommandsTest, ChannelInfoArrivesWholeAndAFailedReplyLeavesZeros) {
    ChannelInfo sent{};
    sent.dmbCount = 2;
    sent.dabCount = 1;
    sent.dataNo = 9;
    std::strcpy(sent.dmb[1].name, "KBS1");
    sent.dmb[1].frequencyKhz = 181280;
    sent.dab[0].serviceId = 0x1234;
    mid.SetReply(TDMB_GETCHANNELINFO, Reply{1, BytesOf(sent)});
    ChannelInfo* table = TDMB_GetChannelInfo();
    ASSERT_EQ(table, &PlayerChannelTable());
    EXPECT_EQ(BytesOf(*table), BytesOf(sent));
    // The harness's table builder lays the same bytes out.
    EXPECT_EQ(ChannelInfoBytes({{}, {"KBS1", 181280}}, {{"", 0, 0x1234}}, 9), BytesOf(sent));

    mid.SetReply(TDMB_GETCHANNELINFO, Reply{0, BytesOf(sent)});
    table = TDMB_GetChannelInfo();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(BytesOf(*table), Bytes(kChannelInfoSize, 0));
}

// Counts outside the table are clamped on arrival and each clamp is logged: 999 becomes
// kMaxDmbServices (20, as the log shows) and -3 becomes 0.
TEST_F(CommandsTest, ServiceCountsOutsideTheTableAreClampedOnArrival) {
    ChannelInfo sent{};
    sent.dmbCount = 999;
    sent.dabCount = -3;
    mid.SetReply(TDMB_GETCHANNELINFO, Reply{1, BytesOf(sent)});
    const ChannelInfo* table = TDMB_GetChannelInfo();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->dmbCount, kMaxDmbServices);
    EXPECT_EQ(table->dabCount, 0);
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] DMB service count 999 clamped to 20\r\n"));
    EXPECT_TRUE(h.Logged(u"[TDMB_IF] DAB service count -3 clamped to 0\r\n"));
}

// Two requests in this order: the key 0 as a 32-bit value, then mode 1 as a single byte.
TEST_F(CommandsTest, ScreenColorKeySendsKeyThenMode) {
    TDMB_ScreenColorKey();
    EXPECT_EQ(mid.RequestNumbers(), (std::vector<UINT>{TDMB_SETCOLORKEY, TDMB_SETCOLORKEYMODE}));
    EXPECT_EQ(mid.requests()[0].payload, Int32s({0}));
    EXPECT_EQ(mid.requests()[1].payload, Bytes{1});
}

}  // namespace
