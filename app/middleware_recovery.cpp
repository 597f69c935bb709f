// A middleware that went: the player shows that there is no signal, starts
// the middleware program again when it does not come back by itself, links
// up with it as at start-up and resumes what was on.
//
// How the player learns of it: from the window system, not by asking. Once
// the link has been up, the main window is a shell hook window, and the
// window system posts it "SHELLHOOK" with HSHELL_WINDOWDESTROYED when the
// middleware's window goes, be it destroyed or gone with its process (the
// window server destroys the windows of a process that ended). Any process
// can post that message, so the notice is only believed for the window the
// link knows, and only when that window is really gone. The same notice
// with HSHELL_WINDOWCREATED tells of a "TDMB_MID" window coming back, so
// the waits below cost nothing while nothing happens. A request that finds
// the window gone before the notice is read fails softly, as every request
// does. Watching the process itself would need a handle the player does not
// have (it never started the first middleware), and polling the window
// would cost a look-up every few hundred milliseconds for the whole run.
//
// Every way back can fail: a program that does not start, that shows no
// window in time, or whose handshake fails (refused, not answered, or its
// window gone meanwhile). Each failure counts as a departure, as the death
// of a linked middleware does, and the next try follows on a back-off.
// Three departures within a minute stop the tries: the player stays on the
// no-signal screen, and a middleware that fails at every start does not
// make it start programs for ever. A person's next choice that needs the
// middleware (a service, a band, the list or a scan) tries once more.
//
// What is resumed lives in the player's own state and is left as it was:
// band and services (m_iCurMode, m_iCurDMB, m_iCurDAB), presentation
// (bPIPMode, iPIPKind, DM_FULL, applied by the screens when the picture
// starts), mute and volume (the shell's, never the middleware's), decoding
// switched off, and the ringing level (sent with every audio level). The
// new middleware is told the rest with the requests InitDMB sends.
#include <algorithm>

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "app/player_timers.h"
#include "device/launch.h"
#include "middleware/link_protocol.h"
#include "middleware/tdmb_commands.h"
#include "middleware/tdmb_link.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/window/winuser.h"
#include "screens/overlays.h"

namespace {

constexpr char16_t kShellHookMessage[] = u"SHELLHOOK";
constexpr std::size_t kDeparturesBeforeGivingUp = 3;
constexpr DWORD kDepartureWindowMs = 60000;
constexpr int kDecodingOff = 0;

// The wait before the next try after a failed one: doubled each time, up
// to the last, and back to the first once a middleware is linked.
DWORD RetryDelayMs(int failedTries) {
    const int doublings = std::min(failedTries, kMiddlewareRetrySteps - 1);
    return kMiddlewareRetryFirstMs << doublings;
}

std::uintptr_t WindowValue(HWND window) {
    return reinterpret_cast<std::uintptr_t>(window);
}

}  // namespace

void CPlayerDlg::WatchMiddleware() {
    if (m_uShellHook != 0) {
        return;
    }
    m_uShellHook = RegisterWindowMessageW(kShellHookMessage);
    if (m_uShellHook == 0 || !RegisterShellHookWindow(m_hWnd)) {
        m_uShellHook = 0;
        NKDbgPrintfW(u"+++++ Middleware not watched +++++ \r\n");
    }
}

void CPlayerDlg::OnShellHook(WPARAM code, LPARAM window) {
    // The notice carries the window's handle in lParam.
    const HWND hwnd = reinterpret_cast<HWND>(window);  // NOLINT(performance-no-int-to-ptr)
    if (code == HSHELL_WINDOWDESTROYED) {
        if (hwnd == nullptr || hwnd != TheTdmbLink().middleware) {
            return;
        }
        if (IsWindow(hwnd)) {
            NKDbgPrintfW(u"+++++ Middleware gone: notice ignored, window 0x%x is there +++++ \r\n",
                         WindowValue(hwnd));
            return;
        }
        OnMiddlewareGone();
        return;
    }
    const bool awaited = m_midRecovery == MiddlewareRecovery::kAwaitingReturn ||
                         m_midRecovery == MiddlewareRecovery::kAwaitingStart ||
                         m_midRecovery == MiddlewareRecovery::kRetrying;
    if (code == HSHELL_WINDOWCREATED && awaited &&
        FindWindowW(link_protocol::kMiddlewareClass, nullptr) == hwnd) {
        TryMiddleware();
    }
}

void CPlayerDlg::OnMiddlewareGone() {
    if (m_bClosing || m_bExitDone) {
        return;  // the player is leaving anyway
    }
    NKDbgPrintfW(u"+++++ Middleware gone +++++ \r\n");
    DropMiddlewareLink();
    KillTimer(m_hWnd, TIMER_MIDRECOVERY);
    if (m_bScanning) {
        // As a search-done would: the scan state ends now, the table comes
        // with the middleware.
        m_bScanning = false;
        KillTimer(m_hWnd, TIMER_SCANPROGRESS);
        KillTimer(m_hWnd, TIMER_SCANWATCHDOG);
        m_iScanDots = 1;
        m_bScanDoneOnRelink = true;
        NKDbgPrintfW(u"+++++ Scan ended without middleware +++++ \r\n");
    }
    ShowMiddlewareGone();
    if (CountMiddlewareDeparture()) {
        return;
    }
    m_midRecovery = MiddlewareRecovery::kAwaitingReturn;
    SetTimer(m_hWnd, TIMER_MIDRECOVERY, kMiddlewareReturnMs, nullptr);
}

// The no-signal screen with the signal at 0; nothing plays until a new
// selection starts.
void CPlayerDlg::ShowMiddlewareGone() {
    KillTimer(m_hWnd, TIMER_CHTUNINGFAIL);
    m_bTuning = false;
    m_bNoSignal = true;
    m_bPlayStarted = false;
    iSignalLock = 0;
    m_iSignalLossCount = 0;
    iSignalLevel = 0;
    SetScreen(SCR_NOSIGNAL);
}

bool CPlayerDlg::CountMiddlewareDeparture() {
    const DWORD now = GetTickCount();
    while (!m_midGoneTicks.empty() && now - m_midGoneTicks.front() >= kDepartureWindowMs) {
        m_midGoneTicks.pop_front();
    }
    m_midGoneTicks.push_back(now);
    if (m_midGoneTicks.size() < kDeparturesBeforeGivingUp) {
        return false;
    }
    KillTimer(m_hWnd, TIMER_MIDRECOVERY);
    m_midRecovery = MiddlewareRecovery::kGivenUp;
    NKDbgPrintfW(
        u"+++++ Middleware gone %d times within a minute: no more restarts until a service, "
        u"band, the list or a scan is chosen +++++ \r\n",
        static_cast<int>(m_midGoneTicks.size()));
    return true;
}

void CPlayerDlg::OnMiddlewareTryFailed() {
    if (CountMiddlewareDeparture()) {
        return;
    }
    const DWORD delay = RetryDelayMs(m_iMidFailedTries);
    ++m_iMidFailedTries;
    NKDbgPrintfW(u"+++++ Middleware tried again in %u ms +++++ \r\n", delay);
    m_midRecovery = MiddlewareRecovery::kRetrying;
    SetTimer(m_hWnd, TIMER_MIDRECOVERY, delay, nullptr);
}

void CPlayerDlg::OnMiddlewareRecoveryTimer() {
    KillTimer(m_hWnd, TIMER_MIDRECOVERY);
    if (m_bClosing || m_bExitDone) {
        return;
    }
    if (m_midRecovery == MiddlewareRecovery::kAwaitingStart &&
        FindWindowW(link_protocol::kMiddlewareClass, nullptr) == nullptr) {
        NKDbgPrintfW(u"+++++ Middleware did not start +++++ \r\n");
        OnMiddlewareTryFailed();
        return;
    }
    if (m_midRecovery != MiddlewareRecovery::kLinked &&
        m_midRecovery != MiddlewareRecovery::kGivenUp) {
        TryMiddleware();
    }
}

// One try: the middleware's window when there is one (its notice may not
// have been read yet), else its program started afresh.
void CPlayerDlg::TryMiddleware() {
    if (FindWindowW(link_protocol::kMiddlewareClass, nullptr) != nullptr) {
        if (TheTdmbLink().stalled && !ProbeStalledLink()) {
            // A handshake was given up and the middleware has still not
            // dealt with it: another would wait as long again. Its answer
            // is awaited instead; that is no departure.
            m_midRecovery = MiddlewareRecovery::kRetrying;
            SetTimer(m_hWnd, TIMER_MIDRECOVERY, RetryDelayMs(m_iMidFailedTries), nullptr);
            return;
        }
        DropMiddlewareLink();
        RelinkMiddleware();
        return;
    }
    DropMiddlewareLink();
    NKDbgPrintfW(u"+++++ Middleware restart %s +++++ \r\n", kMiddlewareProgram);
    if (!LaunchMiddleware()) {
        OnMiddlewareTryFailed();
        return;
    }
    m_midRecovery = MiddlewareRecovery::kAwaitingStart;
    SetTimer(m_hWnd, TIMER_MIDRECOVERY, kMiddlewareStartMs, nullptr);
}

void CPlayerDlg::MiddlewareWanted() {
    if (m_midRecovery != MiddlewareRecovery::kGivenUp || m_bClosing || m_bExitDone) {
        return;
    }
    NKDbgPrintfW(u"+++++ Middleware wanted: one more start +++++ \r\n");
    m_midRecovery = MiddlewareRecovery::kRetrying;
    TryMiddleware();
}

void CPlayerDlg::RelinkMiddleware() {
    if (m_bClosing || m_bExitDone) {
        return;
    }
    KillTimer(m_hWnd, TIMER_MIDRECOVERY);
    NKDbgPrintfW(u"+++++ Middleware back: linking up +++++ \r\n");
    const DWORD result = TDMB_Relink(m_hWnd);
    if (result != 0) {
        NKDbgPrintfW(u"+++++ Middleware relink failed (0x%x) +++++ \r\n", result);
        // A handshake given up for want of an answer keeps its window and
        // lock until the middleware answers; anything else is let go.
        if (!TheTdmbLink().stalled) {
            DropMiddlewareLink();
        }
        OnMiddlewareTryFailed();
        return;
    }
    m_midRecovery = MiddlewareRecovery::kLinked;
    m_iMidFailedTries = 0;
    ConfigureMiddleware(u"+++++ Middleware relink CHInfo = %d +++++ \r\n");
    if (!m_bDecodingStatus) {
        TDMB_SetDecoding(kDecodingOff);
    }
    if (m_bScanDoneOnRelink) {
        m_bScanDoneOnRelink = false;
        ScanDone();
    } else {
        StartStoredService();
    }
    SendAudioLevel();
    TDMB_ShowVideo(0);
    NKDbgPrintfW(u"+++++ Middleware linked up again +++++ \r\n");
}
