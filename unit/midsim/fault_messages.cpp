/*
 * Maps registered window messages to changes in the simulator's Faults. Register must run first:
 * until then every id is 0, and Handle answers kNotAFault for message 0, so an unregistered id
 * never matches. Handle compares the message with each registered id in turn, writes the fields of
 * the fault it names and logs it, reporting kCrash for the crash message without ending the
 * process itself. requestNames_ holds the registered id of each request's name, at the same index
 * as in link_protocol::kRequests, for HangTarget.
 */
#include "unit/midsim/fault_messages.h"

#include <algorithm>
#include <string>

#include "platform/kernel/debug_log.h"
#include "platform/window/winuser.h"

namespace midsim {

void FaultMessages::Register() {
    signalBad_ = RegisterWindowMessageW(kFaultSignalBad);
    signalGood_ = RegisterWindowMessageW(kFaultSignalGood);
    refuseCheck_ = RegisterWindowMessageW(kFaultRefuseCheck);
    refuseSearch_ = RegisterWindowMessageW(kFaultRefuseSearch);
    noPlayStart_ = RegisterWindowMessageW(kFaultNoPlayStart);
    noFreqDone_ = RegisterWindowMessageW(kFaultNoFreqDone);
    failInit_ = RegisterWindowMessageW(kFaultFailInit);
    failClose_ = RegisterWindowMessageW(kFaultFailClose);
    failAll_ = RegisterWindowMessageW(kFaultFailAll);
    hang_ = RegisterWindowMessageW(kFaultHang);
    crash_ = RegisterWindowMessageW(kFaultCrash);
    clear_ = RegisterWindowMessageW(kFaultClear);
    // Each byte of the name becomes one char16_t, so registration uses the same text as the ASCII
    // request name.
    for (std::size_t i = 0; i < requestNames_.size(); ++i) {
        const std::string_view name = link_protocol::kRequests[i].name;
        requestNames_[i] = RegisterWindowMessageW(std::u16string(name.begin(), name.end()).c_str());
    }
}

std::optional<std::uint32_t> FaultMessages::HangTarget(WPARAM w) const {
    // A request number wins over a name id: a W that is both a request number and some name's
    // registered id is taken as the number.
    if (w == 0 || link_protocol::FindRequest(static_cast<std::uint32_t>(w)) != nullptr) {
        return static_cast<std::uint32_t>(w);
    }
    // Otherwise W is looked up among the registered name ids, and a match gives the request number
    // at the same index of kRequests.
    for (std::size_t i = 0; i < requestNames_.size(); ++i) {
        if (requestNames_[i] != 0 && requestNames_[i] == w) {
            return link_protocol::kRequests[i].number;
        }
    }
    return std::nullopt;
}

FaultOutcome FaultMessages::Handle(UINT message, WPARAM wParam, LPARAM lParam,
                                   Faults& faults) const {
    if (message == 0) {
        return FaultOutcome::kNotAFault;
    }
    const bool on = wParam != 0;
    if (message == signalBad_) {
        // W is the count of bad reports, with 0 meaning until MIDSIM_SIGNAL_GOOD; L is clamped to
        // 0..6, so an L of 9 gives level 6.
        faults.badSignalForever = wParam == 0;
        faults.badSignalReports = static_cast<std::uint32_t>(wParam);
        faults.badSignalLevel =
            static_cast<std::uint8_t>(std::clamp<LPARAM>(lParam, 0, kMaxReportedLevel));
        NKDbgPrintfW(u"[MIDSIM] fault: signal bad for %u reports (0: until good) at level %d\r\n",
                     static_cast<unsigned>(wParam), faults.badSignalLevel);
    } else if (message == signalGood_) {
        faults.badSignalForever = false;
        faults.badSignalReports = 0;
        NKDbgPrintfW(u"[MIDSIM] fault: signal good again\r\n");
    } else if (message == refuseCheck_) {
        // A W of 0 still refuses one check, and each message replaces the count rather than adding
        // to it.
        faults.refusedChecks = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(wParam));
        NKDbgPrintfW(u"[MIDSIM] fault: refuse %u checks\r\n", faults.refusedChecks);
    } else if (message == refuseSearch_) {
        faults.refusedSearches = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(wParam));
        NKDbgPrintfW(u"[MIDSIM] fault: refuse %u searches\r\n", faults.refusedSearches);
    } else if (message == noPlayStart_) {
        faults.noPlayStart = on;
        NKDbgPrintfW(u"[MIDSIM] fault: no play start %d\r\n", on);
    } else if (message == noFreqDone_) {
        faults.noFrequencyDone = on;
        NKDbgPrintfW(u"[MIDSIM] fault: no frequency done %d\r\n", on);
    } else if (message == failInit_) {
        faults.failInit = on;
        NKDbgPrintfW(u"[MIDSIM] fault: fail init %d\r\n", on);
    } else if (message == failClose_) {
        faults.failClose = on;
        NKDbgPrintfW(u"[MIDSIM] fault: fail close %d\r\n", on);
    } else if (message == failAll_) {
        faults.failAll = on;
        NKDbgPrintfW(u"[MIDSIM] fault: fail every request %d\r\n", on);
    } else if (message == hang_) {
        const std::optional<std::uint32_t> request = HangTarget(wParam);
        if (!request) {
            // A mistyped name would otherwise arm a hang that never comes.
            NKDbgPrintfW(u"[MIDSIM] fault: %u names no request, no hang armed\r\n",
                         static_cast<unsigned>(wParam));
            // kApplied rather than kNotAFault: the message was a fault message even though nothing
            // was armed.
            return FaultOutcome::kApplied;
        }
        faults.hangArmed = true;
        faults.hangRequest = *request;
        // A negative L gives a hang of 0 ms.
        faults.hangMs = static_cast<std::uint32_t>(std::max<LPARAM>(0, lParam));
        const link_protocol::RequestInfo* info = link_protocol::FindRequest(*request);
        NKDbgPrintfW(u"[MIDSIM] fault: request %u hangs %u ms (%s)\r\n", faults.hangRequest,
                     faults.hangMs, info != nullptr ? info->name : std::string_view("any"));
    } else if (message == crash_) {
        NKDbgPrintfW(u"[MIDSIM] fault: exit at once\r\n");
        return FaultOutcome::kCrash;
    } else if (message == clear_) {
        // Resets every field, including refusedInits and dieInInit, which no message here sets.
        faults = Faults{};
        NKDbgPrintfW(u"[MIDSIM] fault: all cleared\r\n");
    } else {
        // Messages that match none of the registered ids are left to the caller.
        return FaultOutcome::kNotAFault;
    }
    return FaultOutcome::kApplied;
}

}  // namespace midsim
