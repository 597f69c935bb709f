// Touches on the television, radio, scan, tuning, no-signal and no-channel
// screens while the control bar is shown. Presses test the top bar first
// (at most one of its areas matches) and then, whatever matched there, the
// rest of the screen; releases do the same with their own, shorter lists.
// The scan screen refuses the band, scan and list buttons and the service
// arrows, and keeps exit, home, navigation, volume, mute and FMT.
#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "device/launch.h"
#include "input/touch_areas.h"
#include "middleware/tdmb_commands.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/window/winuser.h"
#include "screens/layout_rects.h"
#include "screens/overlays.h"
#include "video/video_area.h"

using namespace layout;

namespace touch {

namespace {

// Cells of the image lists shown by these buttons.
constexpr int kExitCell = 0;
constexpr int kExitPressedCell = 2;
constexpr int kBackCell = 3;
constexpr int kBackPressedCell = 5;
constexpr int kMutedHighlightCell = 11;
constexpr int kTelevisionCell = 0;
constexpr int kRadioCell = 1;
constexpr int kTelevisionPressedCell = 10;
constexpr int kRadioPressedCell = 11;
constexpr int kScanPressedCell = 12;
constexpr int kListPressedCell = 13;
constexpr int kPipPressedCell = 14;
constexpr int kSideArrowDownPressedCell = 2;
constexpr int kSideArrowUpPressedCell = 5;
constexpr int kFmtOnPressedCell = 5;
constexpr int kFmtOffPressedCell = 8;

constexpr int kTopVolume = 10;
// Window title by which ReleaseHome finds the shell with FindWindowW.
constexpr char16_t kShellTitle[] = u"Vornhalle";

// True only when the channel info is loaded and the current band has at least one service.
bool BandHasServices(const CPlayerDlg& dlg) {
    return CHInfo != nullptr && ServiceCount(*CHInfo, dlg.m_iCurMode) > 0;
}

// The top bar's presses; kFinish also when nothing matched.
TouchEnd PressTopBar(CPlayerDlg& dlg, POINT point) {
    // Exit only shows its pressed cell here; ReleaseExit closes the player on the release.
    if (Inside(rcTop3, point)) {
        dlg.DrawPressed(kPressTopBar, rcTop3, kExitPressedCell);
    } else if (Inside(rcVolumeTouch, point)) {
        // A refused press makes the caller skip pointer capture and the control-bar tests.
        if (dlg.iVolumeDisable) {
            return TouchEnd::kReturn;
        }
        // The slider takes its level straight from the touch's x coordinate.
        const int level = dlg.VolumeFromX(point.x);
        // Touching the kTopVolume level while already there changes nothing and is refused without
        // a click.
        if (level == kTopVolume && dlg.currentVolume == kTopVolume) {
            return TouchEnd::kReturn;
        }
        dlg.currentVolume = level;
        NKDbgPrintfW(u"_rTouchVolume:: currentVolume %d \r\n", dlg.currentVolume);
        dlg.SetVolume(dlg.currentVolume, true);
        dlg.PlayClick();
    } else if (Inside(rcTop2, point)) {
        // Sleep blocks the thread for kPressFeedbackMs so the pressed cell is seen; ReleaseHome
        // does the work on the release.
        dlg.PlayClick();
        dlg.DrawPressed(kPressTopBar, rcTop2, kBackPressedCell);
        Sleep(kPressFeedbackMs);
        dlg.DrawPressed(kPressTopBar, rcTop2, kBackCell);
    } else if (Inside(rcTop1, point)) {
        // Mute's guards can refuse the whole press, which stops PressFullScreen before the control
        // bar is tested.
        return PressMute(dlg, rcTop1, kMutedHighlightCell);
    }
    return TouchEnd::kFinish;
}

void ReleaseExit(CPlayerDlg& dlg) {
    dlg.PlayClick();
    dlg.DrawPressed(kPressTopBar, rcTop3, kExitCell);
    dlg.m_bClosing = true;
    dlg.CloseDMB();
}

// Hands the screen back to the shell.
TouchEnd ReleaseHome(CPlayerDlg& dlg) {
    // A refused release makes the caller return before it sets dwLastTouchTick or restarts
    // TIMER_AUTOFULL.
    if (!bDMBInit) {
        return TouchEnd::kReturn;
    }
    // The player hides itself even when no shell window is found.
    TDMB_ShowVideo(0);
    HWND shell = FindWindowW(nullptr, kShellTitle);
    if (shell != nullptr) {
        NKDbgPrintfW(u"Vornhalle HWND \r\n");
        ShowWindow(shell, SW_SHOW);
        SetForegroundWindow(shell);
    }
    ShowWindow(dlg.m_hWnd, SW_HIDE);
    dlg.m_bActive = false;
    return TouchEnd::kFinish;
}

// Shows the navigation map with the player as its PIP window, or starts the
// navigation program, which announces itself when it is up.
TouchEnd ReleaseNavigation(CPlayerDlg& dlg) {
    if (!bDMBInit) {
        return TouchEnd::kReturn;
    }
    // With the navigation window already open, the player hides and re-enters its current PIP
    // kind; kinds other than 1 and 2 leave PIP as it is.
    HWND navi = FindWindowW(nullptr, video_area::kNaviTitle);
    if (navi != nullptr) {
        dlg.PlayClick();
        ShowWindow(navi, SW_SHOW);
        SetForegroundWindow(navi);
        TDMB_ShowVideo(0);
        ShowWindow(dlg.m_hWnd, SW_HIDE);
        if (dlg.iPIPKind == 1 || dlg.iPIPKind == 2) {
            dlg.SetPIPMode(true, dlg.iPIPKind);
        }
        return TouchEnd::kFinish;
    }
    // The player drops its topmost state without moving or resizing, whether or not the program
    // exists.
    SetWindowPos(dlg.m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    // Without the program nothing else happens: no click, no pause, no
    // change of decoding. The pause below only gives a started program time
    // to come up.
    if (!NaviExists()) {
        return TouchEnd::kFinish;
    }
    dlg.PlayClick();
    TDMB_SetDecoding(0);
    TDMB_ShowVideo(0);
    const bool launched = LaunchNavi();
    Sleep(kNaviLaunchSettleMs);
    // The wait is marked only when the launch worked and the player is still initialised and
    // active after the pause.
    if (launched && bDMBInit && dlg.m_bActive) {
        dlg.m_bActive = false;
        dlg.m_bWaitNavi = true;
    }
    return TouchEnd::kFinish;
}

TouchEnd ReleaseListButton(CPlayerDlg& dlg) {
    // This runs before the service check, so it runs even when the list is refused.
    dlg.MiddlewareWanted();
    if (!BandHasServices(dlg)) {
        return TouchEnd::kReturn;
    }
    dlg.PlayClick();
    // The screen changes only when DrawChannelList returns nonzero; otherwise the click sounds and
    // the screen stays.
    if (dlg.DrawChannelList(dlg.m_iCurMode, 0) != 0) {
        dlg.SetScreen(SCR_LIST);
    }
    return TouchEnd::kFinish;
}

void ReleaseFmt(CPlayerDlg& dlg) {
    dlg.PlayClick();
    // The flag flips first, so LaunchFMT gets 1 for the new on state and 0 for off.
    dlg.m_bFMTOn = !dlg.m_bFMTOn;
    LaunchFMT(dlg.m_bFMTOn ? 1 : 0);
}

}  // namespace

TouchEnd PressVolumeDown(CPlayerDlg& dlg) {
    constexpr int kMinusPressedCell = 2;
    if (dlg.iVolumeDisable) {
        return TouchEnd::kReturn;
    }
    // Unlike volume up, this press always clicks, after the step.
    dlg.DrawPressed(kPressVolumeButtons, rcVolumeDown, kMinusPressedCell);
    dlg.VolumeStepDown();
    dlg.PlayClick();
    return TouchEnd::kFinish;
}

TouchEnd PressVolumeUp(CPlayerDlg& dlg) {
    constexpr int kPlusPressedCell = 3;
    if (dlg.iVolumeDisable) {
        return TouchEnd::kReturn;
    }
    dlg.DrawPressed(kPressVolumeButtons, rcVolumeUp, kPlusPressedCell);
    // The step clicks itself, and stays silent when it changes nothing.
    dlg.VolumeStepUp();
    return TouchEnd::kFinish;
}

TouchEnd PressMute(CPlayerDlg& dlg, const RECT& muteArea, int pressedCellWhenUnmuted) {
    constexpr int kSpeakerCell = 6;
    // A zero volume is refused here, with no click and no image.
    if (dlg.currentVolume == 0 || dlg.iVolumeDisable) {
        return TouchEnd::kReturn;
    }
    dlg.PlayClick();
    // The pressed image shows the coming state, the speaker cell when unmuting and the caller's
    // cell when muting. After the pause SetMute applies the flipped flag and the final icon is
    // drawn.
    dlg.DrawPressed(kPressTopBar, muteArea, dlg.bMuteStat ? kSpeakerCell : pressedCellWhenUnmuted);
    dlg.bMuteStat = !dlg.bMuteStat;
    Sleep(kPressFeedbackMs);
    dlg.SetMute(dlg.bMuteStat, true);
    dlg.DrawPressed(kPressTopBar, muteArea, dlg.bMuteStat ? kMutedHighlightCell : kSpeakerCell);
    return TouchEnd::kFinish;
}

TouchEnd PressFullScreen(CPlayerDlg& dlg, POINT point) {
    // Unless refused, the control-bar areas are tested even when a top-bar area matched.
    if (PressTopBar(dlg, point) == TouchEnd::kReturn) {
        return TouchEnd::kReturn;
    }
    // While scanning, list and scan presses draw nothing yet return kFinish, so the pointer is
    // still captured; band presses return kReturn.
    const bool scanning = dlg.ScreenMode == SCR_SCAN;
    if (Inside(rcDmbButton, point)) {
        if (scanning) {
            return TouchEnd::kReturn;
        }
        dlg.PlayClick();
        dlg.DrawPressed(kPressControlBar, rcDmbButton, kTelevisionPressedCell);
        dlg.DrawPressed(kPressControlBar, rcDabButton, kRadioCell);
    } else if (Inside(rcDabButton, point)) {
        if (scanning) {
            return TouchEnd::kReturn;
        }
        dlg.PlayClick();
        dlg.DrawPressed(kPressControlBar, rcDabButton, kRadioPressedCell);
        dlg.DrawPressed(kPressControlBar, rcDmbButton, kTelevisionCell);
    } else if (Inside(rcListButton, point)) {
        if (!scanning) {
            if (!BandHasServices(dlg)) {
                return TouchEnd::kReturn;
            }
            dlg.DrawPressed(kPressControlBar, rcListButton, kListPressedCell);
        }
    } else if (Inside(rcScanButton, point)) {
        if (!scanning) {
            dlg.DrawPressed(kPressControlBar, rcScanButton, kScanPressedCell);
        }
    } else if (Inside(rcPipButton, point)) {
        dlg.DrawPressed(kPressControlBar, rcPipButton, kPipPressedCell);
    } else if (Inside(rcPrevTouch, point)) {
        dlg.PlayClick();
        dlg.DrawPressed(kPressSideArrows, rcPrevIcon, kSideArrowUpPressedCell);
        if (!scanning) {
            dlg.SelectPrevService();
        }
    } else if (Inside(rcNextTouch, point)) {
        dlg.PlayClick();
        dlg.DrawPressed(kPressSideArrows, rcNextIcon, kSideArrowDownPressedCell);
        if (!scanning) {
            dlg.SelectNextService();
        }
    } else if (Inside(rcVolumeDown, point)) {
        return PressVolumeDown(dlg);
    } else if (Inside(rcVolumeUp, point)) {
        return PressVolumeUp(dlg);
    } else if (Inside(rcFMT, point)) {
        // The pressed cell previews the toggle: the off cell while FMT is on, the on cell while it
        // is off.
        dlg.DrawPressed(kPressRoundButtons, rcFMT,
                        dlg.m_bFMTOn ? kFmtOffPressedCell : kFmtOnPressedCell);
    }
    return TouchEnd::kFinish;
}

TouchEnd ReleaseFullScreen(CPlayerDlg& dlg, POINT point) {
    // After exit, or a home or navigation release that was not refused, control falls through to
    // the tests below.
    if (Inside(rcTop3, point)) {
        ReleaseExit(dlg);
    } else if (Inside(rcTop2, point)) {
        if (ReleaseHome(dlg) == TouchEnd::kReturn) {
            return TouchEnd::kReturn;
        }
    } else if (Inside(rcPipButton, point)) {
        if (ReleaseNavigation(dlg) == TouchEnd::kReturn) {
            return TouchEnd::kReturn;
        }
    }

    // While scanning, only FMT acts among the remaining areas.
    if (dlg.ScreenMode == SCR_SCAN) {
        if (Inside(rcFMT, point)) {
            ReleaseFmt(dlg);
        }
        return TouchEnd::kFinish;
    }
    // The list button's result is passed up, so a refusal also skips the caller's debounce tick.
    if (Inside(rcListButton, point)) {
        return ReleaseListButton(dlg);
    }
    if (Inside(rcScanButton, point)) {
        dlg.PlayClick();
        dlg.ScanStart();
    } else if (Inside(rcVideo, point)) {
        // Video taps go full screen only on the television screen.
        if (dlg.ScreenMode == SCR_NORMAL) {
            dlg.PlayClick();
            dlg.DM_FULL = true;
            dlg.SetScreen(dlg.ScreenMode);
            StoreFullScreen(true);
        }
    } else if (Inside(rcDmbButton, point)) {
        // No click here: the band press already played it.
        dlg.SwitchBand(BAND_DMB);
    } else if (Inside(rcDabButton, point)) {
        dlg.SwitchBand(BAND_DAB);
    } else if (Inside(rcFMT, point)) {
        ReleaseFmt(dlg);
    }
    return TouchEnd::kFinish;
}

}  // namespace touch
