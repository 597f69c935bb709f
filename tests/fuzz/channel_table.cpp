// The channel table as it arrives in the reply of the channel-information
// request: the status byte, the length field and up to 3612 bytes of table,
// read into the player's table exactly as the request does, clamped, then
// looked up by every band and index the screens use, names in CP949.
#include <cstdlib>
#include <cstring>

#include "channels/channel_info.h"
#include "middleware/link_protocol.h"
#include "middleware/tdmb_link.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/reply_section.h"

namespace {

using namespace link_protocol;

void LookUpEverything(const ChannelInfo& table) {
    const int dmb = ServiceCount(table, BAND_DMB);
    const int dab = ServiceCount(table, BAND_DAB);
    if (dmb < 0 || dmb > kMaxDmbServices || dab < 0 || dab > kMaxDabServices) {
        abort();
    }
    for (const int band : {0, BAND_DMB, BAND_DAB, 3}) {
        for (int index = -2; index < kMaxDabServices + 2; ++index) {
            const ServiceEntry* entry = ServiceEntryFor(table, band, index);
            if (entry != nullptr) {
                ServiceName(*entry);
            }
            ChannelLabelFor(band, index);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::QuietUnit();
    BYTE* view = fuzzsupport::ReplySection();
    fuzzsupport::Input in(data, size);
    const std::vector<std::uint8_t> header = in.Bytes(kReplyDataOffset);
    const std::vector<std::uint8_t> table = in.Bytes(kMaxReplyData);
    std::memset(view, 0, kLinkSectionSize);
    fuzzsupport::CopyTo(view, header);
    fuzzsupport::CopyTo(view + kReplyDataOffset, table);

    ChannelInfo& info = PlayerChannelTable();
    std::memset(&info, 0, sizeof info);
    BYTE status = 0;
    DWORD length = 0;
    if (!ReadReply(&status, &info, sizeof info, &length) || status == 0) {
        std::memset(&info, 0, sizeof info);
    }
    SanitizeChannelInfo(info);
    CHInfo = &info;
    LookUpEverything(info);
    CHInfo = nullptr;
    return 0;
}
