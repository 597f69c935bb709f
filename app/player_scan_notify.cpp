// The middleware's scan notifications as they reach the main window: a
// frequency searched, a service found, the search done.
#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "app/player_timers.h"
#include "middleware/tdmb_link.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/white_space.h"

void CPlayerDlg::OnFrequencyDone() {
    // Once the middleware has searched one frequency, the scan needs no watchdog.
    KillTimer(m_hWnd, TIMER_SCANWATCHDOG);
}

void CPlayerDlg::OnServiceFound(WPARAM band) {
    // Room for exactly one entry: a longer announcement is cut to it (and
    // logged by the link), a shorter one leaves the rest zero.
    ServiceEntry entry{};
    DWORD length = 0;
    ReadNotifyData(&entry, sizeof entry, &length);
    const std::u16string name = platform::TrimTrailingWhiteSpace(ServiceName(entry));
    if (band == BAND_DMB) {
        ++iScanVideoCount;
    } else if (band == BAND_DAB) {
        ++iScanAudioCount;
    } else {
        return;
    }
    NKDbgPrintfW(u"****** (%x,%s)\r\n", entry.serviceId, name);
}

void CPlayerDlg::OnSearchDone() {
    m_bScanning = false;
    ScanDone();
    NKDbgPrintfW(u"SEARCHDONE (%d,%d)\r\n", iScanVideoCount, iScanAudioCount);
}
