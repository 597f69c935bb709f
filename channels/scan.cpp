// FIXME: placeholder bodies, replaced by the work on this subsystem.
#include "app/player_dlg.h"

void CPlayerDlg::ScanStart() {}
void CPlayerDlg::ScanDone() {}
