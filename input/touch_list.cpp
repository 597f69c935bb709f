// Touches on the channel list screen. Volume, mute, paging and the row
// choice act on the press; back, OK and the band switch on the release. Any
// other release redraws the page, which takes away a pressed image left on
// it. Only the back button restarts TIMER_AUTOFULL: the list never gives
// way to full-screen video by itself.
#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "app/player_timers.h"
#include "input/touch_areas.h"
#include "platform/kernel/clock.h"
#include "platform/window/winuser.h"
#include "screens/channel_list.h"
#include "screens/layout_rects.h"
#include "screens/overlays.h"
#include "screens/skin_resources.h"

using namespace layout;

namespace touch {

namespace {

constexpr int kBackPressedCell = 5;
constexpr int kMutedGreyCell = 9;
constexpr int kOkPressedCell = 2;
constexpr int kPageUpCell = 0;
constexpr int kPageUpPressedCell = 2;
constexpr int kPageDownCell = 3;
constexpr int kPageDownPressedCell = 5;
constexpr int kPreviousPage = -1;
constexpr int kNextPage = 1;

// The row of the page under the point, or -1.
int RowAt(POINT point) {
    for (int row = 0; row < kListRows; ++row) {
        if (Inside(rcListRow[static_cast<std::size_t>(row)], point)) {
            return row;
        }
    }
    return -1;
}

void PressPage(CPlayerDlg& dlg, const RECT& arrow, int pressedCell, int cell, int step) {
    dlg.PlayClick();
    dlg.DrawPressed(kPressListArrows, arrow, pressedCell);
    Sleep(kPressFeedbackMs);
    dlg.DrawPressed(kPressListArrows, arrow, cell);
    dlg.DrawChannelList(iListMode, step);
}

// Back to the screen the list was opened from, as the service's state says.
void ReleaseBack(CPlayerDlg& dlg) {
    dlg.PlayClick();
    if (dlg.m_bNoSignal) {
        dlg.SetScreen(SCR_NOSIGNAL);
    } else if (dlg.m_bTuning) {
        dlg.SetScreen(SCR_TUNING);
    } else if (dlg.m_iCurMode == BAND_DMB) {
        dlg.SetScreen(SCR_NORMAL);
    } else if (dlg.m_iCurMode == BAND_DAB) {
        dlg.SetScreen(SCR_RADIO);
    }
    SetTimer(dlg.m_hWnd, TIMER_AUTOFULL, kAutoFullMs, nullptr);
}

}  // namespace

TouchEnd PressList(CPlayerDlg& dlg, POINT point) {
    const int row = RowAt(point);
    if (Inside(rcTop3, point)) {
        dlg.DrawPressed(kPressTopBar, rcTop3, kBackPressedCell);
    } else if (Inside(rcVolumeTouch, point)) {
        if (dlg.iVolumeDisable) {
            return TouchEnd::kReturn;
        }
        dlg.currentVolume = dlg.VolumeFromX(point.x);
        dlg.SetVolume(dlg.currentVolume, true);
        dlg.PlayClick();
    } else if (Inside(rcTop2, point)) {
        return PressMute(dlg, rcTop2, kMutedGreyCell);
    } else if (Inside(rcListOK, point)) {
        dlg.DrawPressed(kPressRoundButtons, rcListOK, kOkPressedCell);
    } else if (row >= 0) {
        dlg.PlayClick();
        dlg.SelectListRow(row);
    } else if (Inside(rcVolumeDown, point)) {
        return PressVolumeDown(dlg);
    } else if (Inside(rcVolumeUp, point)) {
        return PressVolumeUp(dlg);
    } else if (Inside(rcListPageUp, point)) {
        PressPage(dlg, rcListPageUp, kPageUpPressedCell, kPageUpCell, kPreviousPage);
    } else if (Inside(rcListPageDown, point)) {
        PressPage(dlg, rcListPageDown, kPageDownPressedCell, kPageDownCell, kNextPage);
    }
    return TouchEnd::kFinish;
}

void ReleaseList(CPlayerDlg& dlg, POINT point) {
    if (Inside(rcTop3, point)) {
        ReleaseBack(dlg);
    } else if (Inside(rcListOK, point)) {
        dlg.PlayClick();
        // OK plays only from a list of a real band; otherwise it only clicks.
        if (iListMode == BAND_DMB || iListMode == BAND_DAB) {
            // SelectFromList asks once more when the middleware refuses.
            dlg.SelectFromList(iListMode, iListSelService);
        }
    } else if (Inside(rcListBand, point)) {
        dlg.PlayClick();
        // Any value but television becomes television, so the list always
        // ends on a real band.
        iListMode = iListMode == BAND_DMB ? BAND_DAB : BAND_DMB;
        dlg.DrawChannelList(iListMode, 0);
    } else if (RowAt(point) < 0) {
        dlg.DrawChannelList(iListMode, 0);
    }
}

}  // namespace touch
