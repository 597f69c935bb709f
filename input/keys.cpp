// The unit's keys: Escape, Enter, Up and Down act when they are released;
// F7 is a system-wide hot key, registered for its release alone, that starts
// a channel scan from any screen and presentation. Key presses do nothing of
// their own, so a held key repeats nothing.
#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "app/player_timers.h"
#include "device/settings.h"
#include "platform/kernel/debug_log.h"
#include "platform/window/winuser.h"

namespace {

bool HasServices(int band) {
    return CHInfo != nullptr && ServiceCount(*CHInfo, band) > 0;
}

}  // namespace

void CPlayerDlg::OnKeyDown(UINT, UINT, UINT) {
    Default();
}

void CPlayerDlg::OnKeyUp(UINT key, UINT, UINT) {
    // Keys belong to the shell while it shows a message, and mean nothing
    // before the link is up.
    if (m_bShellMsg || !bDMBInit) {
        return;
    }
    if (key == VK_ESCAPE) {
        PlayClick();
        if (ScreenMode == SCR_LIST) {
            // Back to the screen the list was opened from.
            if (m_bNoSignal) {
                NKDbgPrintfW(u"2.SetScreen()\r\n");
                SetScreen(SCR_NOSIGNAL);
            } else if (m_bTuning) {
                SetScreen(SCR_TUNING);
            } else if (m_iCurMode == BAND_DMB) {
                NKDbgPrintfW(u"3.SetScreen()\r\n");
                SetScreen(SCR_NORMAL);
            } else if (m_iCurMode == BAND_DAB) {
                SetScreen(SCR_RADIO);
            }
            SetTimer(m_hWnd, TIMER_AUTOFULL, kAutoFullMs, nullptr);
        } else {
            m_bClosing = true;
            CloseDMB();
        }
    } else if (key == VK_RETURN) {
        NKDbgPrintfW(u"+++++ VK_ENTER +++++\r\n");
        if (ScreenMode == SCR_LIST) {
            return;
        }
        // The other band, when it has something to play.
        if (m_iCurMode == BAND_DMB) {
            if (!HasServices(BAND_DAB)) {
                return;
            }
            PlayClick();
            SwitchBand(BAND_DAB);
        } else if (m_iCurMode == BAND_DAB) {
            if (!HasServices(BAND_DMB)) {
                return;
            }
            PlayClick();
            SwitchBand(BAND_DMB);
        }
    } else if (key == VK_UP) {
        if (ScreenMode == SCR_LIST) {
            return;
        }
        PlayClick();
        SelectPrevService();
    } else if (key == VK_DOWN) {
        if (ScreenMode == SCR_LIST) {
            return;
        }
        PlayClick();
        SelectNextService();
    }
    Default();
}

void CPlayerDlg::OnScanHotKey() {
    NKDbgPrintfW(u"WM_HOTKEY ID_HOTKEY_SCAN\r\n");
    if (!bDMBInit || m_bScanning) {
        return;
    }
    PlayClick();
    // The scan screen needs the skin: full-screen video ends here.
    KillTimer(m_hWnd, TIMER_AUTOFULL);
    DM_FULL = false;
    ScanStart();
    WriteRegDWORD(HKEY_CURRENT_USER, kTeluvarKey, kFullValue, DM_FULL ? 1 : 0);
}
