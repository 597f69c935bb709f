// The hit-tests of the touch handlers, one pair per screen family. Each tests
// its areas in the screen's own order for presses and for releases and says
// whether the handler goes on to its closing steps (pointer capture after a
// press, the debounce tick after a release) or returns at once, as a guard
// that refuses the touch does.
#pragma once

#include "platform/types.h"

class CPlayerDlg;

namespace touch {

enum class TouchEnd {
    kFinish,  // the closing steps run
    kReturn,  // a guard refused the touch: nothing more happens
};

// Pauses between a pressed image and the image of the new state, and after
// handing the screen to the navigation program.
constexpr DWORD kPressFeedbackMs = 100;
constexpr DWORD kNaviLaunchSettleMs = 500;

// The full-screen screens other than the channel list, while DM_FULL is
// clear. The release covers the top bar and the control bar; the caller has
// already asked for a repaint and restarts TIMER_AUTOFULL after it.
TouchEnd PressFullScreen(CPlayerDlg& dlg, POINT point);
TouchEnd ReleaseFullScreen(CPlayerDlg& dlg, POINT point);

// The channel list screen.
TouchEnd PressList(CPlayerDlg& dlg, POINT point);
void ReleaseList(CPlayerDlg& dlg, POINT point);

// Volume and mute presses shared by both screen families. The mute icon is
// drawn on `muteArea`: rcTop1 on the full screen, rcTop2 on the list.
TouchEnd PressVolumeDown(CPlayerDlg& dlg);
TouchEnd PressVolumeUp(CPlayerDlg& dlg);
TouchEnd PressMute(CPlayerDlg& dlg, const RECT& muteArea, int pressedCellWhenUnmuted);

// Whether a point lies in a rectangle (left and top inside, right and bottom
// outside).
bool Inside(const RECT& area, POINT point);

// Stores DM_FULL for the shell, as every change of it is.
void StoreFullScreen(bool full);

}  // namespace touch
