// FIXME: placeholder bodies, replaced by the work on this subsystem.
#include "app/player_dlg.h"

void CPlayerDlg::OnPIPTouchDown(int, int) {}
void CPlayerDlg::OnPIPTouchUp(int, int) {}
void CPlayerDlg::DrawPIPControls() {}
