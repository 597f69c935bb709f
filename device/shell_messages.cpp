// FIXME: placeholder bodies, replaced by the work on this subsystem.
#include "app/player_dlg.h"

void CPlayerDlg::OnShellMode() {}
void CPlayerDlg::OnFmtMode(WPARAM, LPARAM) {}
void CPlayerDlg::OnRing(WPARAM) {}
void CPlayerDlg::OnNaviBroadcast(WPARAM, LPARAM) {}
void CPlayerDlg::OnScreenHide() {}
void CPlayerDlg::OnNaviEx(WPARAM) {}
void CPlayerDlg::OnShellPip() {}
void CPlayerDlg::OnShellFull() {}
void CPlayerDlg::OnDecoding(WPARAM) {}
