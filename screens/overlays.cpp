// Small changes between two compositions: pressed buttons, the mute icon,
// the volume strip and the signal indicator.
#include "screens/overlays.h"

#include <algorithm>

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "platform/graphics/gdi.h"
#include "screens/layout_rects.h"
#include "screens/skin_resources.h"

// DrawSignal updates this even when it draws nothing, so it holds the last level asked for rather
// than the last one put on screen.
int iSignalLevel = 0;

namespace {

constexpr int kTopBarSpeakerCell = 6;
constexpr int kTopBarMutedCell = 11;
constexpr int kTopIconWidth = 37;
constexpr int kTopIconHeight = 36;
constexpr int kVolumeButtonSize = 35;
constexpr int kBarHeight = 10;
// imlSignal has six cells, so SignalCell keeps its result within 0..5.
constexpr int kSignalCells = 6;

}  // namespace

// The shell's mute request may leave a level outside 0..10; the bar and its
// knob are drawn for the nearest step, never over their neighbours.
int VolumeBarWidth(int volume) {
    // kVolumeStepPixels is 145 / 10 = 14. Volume 3 gives 42 pixels, and volume 10 gives the full
    // 145 rather than 140. Volume 12 is clamped to 10, and 0 or less draws no bar.
    volume = std::clamp(volume, 0, kVolumeTopStep);
    if (volume <= 0) {
        return 0;
    }
    return volume == kVolumeTopStep ? kVolumeBarFull : kVolumeStepPixels * volume;
}

int VolumeKnobX(int volume) {
    // The knob sits at the bar's left plus fourteen pixels a step: volume 0 at 402, volume 5 at
    // 472, and the top step at the fixed 534.
    volume = std::clamp(volume, 0, kVolumeTopStep);
    return volume == kVolumeTopStep
               ? kKnobTopX
               : static_cast<int>(layout::rcVolumeBar.left) + kVolumeStepPixels * volume;
}

int SignalCell(int level) {
    // Levels 0 and 1 both give cell 0, level 3 gives cell 2, and anything from 6 up gives cell 5.
    return std::clamp(level - 1, 0, kSignalCells - 1);
}

void CPlayerDlg::DrawPressed(int list, const RECT& area, int cell) {
    // The order of this array must match the kPress numbers in overlays.h. An out-of-range list
    // draws nothing, yet the area is still copied from the composition to the window.
    HIMAGELIST lists[] = {imlTopBar,     imlControlBar,    imlSideArrows,
                          imlListArrows, imlVolumeButtons, imlRoundButtons};
    if (list >= 0 && list < static_cast<int>(std::size(lists))) {
        ImageList_Draw(lists[list], cell, m_dcCompose, area.left, area.top, ILD_TRANSPARENT);
    }
    FlushToWindow(area);
}

void CPlayerDlg::DrawMuteIcon(const RECT& area) {
    // While the volume is disabled, greyed skin bitmaps replace the image list cells; bMuteStat
    // picks the muted or the speaker picture in both cases.
    if (iVolumeDisable) {
        DrawSkin(bMuteStat ? m_bmpMuteOff : m_bmpSpeakerOff, area.left, area.top, kTopIconWidth,
                 kTopIconHeight);
        return;
    }
    ImageList_Draw(imlTopBar, bMuteStat ? kTopBarMutedCell : kTopBarSpeakerCell, m_dcCompose,
                   area.left, area.top, ILD_TRANSPARENT);
}

void CPlayerDlg::DrawVolume() {
    const int volume = currentVolume;
    const int barWidth = VolumeBarWidth(volume);
    const int barX = layout::rcVolumeBar.left;
    const int barY = layout::rcVolumeBar.top;
    SkinBitmap* knob = &m_bmpKnob;
    if (iVolumeDisable) {
        DrawSkin(m_bmpVolumeDownOff, layout::rcVolumeDown.left, layout::rcVolumeDown.top,
                 kVolumeButtonSize, kVolumeButtonSize);
        DrawSkin(m_bmpVolumeUpOff, layout::rcVolumeUp.left, layout::rcVolumeUp.top,
                 kVolumeButtonSize, kVolumeButtonSize);
        if (volume > 0) {
            // The disabled bar is stretched to the bar width from a one-pixel-wide column of
            // m_bmpBarOff.
            DrawSkinStretched(m_bmpBarOff, barX, barY, barWidth, kBarHeight, 1, kBarHeight);
        }
        knob = &m_bmpKnobOff;
    } else if (volume > 0) {
        DrawSkin(m_bmpBar, barX, barY, barWidth, kBarHeight);
    }
    // The knob is drawn at every volume, including 0, where no bar is drawn.
    DrawSkin(*knob, VolumeKnobX(volume), kKnobY, kKnobSize, kKnobSize);
}

void CPlayerDlg::RefreshVolumeArea() {
    // No PIP screen draws the volume strip, so there is nothing to refresh.
    if (bPIPMode) {
        return;
    }
    const int w = kVolumeStrip.right - kVolumeStrip.left;
    const int h = kVolumeStrip.bottom - kVolumeStrip.top;
    // The main skin covers the full screen, so the strip is restored from the same coordinates in
    // the bitmap. This wipes the old bar and knob before DrawVolume, and only the strip is then
    // copied to the window.
    SelectObject(m_dcImage, bmpMainSkin.Get());
    BitBlt(m_dcCompose, kVolumeStrip.left, kVolumeStrip.top, w, h, m_dcImage, kVolumeStrip.left,
           kVolumeStrip.top, SRCCOPY);
    DrawVolume();
    FlushToWindow(kVolumeStrip);
}

void CPlayerDlg::DrawSignal(int level, bool direct) {
    // On the no-channel screen the level is forced to 0, which draws cell 0.
    iSignalLevel = ScreenMode == SCR_NOCHANNEL ? 0 : level;
    const int cell = SignalCell(iSignalLevel);
    if (!direct) {
        ImageList_Draw(imlSignal, cell, m_dcCompose, layout::rcSignal.left, layout::rcSignal.top,
                       ILD_TRANSPARENT);
        return;
    }
    // A direct draw goes to the window's surface. It is skipped when there is no surface, in PIP
    // mode, and with DM_FULL except on the list screen.
    if (m_pDC != nullptr && (!DM_FULL || ScreenMode == SCR_LIST) && !bPIPMode) {
        ImageList_Draw(imlSignal, cell, m_pDC, layout::rcSignal.left, layout::rcSignal.top,
                       ILD_TRANSPARENT);
    }
}
