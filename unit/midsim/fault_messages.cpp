#include "unit/midsim/fault_messages.h"

#include <algorithm>

#include "platform/kernel/debug_log.h"
#include "platform/window/winuser.h"

namespace midsim {

void FaultMessages::Register() {
    signalBad_ = RegisterWindowMessageW(kFaultSignalBad);
    signalGood_ = RegisterWindowMessageW(kFaultSignalGood);
    refuseCheck_ = RegisterWindowMessageW(kFaultRefuseCheck);
    noPlayStart_ = RegisterWindowMessageW(kFaultNoPlayStart);
    noFreqDone_ = RegisterWindowMessageW(kFaultNoFreqDone);
    failInit_ = RegisterWindowMessageW(kFaultFailInit);
    failClose_ = RegisterWindowMessageW(kFaultFailClose);
    failAll_ = RegisterWindowMessageW(kFaultFailAll);
    hang_ = RegisterWindowMessageW(kFaultHang);
    crash_ = RegisterWindowMessageW(kFaultCrash);
    clear_ = RegisterWindowMessageW(kFaultClear);
}

FaultOutcome FaultMessages::Handle(UINT message, WPARAM wParam, LPARAM lParam,
                                   Faults& faults) const {
    if (message == 0) {
        return FaultOutcome::kNotAFault;
    }
    const bool on = wParam != 0;
    if (message == signalBad_) {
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
        faults.refusedChecks = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(wParam));
        NKDbgPrintfW(u"[MIDSIM] fault: refuse %u checks\r\n", faults.refusedChecks);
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
        faults.hangArmed = true;
        faults.hangRequest = static_cast<std::uint32_t>(wParam);
        faults.hangMs = static_cast<std::uint32_t>(std::max<LPARAM>(0, lParam));
        NKDbgPrintfW(u"[MIDSIM] fault: request %u hangs %u ms\r\n", faults.hangRequest,
                     faults.hangMs);
    } else if (message == crash_) {
        NKDbgPrintfW(u"[MIDSIM] fault: exit at once\r\n");
        return FaultOutcome::kCrash;
    } else if (message == clear_) {
        faults = Faults{};
        NKDbgPrintfW(u"[MIDSIM] fault: all cleared\r\n");
    } else {
        return FaultOutcome::kNotAFault;
    }
    return FaultOutcome::kApplied;
}

}  // namespace midsim
