// The main window's timers: ids and periods in unit milliseconds. There is
// no timer 7.
#pragma once

#include "platform/types.h"

enum : UINT {
    TIMER_CHTUNINGFAIL = 1,  // no play start after a selection
    TIMER_SCANWATCHDOG = 2,  // the middleware stays silent after a scan start
    TIMER_PIPCONTROLS = 3,   // hides the PIP window's controls
    TIMER_INITPIP = 4,       // brings the link up after a PIP launch
    TIMER_INIT = 5,          // brings the link up after a full-screen launch
    TIMER_AUTOFULL = 6,      // hides the control bar
    TIMER_SCANPROGRESS = 8,  // the scan screen's progress marks
    TIMER_MIDRECOVERY = 9,   // a gone middleware: the next step of its recovery
};

constexpr UINT kTuningFailMs = 20000;
constexpr UINT kScanWatchdogMs = 10000;
constexpr UINT kPipControlsMs = 3000;
constexpr UINT kInitPipMs = 50;
constexpr UINT kInitMs = 3000;
constexpr UINT kAutoFullMs = 8000;
constexpr UINT kScanProgressMs = 500;
// A middleware that went may be restarted by someone else; it is started
// afresh once this wait brought no "TDMB_MID" window.
constexpr UINT kMiddlewareReturnMs = 1000;
// How long a middleware started afresh may take to show its window.
constexpr UINT kMiddlewareStartMs = 10000;
// After a failed try (no window in time, a failed handshake) the next one
// follows after this wait, doubled after each further failure, at most
// kMiddlewareRetrySteps - 1 times.
constexpr UINT kMiddlewareRetryFirstMs = 1000;
constexpr int kMiddlewareRetrySteps = 5;
