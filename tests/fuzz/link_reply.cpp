// The reply section of the middleware link as the player reads it: the
// status byte, the length field and the data, the service-found entry a
// notification leaves there, and the signal block. The fuzzer's bytes are
// the section's content; every read goes into a buffer of exactly the size
// the player gives, so a length field trusted too far shows up at once.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "channels/channel_info.h"
#include "middleware/link_protocol.h"
#include "middleware/tdmb_link.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/reply_section.h"

namespace {

using namespace link_protocol;

// The buffer sizes the player reads replies into: a status-only request, the
// check answer, one service entry, the channel table, the whole data area.
constexpr DWORD kCapacities[] = {0, 1, 4, kServiceEntrySize, kChannelInfoSize, kMaxReplyData};

void ReadWithCapacity(DWORD capacity) {
    auto buffer = std::make_unique<BYTE[]>(capacity == 0 ? 1 : capacity);
    BYTE status = 0;
    DWORD length = 0;
    if (!ReadReply(&status, buffer.get(), capacity, &length)) {
        abort();
    }
    if (length > capacity) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::QuietUnit();
    BYTE* view = fuzzsupport::ReplySection();
    fuzzsupport::Input in(data, size);
    // The signal block first, so that short inputs reach it too.
    const std::vector<std::uint8_t> signal = in.Bytes(kSignalStatusSize);
    const std::vector<std::uint8_t> section = in.Bytes(kLinkSectionSize);
    std::memset(view, 0, kLinkSectionSize);
    fuzzsupport::CopyTo(view, section);
    fuzzsupport::CopyTo(view + kSignalStatusOffset, signal);

    for (const DWORD capacity : kCapacities) {
        ReadWithCapacity(capacity);
    }
    ReadReplyStatus();

    // A service found during a scan: one entry, as the player reads it.
    ServiceEntry entry{};
    DWORD length = 0;
    if (!ReadNotifyData(&entry, sizeof entry, &length) || length > sizeof entry) {
        abort();
    }
    const std::u16string name = ServiceName(entry);
    if (name.size() > sizeof entry.name) {
        abort();
    }
    ChannelLabelForFrequency(entry.frequencyKhz);

    auto block = std::make_unique<BYTE[]>(kSignalStatusSize);
    if (!GetSignalStatus(block.get())) {
        abort();
    }
    return 0;
}
