// Faults that tests and people switch on while the simulator runs (the
// registered messages of fault_messages.h set them).
#pragma once

#include <cstdint>

namespace midsim {

struct Faults {
    // Signal reports forced to "not locked" at badSignalLevel: this many
    // more, or all of them while badSignalForever is set.
    std::uint32_t badSignalReports = 0;
    bool badSignalForever = false;
    std::uint8_t badSignalLevel = 0;
    // TDMB_CheckService answered with status 0 this many more times.
    std::uint32_t refusedChecks = 0;
    // TDMB_StartSearch answered with status 0, nothing searched, this many
    // more times: what plays goes on.
    std::uint32_t refusedSearches = 0;
    bool noPlayStart = false;
    bool noFrequencyDone = false;
    bool failInit = false;  // status 0 to TDMB_Init
    // TDMB_Init answered with status 0 this many more times.
    std::uint32_t refusedInits = 0;
    // The program ends inside its next TDMB_Init, before answering.
    bool dieInInit = false;
    bool failClose = false;  // status 0 to TDMB_Close
    // Status 0 to every request, TDMB_Init and TDMB_Close included; what was
    // playing goes on playing and notifications still go out.
    bool failAll = false;
    // The next request (of this number, or any when 0) answers only after
    // hangMs; hangArmed says one is waiting.
    bool hangArmed = false;
    std::uint32_t hangRequest = 0;
    std::uint32_t hangMs = 0;
};

}  // namespace midsim
