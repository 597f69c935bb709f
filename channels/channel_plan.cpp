/*
 * Defines the channel plan rows and a parallel array of channel number labels that share the same
 * row index. ChannelLabelForFrequency finds a row by frequency and reads its label at that index,
 * so both arrays must keep the same row order.
 */
#include "channels/channel_plan.h"

namespace {

// The flag value stored in every row of the plan.
constexpr std::uint32_t kInPlan = 1;

}  // namespace

// Block centres lie 1.728 MHz apart inside a channel, channels 6 MHz apart.
const std::array<FrequencyEntry, kChannelPlanRows> ChannelPlan{{
    {"7KA   175.280", 175280, kInPlan}, {"7KB   177.008", 177008, kInPlan},
    {"7KC   178.736", 178736, kInPlan}, {"8KA   181.280", 181280, kInPlan},
    {"8KB   183.008", 183008, kInPlan}, {"8KC   184.736", 184736, kInPlan},
    {"9KA   187.280", 187280, kInPlan}, {"9KB   189.008", 189008, kInPlan},
    {"9KC   190.736", 190736, kInPlan}, {"10KA  193.280", 193280, kInPlan},
    {"10KB  195.008", 195008, kInPlan}, {"10KC  196.736", 196736, kInPlan},
    {"11KA  199.280", 199280, kInPlan}, {"11KB  201.008", 201008, kInPlan},
    {"11KC  202.736", 202736, kInPlan}, {"12KA  205.280", 205280, kInPlan},
    {"12KB  207.008", 207008, kInPlan}, {"12KC  208.736", 208736, kInPlan},
    {"13KA  211.280", 211280, kInPlan}, {"13KB  213.008", 213008, kInPlan},
    {"13KC  214.736", 214736, kInPlan},
}};

// Parallel to ChannelPlan, three rows per channel: row 4 holds 8KB at 183008 kHz, so its label is
// "8".
const std::array<const WCHAR*, kChannelPlanRows> ChannelNumberLabels{
    u"7",  u"7",  u"7",  u"8",  u"8",  u"8",  u"9",  u"9",  u"9",  u"10", u"10",
    u"10", u"11", u"11", u"11", u"12", u"12", u"12", u"13", u"13", u"13",
};
