// The Korean T-DMB channel plan of VHF band III (channels 7 to 13, blocks A,
// B and C), handed to the middleware before any scan, and the channel number
// shown for each of its rows.
#pragma once

#include <array>
#include <cstdint>

#include "middleware/link_protocol.h"
#include "platform/types.h"

// One plan row exactly as the middleware receives it.
struct FrequencyEntry {
    char label[link_protocol::kFrequencyLabelSize];  // "7KA   175.280", zero-padded
    std::uint32_t frequencyKhz;
    std::uint32_t flag;  // 1 in every row
};
static_assert(sizeof(FrequencyEntry) == link_protocol::kFrequencyEntrySize);
static_assert(offsetof(FrequencyEntry, frequencyKhz) == link_protocol::kFrequencyKhzOffset);
static_assert(offsetof(FrequencyEntry, flag) == link_protocol::kFrequencyFlagOffset);

constexpr int kChannelPlanRows = static_cast<int>(link_protocol::kChannelPlanRows);

extern const std::array<FrequencyEntry, kChannelPlanRows> ChannelPlan;
static_assert(sizeof(ChannelPlan) == link_protocol::kChannelPlanBytes);

// The channel number of each plan row, without the block letter.
extern const std::array<const WCHAR*, kChannelPlanRows> ChannelNumberLabels;
