#include "app/player_dlg.h"

#include "app/player_globals.h"
#include "device/settings.h"
#include "platform/kernel/debug_log.h"

CPlayerDlg::CPlayerDlg() : CDialog(IDD_PLAYER_DIALOG) {
    // FIXME: m_hIcon stays null until the platform can load icon resources
    // (group icon IDR_MAINFRAME); nothing shows the icon before then.
    currentVolume = static_cast<int>(LoadShellVolume());
    bMuteStat = LoadShellMuteState() != 0;
}

CPlayerDlg::~CPlayerDlg() = default;

std::intptr_t CPlayerDlg::RunModal(int launchMode) {
    iLaunchMode = launchMode;
    return DoModal();
}

// The handlers below answer already; what they do arrives with the work on
// their subsystems (screens, touch, keys, timers, scan, service selection,
// shell messages, activation and exit).

BOOL CPlayerDlg::OnEraseBkgnd(HDC) {
    return FALSE;
}

void CPlayerDlg::OnLButtonDown(UINT, POINT) {}
void CPlayerDlg::OnLButtonUp(UINT, POINT) {}

void CPlayerDlg::OnKeyDown(UINT, UINT, UINT) {}
void CPlayerDlg::OnKeyUp(UINT, UINT, UINT) {}

void CPlayerDlg::OnShellMode() {}
void CPlayerDlg::OnScanHotKey() {}
void CPlayerDlg::OnFmtMode(WPARAM, LPARAM) {}
void CPlayerDlg::OnRing(WPARAM) {}
void CPlayerDlg::OnNaviBroadcast(WPARAM, LPARAM) {}
void CPlayerDlg::OnScreenHide() {}
void CPlayerDlg::OnNaviEx(WPARAM) {}
void CPlayerDlg::OnShellPip() {}
void CPlayerDlg::OnShellFull() {}
void CPlayerDlg::OnShellVolumeSet(WPARAM, LPARAM) {}
void CPlayerDlg::ScanDone() {}
void CPlayerDlg::OnDecoding(WPARAM) {}
void CPlayerDlg::ShowLabel() {}
void CPlayerDlg::ShowSlide() {}

void CPlayerDlg::ExitFunc() {
    if (!bDMBInit) {
        NKDbgPrintfW(u"+++++ ExitFunc Skip +++++ \r\n");
        return;
    }
    // FIXME: the exit sequence proper (screen-area notice, middleware
    // shutdown, release of the drawing resources and the hot key, end of the
    // modal loop) comes with the activation and exit work.
}
