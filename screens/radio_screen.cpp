// The full-screen radio screen. Its background (the skin, the radio panel,
// the slide) stays as it is while the screen is up, and what goes over it
// (label, caption, top bar, buttons) is small. So a composition that follows
// one of the same screen lays the background again only where the last one
// drew over it, draws over it anew and copies only those places to the
// window. It is composed whole whenever the composition surface, the
// window's surface or the scaled slide was drawn on by anything else since
// (their write stamps tell), or the slide came or went.
#include <algorithm>
#include <utility>
#include <vector>

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/surface_changes.h"
#include "screens/layout_rects.h"
#include "screens/overlays.h"
#include "screens/skin_resources.h"

using namespace layout;

namespace {

constexpr COLORREF kLabelColour = 0xFFFFFF;
constexpr UINT kLabelFlags = DT_EDITCONTROL | DT_WORDBREAK;
constexpr RECT kFullScreen{0, 0, kScreenWidth, kScreenHeight};
constexpr RECT kNoHole{0, 0, 0, 0};
// Where the slide goes: the television screen's video window.
constexpr RECT kSlideArea = layout::rcVideoNormal;

// Where the parts over the background draw, each area gathered into one box
// copied to the window in one piece (a copy is a damage notice to the
// window server): the top bar's signal, volume strip and mute icon; the
// caption; the label; the FMT button; the band highlight's two buttons.
// Anything drawn elsewhere goes into one more box.
constexpr RECT kChangingAreas[] = {
    {rcSignal.left, kVolumeStrip.top, rcTop1.right, rcSignal.bottom},
    rcTitle,
    kLabelOutlineRect,
    rcFMT,
    {rcDmbButton.left, rcDmbButton.top, rcDabButton.right, rcDabButton.bottom},
};
constexpr std::size_t kBoxes = std::size(kChangingAreas) + 1;

bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool Empty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

}  // namespace

CPlayerDlg::RadioStamps CPlayerDlg::CurrentRadioStamps() const {
    return {bSlideImage, platform::SurfaceWriteStamp(m_dcCompose),
            platform::SurfaceWriteStamp(m_pDC), platform::SurfaceWriteStamp(m_dcSlide)};
}

void CPlayerDlg::DrawRadioBackground(const RECT& area) {
    const RECT slideHole = bSlideImage ? kSlideArea : kNoHole;
    DrawSkinPart(bmpMainSkin, kFullScreen, area, kPanelRect);
    DrawSkinPart(m_bmpRadioPanel, kPanelRect, area, slideHole);
    RECT slidePart{};
    if (bSlideImage && IntersectRect(&slidePart, &area, &kSlideArea)) {
        BitBlt(m_dcCompose, slidePart.left, slidePart.top, Width(slidePart), Height(slidePart),
               m_dcSlide, slidePart.left - kSlideArea.left, slidePart.top - kSlideArea.top,
               SRCCOPY);
    }
}

void CPlayerDlg::DrawRadioLabel(const RECT& area) {
    SelectObject(m_dcCompose, m_pFont23);
    SetBkMode(m_dcCompose, TRANSPARENT);
    DrawOutlinedText(m_strDLS, area, kLabelFlags, kLabelColour);
}

void CPlayerDlg::ComposeRadio() {
    if (bSlideImage) {
        // Scales only a slide not scaled yet; its stamp then tells.
        DrawSlideImage(Width(kSlideArea), Height(kSlideArea));
    }
    const bool again = m_radioStamps && *m_radioStamps == CurrentRadioStamps();
    if (again) {
        for (const RECT& box : m_radioDrawn) {
            if (!Empty(box)) {
                DrawRadioBackground(box);
            }
        }
    } else {
        DrawRadioBackground(kFullScreen);
    }
    std::vector<RECT> changes;
    platform::LogSurfaceChanges(m_dcCompose, &changes);
    DrawBandHighlight();
    DrawFmtButton();
    DrawRadioLabel(rcLabel);
    DrawCaption();
    DrawStatusBlock();
    platform::LogSurfaceChanges(m_dcCompose, nullptr);

    std::vector<RECT> drawn(kBoxes, RECT{0, 0, 0, 0});
    for (const RECT& change : changes) {
        const auto* area = std::find_if(std::begin(kChangingAreas), std::end(kChangingAreas),
                                        [&](const RECT& a) { return Contains(a, change); });
        RECT& box = drawn[static_cast<std::size_t>(area - std::begin(kChangingAreas))];
        UnionRect(&box, &box, &change);
    }
    if (again) {
        for (std::size_t i = 0; i < kBoxes; ++i) {
            RECT copied{};
            UnionRect(&copied, &m_radioDrawn[i], &drawn[i]);
            if (!Empty(copied)) {
                FlushToWindow(copied);
            }
        }
    } else {
        FlushToWindow(kFullScreen);
    }
    m_radioDrawn = std::move(drawn);
    m_radioStamps = CurrentRadioStamps();
}
