// FIXME: placeholder bodies, replaced by the work on this subsystem.
#include "app/player_dlg.h"

void CPlayerDlg::OnKeyDown(UINT, UINT, UINT) {}
void CPlayerDlg::OnKeyUp(UINT, UINT, UINT) {}
void CPlayerDlg::OnScanHotKey() {}
