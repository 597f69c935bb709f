// Faults injected at run time: registered window messages to the "TDMB_MID"
// window, so `devctl post class:TDMB_MID NAME W L` reaches them. The names
// and their parameters are listed in README.md.
#pragma once

#include <array>
#include <optional>

#include "middleware/link_protocol.h"
#include "platform/types.h"
#include "unit/midsim/faults.h"

namespace midsim {

inline constexpr char16_t kFaultSignalBad[] = u"MIDSIM_SIGNAL_BAD";
inline constexpr char16_t kFaultSignalGood[] = u"MIDSIM_SIGNAL_GOOD";
inline constexpr char16_t kFaultRefuseCheck[] = u"MIDSIM_REFUSE_CHECK";
inline constexpr char16_t kFaultRefuseSearch[] = u"MIDSIM_REFUSE_SEARCH";
inline constexpr char16_t kFaultNoPlayStart[] = u"MIDSIM_NO_PLAYSTART";
inline constexpr char16_t kFaultNoFreqDone[] = u"MIDSIM_NO_FREQDONE";
inline constexpr char16_t kFaultFailInit[] = u"MIDSIM_FAIL_INIT";
inline constexpr char16_t kFaultFailClose[] = u"MIDSIM_FAIL_CLOSE";
inline constexpr char16_t kFaultFailAll[] = u"MIDSIM_FAIL_ALL";
inline constexpr char16_t kFaultHang[] = u"MIDSIM_HANG";
inline constexpr char16_t kFaultCrash[] = u"MIDSIM_CRASH";
inline constexpr char16_t kFaultClear[] = u"MIDSIM_CLEAR_FAULTS";

// The highest signal level a report can carry.
inline constexpr std::uint8_t kMaxReportedLevel = 6;

enum class FaultOutcome { kNotAFault, kApplied, kCrash };

class FaultMessages {
public:
    // Registers the names with the window system, the requests' names
    // ("TDMB_PlayService") too: MIDSIM_HANG takes one as its W.
    void Register();
    // Applies the fault a message stands for.
    FaultOutcome Handle(UINT message, WPARAM wParam, LPARAM lParam, Faults& faults) const;

private:
    // The request MIDSIM_HANG's W names: 0 (any), a request number, or the
    // registered number of a request's name; nothing for anything else.
    std::optional<std::uint32_t> HangTarget(WPARAM w) const;

    std::array<UINT, link_protocol::kRequests.size()> requestNames_{};
    UINT signalBad_ = 0;
    UINT signalGood_ = 0;
    UINT refuseCheck_ = 0;
    UINT refuseSearch_ = 0;
    UINT noPlayStart_ = 0;
    UINT noFreqDone_ = 0;
    UINT failInit_ = 0;
    UINT failClose_ = 0;
    UINT failAll_ = 0;
    UINT hang_ = 0;
    UINT crash_ = 0;
    UINT clear_ = 0;
};

}  // namespace midsim
