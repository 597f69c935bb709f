// The wire of the link between the player and the middleware program: the
// names and layouts of the shared sections, the request and notification
// numbers, the payload sizes and the start-up result codes.
//
// Both sides include this header; nothing here depends on either side's
// code. All multi-byte numbers in the sections are little-endian.
//
// How a request travels: the client takes the exec lock, writes the payload
// length at kRequestLengthOffset and the payload from kRequestPayloadOffset
// of the request section (only for requests that carry a payload), sends the
// request number as a window message (wParam 0, lParam 0) to the window of
// class kMiddlewareClass, and once the send returns reads the status byte
// and any reply data from the reply section, then releases the lock. The
// middleware answers inside its window procedure and never waits for the
// exec lock itself. Notifications are posted by the middleware to the
// window whose handle came with the initialisation request, with their data
// already in place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace link_protocol {

// ---------------------------------------------------------------------------
// Names of the shared objects (kernel object names, case-sensitive).

inline constexpr char16_t kMiddlewareClass[] = u"TDMB_MID";
inline constexpr char16_t kRequestSectionName[] = u"TDMB_MSG_MEM";
inline constexpr char16_t kReplySectionName[] = u"TDMB_MSG_MEM_OUT";
inline constexpr char16_t kDoneEventName[] = u"TDMB_MSG_DONE";  // auto-reset, never waited on
inline constexpr char16_t kExecLockName[] = u"TDMB_MSG_EXEC";   // the one request lock
inline constexpr char16_t kLabelSectionName[] = u"TWPAD_DLS";
inline constexpr char16_t kSlideSectionName[] = u"TWPAD_SLS";

// ---------------------------------------------------------------------------
// Request section "TDMB_MSG_MEM": written by the player.

inline constexpr std::uint32_t kLinkSectionSize = 5000;  // both link sections
inline constexpr std::size_t kRequestLengthOffset = 4;   // u32 payload length
inline constexpr std::size_t kRequestPayloadOffset = 8;
inline constexpr std::size_t kMaxPayload = kLinkSectionSize - kRequestPayloadOffset;  // 4992

// ---------------------------------------------------------------------------
// Reply section "TDMB_MSG_MEM_OUT": written by the middleware.

inline constexpr std::size_t kReplyStatusOffset = 0;  // u8: 0 failed, other success
inline constexpr std::size_t kReplyLengthOffset = 4;  // u32 data length
inline constexpr std::size_t kReplyDataOffset = 8;    // reply data, also SERVICEFOUND's entry
inline constexpr std::size_t kMaxReplyData = kLinkSectionSize - kReplyDataOffset;  // 4992
// Fields the middleware keeps inside the data area; a long reply covers them.
inline constexpr std::size_t kMiddlewareStatusByteOffset = 2800;  // not read by the player
inline constexpr std::size_t kSignalStatusOffset = 2900;
inline constexpr std::size_t kSignalStatusSize = 10;
inline constexpr std::size_t kSignalLevelByte = 8;                 // within the signal block
inline constexpr std::size_t kSignalUnlockedByte = 9;              // non-zero while not locked
inline constexpr std::size_t kMiddlewareStatus32aOffset = 3000;    // not read by the player
inline constexpr std::size_t kMiddlewareStatus32bOffset = 3100;    // not read by the player
inline constexpr std::size_t kMiddlewareStatusBlockOffset = 3200;  // 12 bytes, not read

// ---------------------------------------------------------------------------
// Programme-associated-data sections.

// "TWPAD_DLS": the dynamic label, UTF-16LE, ending at the first zero unit or
// after kLabelMaxUnits units; the remaining bytes are the middleware's.
inline constexpr std::uint32_t kLabelSectionSize = 1024;
inline constexpr std::size_t kLabelTextBytes = 200;
inline constexpr std::size_t kLabelMaxUnits = kLabelTextBytes / 2;  // 100

// "TWPAD_SLS": the current slide. Width and height are signed 32-bit; the
// pixels are 3 bytes each (blue, green, red), rows top first, no padding.
inline constexpr std::uint32_t kSlideSectionSize = 360000;
inline constexpr std::size_t kSlideWidthOffset = 0;
inline constexpr std::size_t kSlideHeightOffset = 4;
inline constexpr std::size_t kSlidePixelsOffset = 8;
inline constexpr std::size_t kSlideBytesPerPixel = 3;
inline constexpr std::size_t kSlideMaxPixelBytes =
    kSlideSectionSize - kSlidePixelsOffset;  // 359992
// The player's slide buffer: 640 x 480 pixels of 3 bytes.
inline constexpr std::size_t kPlayerSlideBufferBytes = 921600;

// ---------------------------------------------------------------------------
// Data layouts carried by requests and replies.

// One row of the channel plan (TDMB_SetFrequencyTable sends the rows).
inline constexpr std::size_t kFrequencyEntrySize = 28;
inline constexpr std::size_t kFrequencyLabelOffset = 0;  // 20 bytes of text, zero-padded
inline constexpr std::size_t kFrequencyLabelSize = 20;
inline constexpr std::size_t kFrequencyKhzOffset = 20;   // u32
inline constexpr std::size_t kFrequencyFlagOffset = 24;  // u32, 1 in every row
inline constexpr std::size_t kChannelPlanRows = 21;
inline constexpr std::size_t kChannelPlanBytes = kFrequencyEntrySize * kChannelPlanRows;  // 588

// One service record: in the channel table and alone with SERVICEFOUND.
inline constexpr std::size_t kServiceEntrySize = 60;
inline constexpr std::size_t kServiceNameOffset = 2;  // ANSI (CP949) text, zero-terminated in field
inline constexpr std::size_t kServiceNameSize = 34;
inline constexpr std::size_t kServiceFrequencyOffset = 36;  // u32 kHz
inline constexpr std::size_t kServiceIdOffset = 40;         // u16

// The channel information table, the reply of TDMB_GetChannelInfo.
inline constexpr std::size_t kChannelInfoSize = 3612;
inline constexpr std::size_t kDmbCountOffset = 0;  // s32, 0 to kMaxDmbServices
inline constexpr std::size_t kDabCountOffset = 4;  // s32, 0 to kMaxDabServices
inline constexpr std::size_t kDataNoOffset = 8;    // s32, only logged
inline constexpr std::size_t kDmbEntriesOffset = 12;
inline constexpr std::size_t kDabEntriesOffset = 1212;
inline constexpr int kMaxDmbServices = 20;
inline constexpr int kMaxDabServices = 40;

// Bands, as in requests and in the table.
inline constexpr std::int32_t kBandDmb = 1;
inline constexpr std::int32_t kBandDab = 2;

// ---------------------------------------------------------------------------
// Requests: window messages from the player to the middleware window.

inline constexpr std::uint32_t kWmUser = 0x0400;

enum class PayloadKind : std::uint8_t {
    kNone,        // nothing written, not even the length field
    kByte,        // 1 byte
    kU32,         // one 32-bit value
    kPair,        // two signed 32-bit values
    kRect,        // x, y, width, height as signed 32-bit values
    kWideString,  // UTF-16 with its terminator; length = bytes including it
    kPlanRows,    // FrequencyEntry rows
};

enum class ReplyKind : std::uint8_t {
    kStatus,       // the status byte only
    kCheckAnswer,  // 4 bytes: a signed 32-bit answer
    kChannelInfo,  // kChannelInfoSize bytes
};

struct RequestInfo {
    std::uint32_t number;
    std::string_view name;
    PayloadKind payload;
    std::uint32_t payloadBytes;  // fixed size, 0 for variable or none
    ReplyKind reply;
};

inline constexpr std::uint32_t TDMB_INIT = 1125;               // 0x465, u32 window handle
inline constexpr std::uint32_t TDMB_CLOSE = 1126;              // 0x466
inline constexpr std::uint32_t TDMB_PLAYSERVICE = 1134;        // 0x46E, pair index, band
inline constexpr std::uint32_t TDMB_STOPSERVICE = 1135;        // 0x46F
inline constexpr std::uint32_t TDMB_STARTSEARCH = 1136;        // 0x470
inline constexpr std::uint32_t TDMB_CANCELSEARCH = 1137;       // 0x471
inline constexpr std::uint32_t TDMB_GETCHANNELINFO = 1139;     // 0x473
inline constexpr std::uint32_t TDMB_CHECKSERVICE = 1141;       // 0x475, pair index, band
inline constexpr std::uint32_t TDMB_SETAUDIOLEVEL = 1144;      // 0x478, u32 mapped level
inline constexpr std::uint32_t TDMB_SETINITPARAM = 1146;       // 0x47A, u32
inline constexpr std::uint32_t TDMB_SETVIDEOWINDOW = 1154;     // 0x482, rect
inline constexpr std::uint32_t TDMB_SHOWVIDEO = 1155;          // 0x483, byte
inline constexpr std::uint32_t TDMB_SETCOLORKEYMODE = 1157;    // 0x485, byte
inline constexpr std::uint32_t TDMB_SETCOLORKEY = 1158;        // 0x486, u32 colour
inline constexpr std::uint32_t TDMB_SETDECODING = 1164;        // 0x48C, pair 1, on/off
inline constexpr std::uint32_t TDMB_SETEXITPARAM = 1165;       // 0x48D, u32
inline constexpr std::uint32_t TDMB_SETFREQUENCYTABLE = 1168;  // 0x490, plan rows
inline constexpr std::uint32_t TDMB_SETDATAPATH = 1169;        // 0x491, wide string
inline constexpr std::uint32_t TDMB_PREPARESERVICE = 1224;     // 0x4C8

inline constexpr std::array<RequestInfo, 19> kRequests{{
    {TDMB_INIT, "TDMB_Init", PayloadKind::kU32, 4, ReplyKind::kStatus},
    {TDMB_CLOSE, "TDMB_Close", PayloadKind::kNone, 0, ReplyKind::kStatus},
    {TDMB_PLAYSERVICE, "TDMB_PlayService", PayloadKind::kPair, 8, ReplyKind::kStatus},
    {TDMB_STOPSERVICE, "TDMB_StopService", PayloadKind::kNone, 0, ReplyKind::kStatus},
    {TDMB_STARTSEARCH, "TDMB_StartSearch", PayloadKind::kNone, 0, ReplyKind::kStatus},
    {TDMB_CANCELSEARCH, "TDMB_CancelSearch", PayloadKind::kNone, 0, ReplyKind::kStatus},
    {TDMB_GETCHANNELINFO, "TDMB_GetChannelInfo", PayloadKind::kNone, 0, ReplyKind::kChannelInfo},
    {TDMB_CHECKSERVICE, "TDMB_CheckService", PayloadKind::kPair, 8, ReplyKind::kCheckAnswer},
    {TDMB_SETAUDIOLEVEL, "TDMB_SetAudioLevel", PayloadKind::kU32, 4, ReplyKind::kStatus},
    {TDMB_SETINITPARAM, "TDMB_SetInitParam", PayloadKind::kU32, 4, ReplyKind::kStatus},
    {TDMB_SETVIDEOWINDOW, "TDMB_SetVideoWindow", PayloadKind::kRect, 16, ReplyKind::kStatus},
    {TDMB_SHOWVIDEO, "TDMB_ShowVideo", PayloadKind::kByte, 1, ReplyKind::kStatus},
    {TDMB_SETCOLORKEYMODE, "TDMB_SetColorKeyMode", PayloadKind::kByte, 1, ReplyKind::kStatus},
    {TDMB_SETCOLORKEY, "TDMB_SetColorKey", PayloadKind::kU32, 4, ReplyKind::kStatus},
    {TDMB_SETDECODING, "TDMB_SetDecoding", PayloadKind::kPair, 8, ReplyKind::kStatus},
    {TDMB_SETEXITPARAM, "TDMB_SetExitParam", PayloadKind::kU32, 4, ReplyKind::kStatus},
    {TDMB_SETFREQUENCYTABLE, "TDMB_SetFrequencyTable", PayloadKind::kPlanRows, 0,
     ReplyKind::kStatus},
    {TDMB_SETDATAPATH, "TDMB_SetDataPath", PayloadKind::kWideString, 0, ReplyKind::kStatus},
    {TDMB_PREPARESERVICE, "TDMB_PrepareService", PayloadKind::kNone, 0, ReplyKind::kStatus},
}};

// The catalogue entry of a request number, or nullptr.
constexpr const RequestInfo* FindRequest(std::uint32_t number) {
    for (const RequestInfo& info : kRequests) {
        if (info.number == number) {
            return &info;
        }
    }
    return nullptr;
}

// Answer of TDMB_CheckService when it could not be asked.
inline constexpr std::int32_t kCheckServiceFailed = 200;
// TDMB_CheckService's answer that asks for TDMB_PrepareService first.
inline constexpr std::int32_t kCheckServiceNeedsPrepare = 2;

// ---------------------------------------------------------------------------
// Notifications: posted by the middleware to the player's window. lParam is
// never read; wParam only where noted.

inline constexpr std::uint32_t WM_MID_TDMB_SEARCHDONE = kWmUser + 301;  // 1325
inline constexpr std::uint32_t WM_MID_TDMB_DLS = kWmUser + 305;         // 1329, label in TWPAD_DLS
inline constexpr std::uint32_t WM_MID_TDMB_SLS = kWmUser + 306;         // 1330, slide in TWPAD_SLS
inline constexpr std::uint32_t WM_MID_TDMB_SIGNAL = kWmUser + 308;      // 1332, signal block
inline constexpr std::uint32_t WM_MID_TDMB_SERVICEFOUND = kWmUser + 314;     // 1338, wParam band
inline constexpr std::uint32_t WM_MID_TDMB_PLAYSTART = kWmUser + 317;        // 1341
inline constexpr std::uint32_t WM_MID_TDMB_FREQDONE = kWmUser + 318;         // 1342
inline constexpr std::uint32_t WM_MID_TDMB_PLAYSTART_VIDEO = kWmUser + 325;  // 1349

struct NotificationInfo {
    std::uint32_t number;
    std::string_view name;
};

inline constexpr std::array<NotificationInfo, 8> kNotifications{{
    {WM_MID_TDMB_SEARCHDONE, "WM_MID_TDMB_SEARCHDONE"},
    {WM_MID_TDMB_DLS, "WM_MID_TDMB_DLS"},
    {WM_MID_TDMB_SLS, "WM_MID_TDMB_SLS"},
    {WM_MID_TDMB_SIGNAL, "WM_MID_TDMB_SIGNAL"},
    {WM_MID_TDMB_SERVICEFOUND, "WM_MID_TDMB_SERVICEFOUND"},
    {WM_MID_TDMB_PLAYSTART, "WM_MID_TDMB_PLAYSTART"},
    {WM_MID_TDMB_FREQDONE, "WM_MID_TDMB_FREQDONE"},
    {WM_MID_TDMB_PLAYSTART_VIDEO, "WM_MID_TDMB_PLAYSTART_VIDEO"},
}};

constexpr const NotificationInfo* FindNotification(std::uint32_t number) {
    for (const NotificationInfo& info : kNotifications) {
        if (info.number == number) {
            return &info;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Results of TDMB_Init.

inline constexpr std::uint32_t TDMB_OK = 0;
inline constexpr std::uint32_t TDMB_ERR_ALREADY_INITED = 0x8001;
inline constexpr std::uint32_t TDMB_ERR_NO_MIDDLEWARE = 0x8002;
inline constexpr std::uint32_t TDMB_ERR_RETURN_PATH = 0x8003;
inline constexpr std::uint32_t TDMB_ERR_INIT_PAD = 0x8004;
inline constexpr std::uint32_t TDMB_ERR_SEND_MESSAGE = 0x8005;
inline constexpr std::uint32_t TDMB_ERR_GET_MESSAGE = 0x8006;
inline constexpr std::uint32_t TDMB_ERR_MID_APP = 0x8007;

// The middleware window must exist within this long of TDMB_Init.
inline constexpr std::uint32_t kFindMiddlewareLimitMs = 4000;

}  // namespace link_protocol
