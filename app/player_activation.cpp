// Activation: whenever the system activates the main window on the full
// screen, the player takes the whole screen back and redraws it.
#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "app/player_timers.h"
#include "platform/kernel/debug_log.h"
#include "platform/window/winuser.h"
#include "screens/layout_rects.h"

void CPlayerDlg::OnActivate(UINT state, platform::window::CWnd* other, BOOL minimized) {
    CDialog::OnActivate(state, other, minimized);
    if (m_bClosing) {
        return;
    }
    if (bPIPMode) {
        // A click on the PIP window leaves the state as it was.
        if (state == WA_ACTIVE) {
            m_bActive = true;
        }
        return;
    }
    if (state == WA_INACTIVE) {
        // Only the handlers that hide the window clear m_bActive.
        return;
    }
    NKDbgPrintfW(u"OnActivate ScreenMode = %d bPIPMode %d \r\n", ScreenMode, bPIPMode ? 1 : 0);
    m_bActive = true;
    m_bDecodingStatus = true;
    SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    MoveWindow(m_hWnd, 0, 0, layout::kScreenWidth, layout::kScreenHeight, TRUE);
    if (!DM_FULL) {
        SetScreen(ScreenMode);
    }
    if (ScreenMode == SCR_LIST) {
        DrawChannelList(m_iCurMode, 0);
    }
    if (ScreenMode == SCR_NORMAL) {
        SetTimer(m_hWnd, TIMER_AUTOFULL, kAutoFullMs, nullptr);
    }
}
