// The control dial of the PIP window: a round picture with eight sectors
// (previous and next service, volume down and up, the two bands, zoom and
// exit) around a centre button that brings the player back to the full
// screen. The sectors are hit-tested against their regions, which touch in a
// few pixels; the order of the tests decides such touches, and it is not
// the same for presses and releases.
#include <string>

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "app/player_timers.h"
#include "device/settings.h"
#include "input/touch_areas.h"
#include "platform/graphics/gdi.h"
#include "platform/kernel/wide_format.h"
#include "platform/window/winuser.h"
#include "screens/layout_rects.h"
#include "screens/skin_resources.h"
#include "video/video_area.h"

using namespace layout;

namespace {

constexpr int kDialWidth = 268;
constexpr int kDialHeight = 267;
constexpr COLORREF kDialTransparent = 0xD200FE;
constexpr COLORREF kPressedTransparent = 0xD200FF;
constexpr COLORREF kBandLitTransparent = 0xFF00FF;
// The band sectors' pictures are shorter than their touch rectangles and sit
// at the rectangles' top.
constexpr int kBandSectorImageHeight = 54;
// What a pressed sector or the read-out copies to the window: the size of
// the kind-1 window, also in kind 2 (the dial lies in that part of both).
constexpr RECT kDialFlush{0, 0, Width(rcPipHalf), Height(rcPipHalf)};

constexpr COLORREF kReadOutColour = 0x00FFB4;
constexpr int kReadOutDrop = 40;
constexpr RECT kReadOutArea{rcPipCentre.left, rcPipCentre.top + kReadOutDrop, rcPipCentre.right,
                            rcPipCentre.bottom};

constexpr int kFullScreenWidth = kScreenWidth;
constexpr int kFullScreenHeight = kScreenHeight;

void StorePipMode(bool pip) {
    WriteRegDWORD(HKEY_CURRENT_USER, kPlayerKey, kPipValue, pip ? 1 : 0);
}

// A sector's pressed picture over its rectangle, shown at once.
void ShowPressedSector(CPlayerDlg& dlg, SkinBitmap& image, const RECT& area, int height) {
    dlg.DrawSkinTransparent(image, area.left, area.top, Width(area), height, kPressedTransparent);
    dlg.FlushToWindow(kDialFlush);
}

void ShowPressedSector(CPlayerDlg& dlg, SkinBitmap& image, const RECT& area) {
    ShowPressedSector(dlg, image, area, Height(area));
}

// The volume as text in the lower part of the centre button; it stays until
// the dial is drawn again.
void ShowVolumeReadOut(CPlayerDlg& dlg) {
    const std::u16string text = platform::FormatW(u"VOL:%d", dlg.currentVolume);
    SelectObject(dlg.m_dcCompose, dlg.m_pFont19);
    SetBkMode(dlg.m_dcCompose, TRANSPARENT);
    SetTextColor(dlg.m_dcCompose, kReadOutColour);
    RECT place = kReadOutArea;
    DrawTextW(dlg.m_dcCompose, text.c_str(), static_cast<int>(text.size()), &place, DT_CENTER);
    dlg.FlushToWindow(kDialFlush);
}

// From the PIP window back to the full screen, where television comes
// without the control bar.
void ReturnToFullScreen(CPlayerDlg& dlg) {
    bPIPMode = false;
    StorePipMode(false);
    dlg.iPIPKind = 1;
    dlg.DM_FULL = dlg.ScreenMode == SCR_NORMAL;
    touch::StoreFullScreen(dlg.DM_FULL);
    MoveWindow(dlg.m_hWnd, 0, 0, kFullScreenWidth, kFullScreenHeight, TRUE);
    SetWindowPos(dlg.m_hWnd, HWND_NOTOPMOST, 0, 0, kFullScreenWidth, kFullScreenHeight,
                 SWP_SHOWWINDOW);
    dlg.SetScreen(dlg.ScreenMode);
}

}  // namespace

void CPlayerDlg::OnPIPTouchDown(int x, int y) {
    if (PtInRegion(rgnPipClose, x, y)) {
        ShowPressedSector(*this, m_bmpDialClose, rcPipClose);
    } else if (PtInRegion(rgnPipVolUp, x, y)) {
        if (!iVolumeDisable) {
            VolumeStepUp();
            ShowPressedSector(*this, m_bmpDialVolUp, rcPipVolUp);
            ShowVolumeReadOut(*this);
        }
    } else if (PtInRegion(rgnPipVolDown, x, y)) {
        if (!iVolumeDisable) {
            VolumeStepDown();
            PlayClick();
            ShowPressedSector(*this, m_bmpDialVolDown, rcPipVolDown);
            ShowVolumeReadOut(*this);
        }
    } else if (PtInRegion(rgnPipChUp, x, y)) {
        ShowPressedSector(*this, m_bmpDialChUp, rcPipChUp);
    } else if (PtInRegion(rgnPipChDown, x, y)) {
        ShowPressedSector(*this, m_bmpDialChDown, rcPipChDown);
    } else if (PtInRegion(rgnPipZoom, x, y)) {
        ShowPressedSector(*this, m_bmpDialZoom, rcPipZoom);
    } else if (PtInRegion(rgnPipDmb, x, y)) {
        ShowPressedSector(*this, m_bmpDialDmb, rcPipDmb, kBandSectorImageHeight);
    } else if (PtInRegion(rgnPipDab, x, y)) {
        ShowPressedSector(*this, m_bmpDialDab, rcPipDab, kBandSectorImageHeight);
    }
}

void CPlayerDlg::OnPIPTouchUp(int x, int y) {
    const POINT point{x, y};
    if (PtInRegion(rgnPipClose, x, y)) {
        PlayClick();
        m_bClosing = true;
        CloseDMB();
    } else if (PtInRegion(rgnPipZoom, x, y)) {
        PlayClick();
        m_bPIPControls = false;
        if (iPIPKind == 1) {
            SetPIPMode(true, 2);
        } else if (iPIPKind == 2) {
            // The wide window zooms out to the full screen.
            m_bWaitNavi = false;
            ReturnToFullScreen(*this);
            video_area::NotifyNavigation(video_area::kNaviNoPip);
        }
    } else if (PtInRegion(rgnPipDmb, x, y)) {
        PlayClick();
        SwitchBand(BAND_DMB);
    } else if (PtInRegion(rgnPipDab, x, y)) {
        PlayClick();
        SwitchBand(BAND_DAB);
    } else if (PtInRegion(rgnPipChDown, x, y)) {
        PlayClick();
        SelectNextService();
    } else if (PtInRegion(rgnPipChUp, x, y)) {
        PlayClick();
        SelectPrevService();
    } else if (touch::Inside(rcPipCentre, point)) {
        PlayClick();
        KillTimer(m_hWnd, TIMER_PIPCONTROLS);
        m_bPIPControls = false;
        ReturnToFullScreen(*this);
        ShowWindow(m_hWnd, SW_SHOW);
        SetForegroundWindow(m_hWnd);
        video_area::NotifyNavigation(video_area::kNaviNoPip);
    }
}

void CPlayerDlg::DrawPIPControls() {
    if (iPIPKind != 1 && iPIPKind != 2) {
        return;
    }
    const RECT window = iPIPKind == 1 ? rcPipHalf : rcPipWide;
    if (ScreenMode == SCR_NORMAL && m_iCurMode == BAND_DMB) {
        // Television leaves the composition as it was; the dial needs a
        // black ground, the video key colour, around it.
        FillBlack(m_dcCompose, RECT{0, 0, Width(window), Height(window)});
    }
    DrawSkinTransparent(m_bmpPipDial, 0, iDialTop, kDialWidth, kDialHeight, kDialTransparent);
    if (m_iCurMode == BAND_DMB) {
        DrawSkinTransparent(m_bmpDialDmbOn, rcPipDmb.left, rcPipDmb.top, Width(rcPipDmb),
                            kBandSectorImageHeight, kBandLitTransparent);
    } else if (m_iCurMode == BAND_DAB) {
        DrawSkinTransparent(m_bmpDialDabOn, rcPipDab.left, rcPipDab.top, Width(rcPipDab),
                            kBandSectorImageHeight, kBandLitTransparent);
    }
}
