#include "app/player_dlg.h"

#include "app/player_globals.h"
#include "device/settings.h"
#include "platform/graphics/gdi.h"
#include "platform/kernel/debug_log.h"

CPlayerDlg::CPlayerDlg() : CDialog(IDD_PLAYER_DIALOG) {
    // A missing icon file leaves the window without an icon; nothing else
    // depends on it.
    m_hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(IDR_MAINFRAME));
    currentVolume = static_cast<int>(LoadShellVolume());
    bMuteStat = LoadShellMuteState() != 0;
}

CPlayerDlg::~CPlayerDlg() {
    if (m_hIcon != nullptr) {
        DestroyIcon(m_hIcon);
    }
}

std::intptr_t CPlayerDlg::RunModal(int launchMode) {
    iLaunchMode = launchMode;
    return DoModal();
}

BOOL CPlayerDlg::OnEraseBkgnd(HDC) {
    return FALSE;
}
