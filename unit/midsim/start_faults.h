// Faults of the program's own start, for tests of a player that starts the
// simulator again: they must be in place before the program runs, so they
// come from a file, not from a message. `<root>/run/midsim-start-faults`
// holds one line per start, read in order: each start takes the first line
// and leaves the rest for the next. A line lists words separated by blanks
// (an empty line is a clean start):
//
//   exit             end (status 3) before making the window
//   window-after=MS  wait MS before making the window
//   busy=MS          make the window, then take no message for MS
//   refuse-init      answer the first TDMB_Init with status 0
//   die-in-init      end (status 3) inside the first TDMB_Init
//   slow-init=MS     answer the first TDMB_Init only after MS
#pragma once

#include <cstdint>
#include <filesystem>

#include "unit/midsim/faults.h"

namespace midsim {

inline constexpr char kStartFaultsFile[] = "midsim-start-faults";

struct StartFaults {
    bool exitBeforeWindow = false;
    std::uint32_t windowDelayMs = 0;
    std::uint32_t busyMs = 0;
    bool refuseInit = false;
    bool dieInInit = false;
    std::uint32_t slowInitMs = 0;
};

// Takes this start's line off the file (removed once empty) and reads it.
// Words it does not know are logged and passed over.
StartFaults TakeStartFaults(const std::filesystem::path& file);
// The faults that act on requests, armed in the simulator's faults.
void ArmStartFaults(const StartFaults& start, Faults& faults);

}  // namespace midsim
