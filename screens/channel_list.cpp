// FIXME: placeholder bodies, replaced by the work on this subsystem.
#include "app/player_dlg.h"

int CPlayerDlg::DrawChannelList(int, int) { return 0; }
void CPlayerDlg::ClearListRows() {}
void CPlayerDlg::SelectListRow(int) {}
