// The radio screen's slide show and label: a new label redraws only the
// label's area, a new slide the slide area and the label, in the composition
// surface, and copies only what changed to the window, so the control bar
// does not flicker. The whole
// radio screen is the composer's (composer.cpp).
//
// Both act only on the radio screen once the middleware link is up; in the
// PIP window they wait while the control dial is up (the dial's screen is
// redrawn whole when it goes) and draw only the two known window sizes.
#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "platform/graphics/gdi.h"
#include "screens/layout_rects.h"
#include "screens/skin_resources.h"

using namespace layout;

namespace {

constexpr COLORREF kPipCaptionColour = 0x00FFB4;
constexpr UINT kTextFlags = DT_EDITCONTROL | DT_WORDBREAK;

// The full-screen slide area: the video window of the television screen.
constexpr RECT kSlideArea = layout::rcVideoNormal;

// The radio panel (skin bitmap 138) and where the composer puts it.
constexpr int kRadioPanelWidth = 486;
constexpr int kRadioPanelHeight = 265;

// The PIP window of the current kind, or none for a kind that is not drawn.
bool PipWindowSize(int kind, RECT& client) {
    if (kind == 1) {
        client = RECT{0, 0, Width(rcPipHalf), Height(rcPipHalf)};
        return true;
    }
    if (kind == 2) {
        client = RECT{0, 0, Width(rcPipWide), Height(rcPipWide)};
        return true;
    }
    return false;
}

void DrawPipCaption(CPlayerDlg& dlg) {
    SelectObject(dlg.m_dcCompose, dlg.m_pFont19);
    SetBkMode(dlg.m_dcCompose, TRANSPARENT);
    SetTextColor(dlg.m_dcCompose, kPipCaptionColour);
    RECT place = rcPipTitle;
    DrawTextW(dlg.m_dcCompose, dlg.m_strChannelInfo.c_str(),
              static_cast<int>(dlg.m_strChannelInfo.size()), &place, kTextFlags);
}

}  // namespace

void CPlayerDlg::ShowLabel() {
    if (!bDMBInit || ScreenMode != SCR_RADIO) {
        return;
    }
    if (!bPIPMode) {
        // The background under the old label laid again (the slide as last
        // scaled), so a longer old label leaves no glyphs under the new one.
        DrawRadioBackground(kLabelOutlineRect);
        DrawRadioLabel(rcLabel);
        FlushToWindow(kLabelOutlineRect);
        return;
    }
    RECT client{};
    if (m_bPIPControls || !PipWindowSize(iPIPKind, client)) {
        return;
    }
    const int w = Width(client);
    const int h = Height(client);
    if (bSlideImage) {
        DrawSlideImage(w, h);
        BitBlt(m_dcCompose, 0, 0, w, h, m_dcSlide, 0, 0, SRCCOPY);
    } else {
        DrawSkinStretched(m_bmpRadioPanel, 0, 0, w, h, kRadioPanelWidth, kRadioPanelHeight);
    }
    DrawRadioLabel(iPIPKind == 1 ? rcPipLabelHalf : rcPipLabelWide);
    DrawPipCaption(*this);
    FlushToWindow(client);
}

void CPlayerDlg::ShowSlide() {
    if (!bDMBInit || ScreenMode != SCR_RADIO) {
        return;
    }
    if (!bPIPMode) {
        const int w = Width(kSlideArea);
        const int h = Height(kSlideArea);
        DrawSlideImage(w, h);
        bSlideImage = true;
        BitBlt(m_dcCompose, kSlideArea.left, kSlideArea.top, w, h, m_dcSlide, 0, 0, SRCCOPY);
        DrawRadioLabel(rcLabel);
        FlushToWindow(kSlideArea);
        return;
    }
    if (m_bPIPControls) {
        return;
    }
    RECT client{};
    const bool drawn = PipWindowSize(iPIPKind, client);
    if (drawn) {
        DrawSlideImage(Width(client), Height(client));
    }
    bSlideImage = true;
    if (!drawn) {
        return;
    }
    const int w = Width(client);
    const int h = Height(client);
    BitBlt(m_dcCompose, 0, 0, w, h, m_dcSlide, 0, 0, SRCCOPY);
    DrawRadioLabel(iPIPKind == 1 ? rcPipLabelHalf : rcPipLabelWide);
    DrawPipCaption(*this);
    FlushToWindow(client);
}
