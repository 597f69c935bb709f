/*
 * Turns link traffic into readable trace notes. NameLinkMessages gives the request numbers names
 * on the middleware window and the notification numbers names on the player window. Each request
 * is then described in two steps. TraceLinkRequest formats the payload from the request catalogue
 * and parks it, with the target window and message, in one shared record; TraceLinkReply adds the
 * status and a reply summary, writes one note for the send and empties the record. The calls must
 * pair in that order: a reply with no parked request writes nothing, and a second request before
 * the reply replaces the first.
 */
#include "middleware/link_trace.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "middleware/link_protocol.h"
#include "platform/kernel/text.h"
#include "platform/window/trace_notes.h"

using namespace link_protocol;

namespace {

constexpr std::size_t kMaxPathUnits = 48;  // of a data path, in the note

struct PendingRequest {
    HWND middleware = nullptr;
    UINT message = 0;
    std::string payload;
};
// The one request between TraceLinkRequest and TraceLinkReply; a null middleware handle marks it
// empty.
PendingRequest inFlight;

// Copies the four bytes so that unaligned offsets inside a section can be read; the value comes
// out in the host's byte order.
std::int32_t ReadI32(const BYTE* at) {
    std::int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

const char* BandName(std::int32_t band) {
    return band == kBandDmb ? "DMB" : band == kBandDab ? "DAB" : "?";
}

// Text longer than 95 characters is cut by snprintf, which still ends it with a zero.
std::string Printf(const char* format, auto... values) {
    char text[96];
    (void)std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string PayloadText(const RequestInfo& info, const BYTE* payload, DWORD length) {
    if (info.payload == PayloadKind::kNone) {
        return {};
    }
    // A null pointer, or a payload shorter than the catalogue's fixed size, gives only the byte
    // count, so no field is read past the data; the variable kinds have a size of 0 and always
    // pass.
    if (payload == nullptr || length < info.payloadBytes) {
        return Printf("%u bytes", length);
    }
    switch (info.payload) {
        case PayloadKind::kByte:
            return Printf(info.number == TDMB_SHOWVIDEO ? "show %u" : "%u", payload[0]);
        case PayloadKind::kU32: {
            const auto value = static_cast<std::uint32_t>(ReadI32(payload));
            switch (info.number) {
                case TDMB_INIT:
                    return Printf("window 0x%08x", value);
                case TDMB_SETCOLORKEY:
                    return Printf("colour 0x%06x", value);
                case TDMB_SETAUDIOLEVEL:
                    return Printf("level %u", value);
                default:
                    return Printf("%u", value);
            }
        }
        case PayloadKind::kPair: {
            const std::int32_t first = ReadI32(payload);
            const std::int32_t second = ReadI32(payload + 4);
            if (info.number == TDMB_PLAYSERVICE || info.number == TDMB_CHECKSERVICE) {
                return Printf("service %d, band %s", first, BandName(second));
            }
            if (info.number == TDMB_SETDECODING) {
                return Printf("stream %d, %s", first, second != 0 ? "on" : "off");
            }
            return Printf("%d, %d", first, second);
        }
        case PayloadKind::kRect:
            return Printf("%d,%d %dx%d", ReadI32(payload), ReadI32(payload + 4),
                          ReadI32(payload + 8), ReadI32(payload + 12));
        case PayloadKind::kWideString: {
            std::u16string text;
            // Builds little-endian UTF-16 units two bytes at a time, stopping at the terminator,
            // at a lone trailing byte or after 48 units; for example, a length of 7 reads three
            // units.
            for (DWORD i = 0; i + 1 < length && text.size() < kMaxPathUnits; i += 2) {
                const char16_t unit = static_cast<char16_t>(payload[i] | (payload[i + 1] << 8));
                if (unit == 0) {
                    break;
                }
                text += unit;
            }
            return "\"" + platform::ToUtf8(text) + "\"";
        }
        case PayloadKind::kPlanRows:
            // A partial trailing row is not counted: 590 bytes give 21 rows.
            return Printf("%u plan rows", length / static_cast<DWORD>(kFrequencyEntrySize));
        case PayloadKind::kNone:
            break;
    }
    return {};
}

std::string ReplyText(UINT message, BYTE status, const BYTE* data, DWORD length) {
    std::string text = Printf("status %u, reply %u bytes", status, length);
    const RequestInfo* info = FindRequest(message);
    if (info == nullptr || data == nullptr) {
        return text;
    }
    // Each summary needs its fields within the reported length; the two channel counts need the 12
    // bytes before the entries.
    if (info->reply == ReplyKind::kCheckAnswer && length >= 4) {
        text += Printf(": answer %d", ReadI32(data));
    } else if (info->reply == ReplyKind::kChannelInfo && length >= kDmbEntriesOffset) {
        text += Printf(": %d television, %d radio services", ReadI32(data + kDmbCountOffset),
                       ReadI32(data + kDabCountOffset));
    }
    return text;
}

}  // namespace

void NameLinkMessages(HWND middleware, HWND player) {
    std::vector<platform::window::TraceMessageName> names;
    names.reserve(kRequests.size() + kNotifications.size());
    for (const RequestInfo& info : kRequests) {
        names.push_back({info.number, info.name});
    }
    platform::window::NameTraceMessages(middleware, true, names);
    // The vector is reused, so it is emptied here and the player window gets only the notification
    // names.
    names.clear();
    for (const NotificationInfo& info : kNotifications) {
        names.push_back({info.number, info.name});
    }
    platform::window::NameTraceMessages(player, false, names);
}

void TraceLinkRequest(HWND middleware, UINT message, const void* payload, DWORD length) {
    inFlight.middleware = middleware;
    inFlight.message = message;
    const RequestInfo* info = FindRequest(message);
    // An unknown message number is still parked, with empty payload text, so its reply is noted
    // anyway.
    inFlight.payload =
        info != nullptr ? PayloadText(*info, static_cast<const BYTE*>(payload), length) : "";
}

void TraceLinkReply(BYTE status, const void* data, DWORD length) {
    if (inFlight.middleware == nullptr) {
        return;
    }
    std::string detail = inFlight.payload;
    if (!detail.empty()) {
        detail += "; ";
    }
    detail += ReplyText(inFlight.message, status, static_cast<const BYTE*>(data), length);
    platform::window::NoteTraceSend(inFlight.middleware, inFlight.message, detail);
    inFlight = PendingRequest{};
}
