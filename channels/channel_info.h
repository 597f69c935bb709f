// The channel information table the middleware returns after start-up and
// after each scan: the television (DMB) and radio (DAB) services found, and
// the lookups the rest of the player makes on it.
//
// The counts come from another process: SanitizeChannelInfo clamps them to
// the table's capacity when the table arrives, and the accessors refuse
// indices outside the arrays, so no entry beyond the table is ever read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "middleware/link_protocol.h"
#include "platform/types.h"

constexpr int BAND_DMB = link_protocol::kBandDmb;
constexpr int BAND_DAB = link_protocol::kBandDab;

struct ServiceEntry {
    BYTE reserved[2];
    char name[link_protocol::kServiceNameSize];  // ANSI code page, ends inside the field
    std::uint32_t frequencyKhz;                  // one of the plan's frequencies
    std::uint16_t serviceId;
    BYTE unused[18];
};
static_assert(sizeof(ServiceEntry) == link_protocol::kServiceEntrySize);
static_assert(offsetof(ServiceEntry, name) == link_protocol::kServiceNameOffset);
static_assert(offsetof(ServiceEntry, frequencyKhz) == link_protocol::kServiceFrequencyOffset);
static_assert(offsetof(ServiceEntry, serviceId) == link_protocol::kServiceIdOffset);

struct ChannelInfo {
    std::int32_t dmbCount;
    std::int32_t dabCount;
    std::int32_t dataNo;  // only logged after a scan
    ServiceEntry dmb[link_protocol::kMaxDmbServices];
    ServiceEntry dab[link_protocol::kMaxDabServices];
};
static_assert(sizeof(ChannelInfo) == link_protocol::kChannelInfoSize);
static_assert(offsetof(ChannelInfo, dabCount) == link_protocol::kDabCountOffset);
static_assert(offsetof(ChannelInfo, dataNo) == link_protocol::kDataNoOffset);
static_assert(offsetof(ChannelInfo, dmb) == link_protocol::kDmbEntriesOffset);
static_assert(offsetof(ChannelInfo, dab) == link_protocol::kDabEntriesOffset);

// The player's one table, all zeros until the middleware first fills it.
ChannelInfo& PlayerChannelTable();
// The table the player works with: null until the middleware link is up.
extern ChannelInfo* CHInfo;

// Clamps the service counts into 0 to 20 and 0 to 40, logging a clamp.
void SanitizeChannelInfo(ChannelInfo& info);

// Service `index` of the DMB or DAB list, or null outside the list's array.
const ServiceEntry* DmbEntry(const ChannelInfo& info, int index);
const ServiceEntry* DabEntry(const ChannelInfo& info, int index);
// The entry of a band (BAND_DMB or BAND_DAB), null for another band.
const ServiceEntry* ServiceEntryFor(const ChannelInfo& info, int band, int index);
// The number of services of a band, inside the table's capacity.
int ServiceCount(const ChannelInfo& info, int band);

// The service name converted from the unit's ANSI code page (Korean).
std::u16string ServiceName(const ServiceEntry& entry);

// The channel number label of the service's frequency in CHInfo, or an empty
// string (unknown band, index outside the list, frequency not in the plan).
std::u16string ChannelLabelFor(int band, int index);
// The same for a frequency.
std::u16string ChannelLabelForFrequency(std::uint32_t frequencyKhz);
