// The link's numbers written out once, as literals. The player, the
// middleware simulator and the other tests all take them from
// middleware/link_protocol.h, so a slip there would pass everything else:
// here each is held to the value the middleware program expects.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "middleware/link_protocol.h"

using namespace link_protocol;

namespace {

// Comparing as u16string_view checks every unit up to the terminator, so an extra or missing
// character fails. The maximum payload and reply data, 4992, are 5000 minus the 8 header bytes
// before offset 8. The largest slide image, 359992, is likewise 360000 minus its 8-byte header. A
// label has 100 UTF-16 units because its 200 text bytes hold 2 bytes per unit.
TEST(LinkNumbers, ObjectNamesAndSizes) {
    EXPECT_EQ(std::u16string_view(kMiddlewareClass), u"TDMB_MID");
    EXPECT_EQ(std::u16string_view(kRequestSectionName), u"TDMB_MSG_MEM");
    EXPECT_EQ(std::u16string_view(kReplySectionName), u"TDMB_MSG_MEM_OUT");
    EXPECT_EQ(std::u16string_view(kDoneEventName), u"TDMB_MSG_DONE");
    EXPECT_EQ(std::u16string_view(kExecLockName), u"TDMB_MSG_EXEC");
    EXPECT_EQ(std::u16string_view(kLabelSectionName), u"TWPAD_DLS");
    EXPECT_EQ(std::u16string_view(kSlideSectionName), u"TWPAD_SLS");

    EXPECT_EQ(kLinkSectionSize, 5000u);
    EXPECT_EQ(kMaxPayload, 4992u);
    EXPECT_EQ(kMaxReplyData, 4992u);
    EXPECT_EQ(kLabelSectionSize, 1024u);
    EXPECT_EQ(kLabelTextBytes, 200u);
    EXPECT_EQ(kLabelMaxUnits, 100u);
    EXPECT_EQ(kSlideSectionSize, 360000u);
    EXPECT_EQ(kSlideMaxPixelBytes, 359992u);
    EXPECT_EQ(kSlideBytesPerPixel, 3u);
    EXPECT_EQ(kPlayerSlideBufferBytes, 921600u);
    EXPECT_EQ(kFindMiddlewareLimitMs, 4000u);
}

// The rows check each other. A plan row has its label at 0 to 20, kHz at 20 to 24 and the flag at
// 24 to 28, and 21 rows of 28 bytes make 588. In a service entry, the name at 2 plus 34 bytes ends
// at 36, where kHz begins. In the channel table, DMB entries at 12 plus 20 entries of 60 bytes end
// at 1212, where DAB entries begin. Those plus 40 more entries end at 3612, the table size.
TEST(LinkNumbers, Offsets) {
    struct Offset {
        const char* name;
        std::size_t value;
        std::size_t expected;
    };
    const Offset offsets[] = {
        {"request length", kRequestLengthOffset, 4},
        {"request payload", kRequestPayloadOffset, 8},
        {"reply status", kReplyStatusOffset, 0},
        {"reply length", kReplyLengthOffset, 4},
        {"reply data", kReplyDataOffset, 8},
        {"middleware status byte", kMiddlewareStatusByteOffset, 2800},
        {"signal block", kSignalStatusOffset, 2900},
        {"signal block size", kSignalStatusSize, 10},
        {"signal level", kSignalLevelByte, 8},
        {"signal unlocked", kSignalUnlockedByte, 9},
        {"middleware status 32 a", kMiddlewareStatus32aOffset, 3000},
        {"middleware status 32 b", kMiddlewareStatus32bOffset, 3100},
        {"middleware status block", kMiddlewareStatusBlockOffset, 3200},
        {"slide width", kSlideWidthOffset, 0},
        {"slide height", kSlideHeightOffset, 4},
        {"slide pixels", kSlidePixelsOffset, 8},
        {"plan row size", kFrequencyEntrySize, 28},
        {"plan row label", kFrequencyLabelOffset, 0},
        {"plan row label size", kFrequencyLabelSize, 20},
        {"plan row kHz", kFrequencyKhzOffset, 20},
        {"plan row flag", kFrequencyFlagOffset, 24},
        {"plan rows", kChannelPlanRows, 21},
        {"plan bytes", kChannelPlanBytes, 588},
        {"service entry size", kServiceEntrySize, 60},
        {"service name", kServiceNameOffset, 2},
        {"service name size", kServiceNameSize, 34},
        {"service kHz", kServiceFrequencyOffset, 36},
        {"service id", kServiceIdOffset, 40},
        {"channel table size", kChannelInfoSize, 3612},
        {"DMB count", kDmbCountOffset, 0},
        {"DAB count", kDabCountOffset, 4},
        {"data number", kDataNoOffset, 8},
        {"DMB entries", kDmbEntriesOffset, 12},
        {"DAB entries", kDabEntriesOffset, 1212},
    };
    // The streamed name tells which row failed, since every row shares this one expectation.
    for (const Offset& o : offsets) {
        EXPECT_EQ(o.value, o.expected) << o.name;
    }
    EXPECT_EQ(kMaxDmbServices, 20);
    EXPECT_EQ(kMaxDabServices, 40);
    EXPECT_EQ(kBandDmb, 1);
    EXPECT_EQ(kBandDab, 2);
}

// kRequests is compared index by index, so this table must list the requests in the same order.
// The size ASSERT stops the test before the loop could index past either table.
TEST(LinkNumbers, EveryRequestWithItsNumberPayloadAndReply) {
    struct Expected {
        std::uint32_t number;
        std::string_view name;
        std::uint32_t payloadBytes;  // 0: none or variable
        ReplyKind reply;
    };
    const Expected expected[] = {
        {1125, "TDMB_Init", 4, ReplyKind::kStatus},
        {1126, "TDMB_Close", 0, ReplyKind::kStatus},
        {1134, "TDMB_PlayService", 8, ReplyKind::kStatus},
        {1135, "TDMB_StopService", 0, ReplyKind::kStatus},
        {1136, "TDMB_StartSearch", 0, ReplyKind::kStatus},
        {1137, "TDMB_CancelSearch", 0, ReplyKind::kStatus},
        {1139, "TDMB_GetChannelInfo", 0, ReplyKind::kChannelInfo},
        {1141, "TDMB_CheckService", 8, ReplyKind::kCheckAnswer},
        {1144, "TDMB_SetAudioLevel", 4, ReplyKind::kStatus},
        {1146, "TDMB_SetInitParam", 4, ReplyKind::kStatus},
        {1154, "TDMB_SetVideoWindow", 16, ReplyKind::kStatus},
        {1155, "TDMB_ShowVideo", 1, ReplyKind::kStatus},
        {1157, "TDMB_SetColorKeyMode", 1, ReplyKind::kStatus},
        {1158, "TDMB_SetColorKey", 4, ReplyKind::kStatus},
        {1164, "TDMB_SetDecoding", 8, ReplyKind::kStatus},
        {1165, "TDMB_SetExitParam", 4, ReplyKind::kStatus},
        {1168, "TDMB_SetFrequencyTable", 0, ReplyKind::kStatus},
        {1169, "TDMB_SetDataPath", 0, ReplyKind::kStatus},
        {1224, "TDMB_PrepareService", 0, ReplyKind::kStatus},
    };
    ASSERT_EQ(kRequests.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(std::string(e.name));
        EXPECT_EQ(kRequests[i].name, e.name);
        EXPECT_EQ(kRequests[i].number, e.number);
        EXPECT_EQ(kRequests[i].payloadBytes, e.payloadBytes);
        EXPECT_EQ(kRequests[i].reply, e.reply);
    }
    // The named numbers the player's requests are sent with.
    const std::uint32_t named[] = {
        TDMB_INIT,
        TDMB_CLOSE,
        TDMB_PLAYSERVICE,
        TDMB_STOPSERVICE,
        TDMB_STARTSEARCH,
        TDMB_CANCELSEARCH,
        TDMB_GETCHANNELINFO,
        TDMB_CHECKSERVICE,
        TDMB_SETAUDIOLEVEL,
        TDMB_SETINITPARAM,
        TDMB_SETVIDEOWINDOW,
        TDMB_SHOWVIDEO,
        TDMB_SETCOLORKEYMODE,
        TDMB_SETCOLORKEY,
        TDMB_SETDECODING,
        TDMB_SETEXITPARAM,
        TDMB_SETFREQUENCYTABLE,
        TDMB_SETDATAPATH,
        TDMB_PREPARESERVICE,
    };
    // The named constants are checked against the literals separately from kRequests, so a request
    // sent under the wrong constant fails here even when the table is right.
    ASSERT_EQ(std::size(named), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(named[i], expected[i].number) << expected[i].name;
    }
    // These are the check-service answers the player tests for in a TDMB_CheckService reply.
    EXPECT_EQ(kCheckServiceFailed, 200);
    EXPECT_EQ(kCheckServiceNeedsPrepare, 2);
}

// Each notification is checked twice: its named constant against the literal, and the
// kNotifications entry at the same index against both the number and the name.
TEST(LinkNumbers, EveryNotificationAndResultCode) {
    struct Expected {
        std::uint32_t named;
        std::uint32_t number;
        std::string_view name;
    };
    const Expected notifications[] = {
        {WM_MID_TDMB_SEARCHDONE, 1325, "WM_MID_TDMB_SEARCHDONE"},
        {WM_MID_TDMB_DLS, 1329, "WM_MID_TDMB_DLS"},
        {WM_MID_TDMB_SLS, 1330, "WM_MID_TDMB_SLS"},
        {WM_MID_TDMB_SIGNAL, 1332, "WM_MID_TDMB_SIGNAL"},
        {WM_MID_TDMB_SERVICEFOUND, 1338, "WM_MID_TDMB_SERVICEFOUND"},
        {WM_MID_TDMB_PLAYSTART, 1341, "WM_MID_TDMB_PLAYSTART"},
        {WM_MID_TDMB_FREQDONE, 1342, "WM_MID_TDMB_FREQDONE"},
        {WM_MID_TDMB_PLAYSTART_VIDEO, 1349, "WM_MID_TDMB_PLAYSTART_VIDEO"},
    };
    ASSERT_EQ(kNotifications.size(), std::size(notifications));
    for (std::size_t i = 0; i < std::size(notifications); ++i) {
        const Expected& e = notifications[i];
        SCOPED_TRACE(std::string(e.name));
        EXPECT_EQ(e.named, e.number);
        EXPECT_EQ(kNotifications[i].number, e.number);
        EXPECT_EQ(kNotifications[i].name, e.name);
    }

    // The result codes are matched by position: 0 for success, then 0x8001 to 0x8007 in order. The
    // streamed index names the failing code.
    const std::uint32_t results[] = {
        TDMB_OK,           TDMB_ERR_ALREADY_INITED, TDMB_ERR_NO_MIDDLEWARE, TDMB_ERR_RETURN_PATH,
        TDMB_ERR_INIT_PAD, TDMB_ERR_SEND_MESSAGE,   TDMB_ERR_GET_MESSAGE,   TDMB_ERR_MID_APP};
    const std::uint32_t expected[] = {0, 0x8001, 0x8002, 0x8003, 0x8004, 0x8005, 0x8006, 0x8007};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(results[i], expected[i]) << i;
    }
}

}  // namespace
