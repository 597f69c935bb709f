// The channel scan: starting a search of the channel plan, ending it with
// the new channel table and its first service, and the exit request that
// only cancels a running search.
//
// The middleware's notifications during the search (a frequency searched, a
// service found, the search done) are handled in app/player_scan_notify.cpp;
// the progress animation and the watchdog run on the window's timers
// (status_timers.cpp).
#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "app/player_timers.h"
#include "middleware/tdmb_commands.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"

namespace {

// The middleware needs a moment between a request that stopped playback and
// a new search.
constexpr DWORD kBeforeScanStartMs = 300;
// ...and between the end of a search and the table it stored.
constexpr DWORD kBeforeChannelInfoMs = 500;
constexpr DWORD kChannelInfoSettleMs = 10;
// The audio level held for the whole scan.
constexpr int kScanAudioLevel = 3277;
// Every scan ends on the first service of the band it chooses.
constexpr int kFirstService = 0;

int Count(int band) {
    return CHInfo != nullptr ? ServiceCount(*CHInfo, band) : 0;
}

}  // namespace

void CPlayerDlg::ScanStart() {
    MiddlewareWanted();
    Sleep(kBeforeScanStartMs);
    NKDbgPrintfW(u"ScanStart()\r\n");
    if (m_bScanning) {
        return;
    }
    const int bSc = TDMB_StartSearch();
    // Lowered even when the search is refused.
    iAudioLevel = kScanAudioLevel;
    TDMB_SetAudioLevel(iAudioLevel);
    if (bSc != 0) {
        iScanVideoCount = 0;
        iScanAudioCount = 0;
        KillTimer(m_hWnd, TIMER_CHTUNINGFAIL);
        SetScreen(SCR_SCAN);
        KillTimer(m_hWnd, TIMER_SCANWATCHDOG);
        SetTimer(m_hWnd, TIMER_SCANWATCHDOG, kScanWatchdogMs, nullptr);
        NKDbgPrintfW(u"Channel Scan Start bSc = %d\r\n", bSc);
        m_iScanDots = 1;
        SetTimer(m_hWnd, TIMER_SCANPROGRESS, kScanProgressMs, nullptr);
        m_bScanning = true;
    }
    NKDbgPrintfW(u"ScanStart() bSc = %d\r\n", bSc);
}

// The search is over, finished or cancelled: whatever the middleware stored
// becomes the channel table, and the first television service (else the
// first radio service) plays, whatever was selected before. Nothing found
// leaves the band as it was and writes no selection file.
//
// The watchdog is stopped here as well: a search that ends before its first
// frequency report (a cancel in the first seconds) must not be started
// afresh ten seconds later over the table it has just delivered.
void CPlayerDlg::ScanDone() {
    m_bScanning = false;
    KillTimer(m_hWnd, TIMER_SCANPROGRESS);
    KillTimer(m_hWnd, TIMER_SCANWATCHDOG);
    m_iScanDots = 1;
    Sleep(kBeforeChannelInfoMs);
    CHInfo = TDMB_GetChannelInfo();
    Sleep(kChannelInfoSettleMs);
    NKDbgPrintfW(u"Data No %d \r\n", CHInfo != nullptr ? CHInfo->dataNo : 0);
    m_iCurDMB = 0;
    m_iCurDAB = 0;
    iCurrentPageDMB = 0;
    iCurrentPageDAB = 0;
    if (Count(BAND_DMB) > 0) {
        m_iCurMode = BAND_DMB;
    } else if (Count(BAND_DAB) > 0) {
        m_iCurMode = BAND_DAB;
    } else {
        SetScreen(SCR_NOCHANNEL);
        NKDbgPrintfW(u"!!!!!!!!! No Scan Data!! \r\n");
        return;
    }
    if (SetChannelInfo(kFirstService, m_iCurMode) == 0 &&
        SetChannelInfo(kFirstService, m_iCurMode) == 0) {
        // Refused twice. Left as it was, the scan screen would stay with its
        // progress frozen and no control to leave it by; the no-signal
        // screen has the control bar, as after a start that never began.
        // What played before the scan is over with it.
        ShowRefusedStart();
    }
}

// An exit request. During a scan it cancels the search and the player stays:
// the scanning state lasts until the middleware reports the search done,
// and the screen number alone says "no channel" until then (nothing is
// drawn, so the scan screen stays up).
void CPlayerDlg::CloseDMB() {
    m_bClosing = true;
    if (!m_bScanning) {
        ExitFunc();
        return;
    }
    const int cancelled = TDMB_CancelSearch();
    NKDbgPrintfW(u"CloseDMB ==> CancelScan %d \r\n", cancelled);
    ScreenMode = SCR_NOCHANNEL;
    m_bClosing = false;
}
