// The exit sequence.
#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "platform/kernel/debug_log.h"

void CPlayerDlg::ExitFunc() {
    if (!bDMBInit) {
        NKDbgPrintfW(u"+++++ ExitFunc Skip +++++ \r\n");
        return;
    }
    // FIXME: the exit sequence proper (screen-area notice, middleware
    // shutdown, release of the drawing resources and the hot key, end of the
    // modal loop) comes with the activation and exit work.
}
