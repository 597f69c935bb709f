// FIXME: placeholder bodies, replaced by the work on this subsystem.
#include "app/player_dlg.h"

void CPlayerDlg::SetVolume(int, bool) {}
void CPlayerDlg::SetMute(bool, bool) {}
void CPlayerDlg::VolumeStepUp() {}
void CPlayerDlg::VolumeStepDown() {}
int CPlayerDlg::VolumeFromX(int) { return 0; }
void CPlayerDlg::SetVolumeDisable(bool) {}
void CPlayerDlg::PlayClick() {}
void CPlayerDlg::OnShellVolumeSet(WPARAM, LPARAM) {}
