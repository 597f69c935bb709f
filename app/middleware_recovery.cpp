// A middleware that went: the player shows that there is no signal, starts
// the middleware program again when it does not come back by itself, links
// up with it as at start-up and resumes what was on.
//
// How the player learns of it: from the window system, not by asking. Once
// the link has been up, the main window is a shell hook window, and the
// window system posts it "SHELLHOOK" with HSHELL_WINDOWDESTROYED when the
// middleware's window goes, be it destroyed or gone with its process (the
// window server destroys the windows of a process that ended). The same
// notice with HSHELL_WINDOWCREATED tells of a "TDMB_MID" window coming
// back, so the waits below cost nothing while nothing happens. A request
// that finds the window gone before the notice is read fails softly, as
// every request does. Watching the process itself would need a handle the
// player does not have (it never started the first middleware), and
// polling the window would cost a look-up every few hundred milliseconds
// for the whole run.
//
// What is resumed lives in the player's own state and is left as it was:
// band and services (m_iCurMode, m_iCurDMB, m_iCurDAB), presentation
// (bPIPMode, iPIPKind, DM_FULL, applied by the screens when the picture
// starts), mute and volume (the shell's, never the middleware's), decoding
// switched off, and the ringing level (sent with every audio level). The
// new middleware is told the rest with the requests InitDMB sends.
//
// Three departures within a minute stop the restarts: the player stays on
// the no-signal screen, and a middleware that fails at every start does
// not make it start programs for ever.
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
        if (hwnd != nullptr && hwnd == TheTdmbLink().middleware) {
            OnMiddlewareGone();
        }
        return;
    }
    const bool awaited = m_midRecovery == MiddlewareRecovery::kAwaitingReturn ||
                         m_midRecovery == MiddlewareRecovery::kAwaitingStart ||
                         m_midRecovery == MiddlewareRecovery::kWithout;
    if (code == HSHELL_WINDOWCREATED && awaited &&
        FindWindowW(link_protocol::kMiddlewareClass, nullptr) == hwnd) {
        RelinkMiddleware();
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

    const DWORD now = GetTickCount();
    while (!m_midGoneTicks.empty() && now - m_midGoneTicks.front() >= kDepartureWindowMs) {
        m_midGoneTicks.pop_front();
    }
    m_midGoneTicks.push_back(now);
    if (m_midGoneTicks.size() >= kDeparturesBeforeGivingUp) {
        m_midRecovery = MiddlewareRecovery::kGivenUp;
        NKDbgPrintfW(u"+++++ Middleware gone %d times within a minute: no more restarts +++++ \r\n",
                     static_cast<int>(m_midGoneTicks.size()));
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

void CPlayerDlg::OnMiddlewareRecoveryTimer() {
    KillTimer(m_hWnd, TIMER_MIDRECOVERY);
    // A window whose notice has not been read yet counts as well.
    if (FindWindowW(link_protocol::kMiddlewareClass, nullptr) != nullptr) {
        RelinkMiddleware();
        return;
    }
    if (m_midRecovery == MiddlewareRecovery::kAwaitingReturn) {
        NKDbgPrintfW(u"+++++ Middleware restart %s +++++ \r\n", kMiddlewareProgram);
        if (!LaunchMiddleware()) {
            m_midRecovery = MiddlewareRecovery::kWithout;
            return;
        }
        m_midRecovery = MiddlewareRecovery::kAwaitingStart;
        SetTimer(m_hWnd, TIMER_MIDRECOVERY, kMiddlewareStartMs, nullptr);
    } else if (m_midRecovery == MiddlewareRecovery::kAwaitingStart) {
        NKDbgPrintfW(u"+++++ Middleware did not start +++++ \r\n");
        m_midRecovery = MiddlewareRecovery::kWithout;
    }
}

void CPlayerDlg::RelinkMiddleware() {
    if (m_bClosing || m_bExitDone) {
        return;
    }
    KillTimer(m_hWnd, TIMER_MIDRECOVERY);
    NKDbgPrintfW(u"+++++ Middleware back: linking up +++++ \r\n");
    if (TDMB_Init(m_hWnd) != 0) {
        // Not the start-up's failure: the player stays, and links up with
        // the next middleware window that comes.
        NKDbgPrintfW(u"+++++ Failed TDMB_Init: no middleware +++++ \r\n");
        DropMiddlewareLink();
        m_midRecovery = MiddlewareRecovery::kWithout;
        return;
    }
    m_midRecovery = MiddlewareRecovery::kLinked;
    ConfigureMiddleware();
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
