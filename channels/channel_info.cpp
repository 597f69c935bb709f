/*
 * Holds the player's one channel table and the bounds-checked lookups on it. PlayerChannelTable
 * hands out a single zero-initialized static table, and CHInfo points at the table in use, staying
 * null until something sets it. Counts are clamped once when a table arrives (SanitizeChannelInfo)
 * and again on each read (ServiceCount). ChannelLabelFor goes from CHInfo through ServiceEntryFor
 * to the entry's frequency and then to the matching plan row's label.
 */
#include "channels/channel_info.h"

#include <algorithm>

#include "channels/channel_plan.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/text.h"

ChannelInfo* CHInfo = nullptr;

ChannelInfo& PlayerChannelTable() {
    static ChannelInfo table{};
    return table;
}

namespace {

// A negative count becomes 0 and one above capacity becomes capacity; only a changed value is
// logged, so a count within range returns silently.
std::int32_t ClampCount(std::int32_t count, int capacity, const char16_t* band) {
    const std::int32_t clamped = std::clamp(count, 0, capacity);
    if (clamped != count) {
        NKDbgPrintfW(u"[TDMB_IF] %s service count %d clamped to %d\r\n", band, count, clamped);
    }
    return clamped;
}

}  // namespace

void SanitizeChannelInfo(ChannelInfo& info) {
    info.dmbCount = ClampCount(info.dmbCount, link_protocol::kMaxDmbServices, u"DMB");
    info.dabCount = ClampCount(info.dabCount, link_protocol::kMaxDabServices, u"DAB");
}

const ServiceEntry* DmbEntry(const ChannelInfo& info, int index) {
    // The index is checked against the array's capacity, not against dmbCount, so a slot past the
    // count but inside the array is still returned.
    return index >= 0 && index < link_protocol::kMaxDmbServices ? &info.dmb[index] : nullptr;
}

const ServiceEntry* DabEntry(const ChannelInfo& info, int index) {
    return index >= 0 && index < link_protocol::kMaxDabServices ? &info.dab[index] : nullptr;
}

const ServiceEntry* ServiceEntryFor(const ChannelInfo& info, int band, int index) {
    if (band == BAND_DMB) {
        return DmbEntry(info, index);
    }
    if (band == BAND_DAB) {
        return DabEntry(info, index);
    }
    return nullptr;
}

int ServiceCount(const ChannelInfo& info, int band) {
    if (band == BAND_DMB) {
        // Clamped again here, so a table that never went through SanitizeChannelInfo still gives
        // counts inside the arrays.
        return std::clamp(info.dmbCount, 0, link_protocol::kMaxDmbServices);
    }
    if (band == BAND_DAB) {
        return std::clamp(info.dabCount, 0, link_protocol::kMaxDabServices);
    }
    return 0;
}

std::u16string ServiceName(const ServiceEntry& entry) {
    return platform::AnsiFieldToWide(entry.name, sizeof entry.name);
}

std::u16string ChannelLabelForFrequency(std::uint32_t frequencyKhz) {
    // Linear scan that stops at the first row with an equal frequency and returns the label at the
    // same row index.
    for (int row = 0; row < kChannelPlanRows; ++row) {
        if (ChannelPlan[row].frequencyKhz == frequencyKhz) {
            return ChannelNumberLabels[row];
        }
    }
    return {};
}

std::u16string ChannelLabelFor(int band, int index) {
    // A null CHInfo or a rejected band or index falls back to frequency 0, which no plan row
    // holds, so the result is an empty string.
    const ServiceEntry* entry = CHInfo != nullptr ? ServiceEntryFor(*CHInfo, band, index) : nullptr;
    return ChannelLabelForFrequency(entry != nullptr ? entry->frequencyKhz : 0);
}
