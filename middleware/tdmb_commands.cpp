/*
 * Turns each player command into one middleware request. The helpers pack scalar arguments into a
 * small payload, and SendRequest sends it holding the exec lock. The reply read that follows
 * releases the lock. Status requests read only the status byte, while TDMB_CheckService and
 * TDMB_GetChannelInfo read reply data too. A request that could not be sent is never followed by a
 * read, since the lock is then not held. The audio level is mapped onto a logarithmic scale before
 * it is sent.
 */
#include "middleware/tdmb_commands.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "middleware/link_protocol.h"
#include "middleware/tdmb_link.h"

using namespace link_protocol;

namespace {

constexpr int kAudioLevelMax = 65535;
// Levels from 0 up to this floor are raised to it and so all send 0, the floor mapping to log 1.
constexpr int kAudioLevelFloor = 256;
constexpr double kAudioLevelScale = 0.00390625;  // 1 / 256
// Stored as the original had it; close to 1 / ln 256.
constexpr double kAudioLogFactor = 0.1803373763533065;
constexpr double kAudioFullScale = 65535.0;

constexpr std::int32_t kDecodingStream = 1;  // the first value of the decoding pair
constexpr COLORREF kVideoKeyColour = 0x000000;
constexpr BYTE kColorKeyModeOn = 1;

// A FALSE send returns 0 without reading: the reply section holds nothing of this request and the
// lock is not held.
BYTE StatusRequest(UINT message, const void* payload, DWORD length) {
    if (!SendRequest(message, payload, length)) {
        return 0;
    }
    return ReadReplyStatus();
}

BYTE StatusRequest(UINT message) {
    return StatusRequest(message, nullptr, 0);
}

// Two 32-bit values back to back, 8 bytes in all, first then second.
BYTE PairRequest(UINT message, std::int32_t first, std::int32_t second) {
    const std::int32_t pair[2] = {first, second};
    return StatusRequest(message, pair, sizeof pair);
}

BYTE U32Request(UINT message, DWORD value) {
    return StatusRequest(message, &value, sizeof value);
}

BYTE ByteRequest(UINT message, BYTE value) {
    return StatusRequest(message, &value, sizeof value);
}

}  // namespace

BYTE TDMB_PlayService(int index, int band) {
    return PairRequest(TDMB_PLAYSERVICE, index, band);
}
BYTE TDMB_StopService() {
    return StatusRequest(TDMB_STOPSERVICE);
}
BYTE TDMB_StartSearch() {
    return StatusRequest(TDMB_STARTSEARCH);
}
BYTE TDMB_CancelSearch() {
    return StatusRequest(TDMB_CANCELSEARCH);
}
BYTE TDMB_SetInitParam(DWORD value) {
    return U32Request(TDMB_SETINITPARAM, value);
}

BYTE TDMB_SetVideoWindow(int x, int y, int width, int height) {
    const std::int32_t rect[4] = {x, y, width, height};
    return StatusRequest(TDMB_SETVIDEOWINDOW, rect, sizeof rect);
}

BYTE TDMB_ShowVideo(BYTE show) {
    return ByteRequest(TDMB_SHOWVIDEO, show);
}
BYTE TDMB_SetColorKeyMode(BYTE mode) {
    return ByteRequest(TDMB_SETCOLORKEYMODE, mode);
}
BYTE TDMB_SetColorKey(COLORREF colour) {
    return U32Request(TDMB_SETCOLORKEY, colour);
}
// The first value is fixed by kDecodingStream; only the second varies with the caller.
BYTE TDMB_SetDecoding(int decode) {
    return PairRequest(TDMB_SETDECODING, kDecodingStream, decode);
}
BYTE TDMB_SetExitParam(DWORD value) {
    return U32Request(TDMB_SETEXITPARAM, value);
}

BYTE TDMB_SetFrequencyTable(const FrequencyEntry* rows, int count) {
    // A null table or a negative count sends nothing and gives 0.
    if (rows == nullptr || count < 0) {
        return 0;
    }
    return StatusRequest(TDMB_SETFREQUENCYTABLE, rows,
                         static_cast<DWORD>(count) * static_cast<DWORD>(sizeof(FrequencyEntry)));
}

BYTE TDMB_SetDataPath(LPCWSTR path) {
    if (path == nullptr) {
        return 0;
    }
    // Counts units up to the terminator and sends one more. For example, "ab" goes as 3 WCHARs,
    // its terminator included.
    std::size_t units = 0;
    while (path[units] != 0) {
        ++units;
    }
    return StatusRequest(TDMB_SETDATAPATH, path, static_cast<DWORD>((units + 1) * sizeof(WCHAR)));
}

BYTE TDMB_PrepareService() {
    return StatusRequest(TDMB_PREPARESERVICE);
}

std::optional<DWORD> MapAudioLevel(int level) {
    if (level < 0 || level > kAudioLevelMax) {
        return std::nullopt;
    }
    // Worked: 512 gives 512 / 256 = 2, and ln 2 times the factor is about 1/8. Times 65535 that is
    // about 8191.9, and the cast gives 8191. Any level up to 256 gives 0.
    const int raised = level <= kAudioLevelFloor ? kAudioLevelFloor : level;
    // In this order and in double precision: the constants are tuned to it.
    double value = raised * kAudioLevelScale;
    value = std::log(value);
    value = value * kAudioLogFactor;
    value = value * kAudioFullScale;
    // The cast drops the fraction.
    return static_cast<DWORD>(value);
}

BYTE TDMB_SetAudioLevel(int level) {
    const std::optional<DWORD> mapped = MapAudioLevel(level);
    if (!mapped) {
        return 0;
    }
    return U32Request(TDMB_SETAUDIOLEVEL, *mapped);
}

int TDMB_CheckService(int index, int band) {
    const std::int32_t pair[2] = {index, band};
    if (!SendRequest(TDMB_CHECKSERVICE, pair, sizeof pair)) {
        return kCheckServiceFailed;
    }
    std::int32_t answer = 0;
    BYTE status = 0;
    DWORD length = 0;
    // ReadReply releases the lock on every path. With status 0 no data is copied, and the failure
    // value is returned instead of `answer`.
    if (!ReadReply(&status, &answer, sizeof answer, &length) || status == 0) {
        return kCheckServiceFailed;
    }
    return answer;
}

ChannelInfo* TDMB_GetChannelInfo() {
    // Checked before the table is touched: without a window it keeps its last content and the
    // caller gets null.
    if (TheTdmbLink().middleware == nullptr) {
        return nullptr;
    }
    ChannelInfo& table = PlayerChannelTable();
    if (!SendRequest(TDMB_GETCHANNELINFO, nullptr, 0)) {
        // Sent or not, the caller never sees stale content.
        std::memset(&table, 0, sizeof table);
        return &table;
    }
    // Cleared before the read, since ReadReply copies only the bytes the reply announces, cut to
    // the table size, and the rest must read as zero.
    std::memset(&table, 0, sizeof table);
    BYTE status = 0;
    DWORD length = 0;
    if (!ReadReply(&status, &table, sizeof table, &length) || status == 0) {
        std::memset(&table, 0, sizeof table);
    }
    // Runs on a zeroed table as well as on a filled one.
    SanitizeChannelInfo(table);
    return &table;
}

void TDMB_ScreenColorKey() {
    // Both statuses are dropped. The key colour is set before the mode turns keying on.
    TDMB_SetColorKey(kVideoKeyColour);
    TDMB_SetColorKeyMode(kColorKeyModeOn);
}
