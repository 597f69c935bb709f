// FIXME: placeholder bodies, replaced by the work on this subsystem.
#include "app/player_dlg.h"

void CPlayerDlg::OnLButtonDown(UINT, POINT) {}
void CPlayerDlg::OnLButtonUp(UINT, POINT) {}
