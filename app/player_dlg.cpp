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

BOOL CPlayerDlg::OnEraseBkgnd(HDC) {
    return FALSE;
}
