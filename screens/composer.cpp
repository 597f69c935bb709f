// The screen composer: every screen drawn whole into the composition surface
// and copied to the window in one block, for the full screen and both PIP
// window sizes, with the video shown or hidden to match. The full-screen
// radio screen, composed again, redraws only its changing parts
// (radio_screen.cpp).
#include <string>

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "middleware/tdmb_commands.h"
#include "platform/graphics/gdi.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/wide_format.h"
#include "platform/window/window_paint.h"
#include "screens/layout_rects.h"
#include "screens/overlays.h"
#include "screens/skin_resources.h"
#include "video/video_area.h"

using namespace layout;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kPipCaptionColour = 0x00FFB4;
// Colour keys for TransparentImage: pixels of exactly this value in a box bitmap are left out. The
// start screen's warning box has its own key, and the no-signal and no-channel boxes share the
// other.
constexpr COLORREF kBoxTransparent = 0xFF00FE;
constexpr COLORREF kWarningTransparent = 0xFF00FF;

constexpr UINT kCaptionFlags = DT_EDITCONTROL | DT_WORDBREAK | DT_VCENTER;
constexpr UINT kLabelFlags = DT_EDITCONTROL | DT_WORDBREAK;
constexpr UINT kMessageFlags = DT_EDITCONTROL | DT_WORDBREAK | DT_CENTER;
// Zero flags: the scan texts are drawn from the top left of their rectangles, without word
// wrapping.
constexpr UINT kScanTextFlags = 0;

// The panel and message box bitmaps' sizes, equal to those of kPanelRect and kMessageBoxRect.
// Full-screen draws copy this much from the bitmap's corner, and the PIP screens stretch the panel
// from this source size to the whole window.
constexpr int kPanelWidth = 486;
constexpr int kPanelHeight = 265;
constexpr int kBoxWidth = 345;
constexpr int kBoxHeight = 179;

// Cells of imlControlBar for the two band highlights, and of imlRoundButtons for the FMT button on
// and off.
constexpr int kDmbHighlightCell = 5;
constexpr int kDabHighlightCell = 6;
constexpr int kFmtOnCell = 3;
constexpr int kFmtOffCell = 6;

// The %s takes m_strChannelInfo through FormatW, on the full-screen and PIP tuning screens alike.
constexpr std::u16string_view kTuningMessage = u"%s 채널로 이동 중입니다.";
constexpr std::u16string_view kScanFirstMessage = u"스캔 후 사용해 주십시요.";
// ProgressMarkCount gives DrawTextW a length, so only the first marks of this string are drawn;
// kMaxProgressMarks must not exceed its eight characters.
constexpr std::u16string_view kProgressMarks = u"▶▶▶▶▶▶▶▶";
constexpr int kMaxProgressMarks = 8;

const RECT kFullScreen{0, 0, kScreenWidth, kScreenHeight};

// Clamps the scan dot counter to the marks available: 3 draws three, 12 draws eight, and a
// negative count draws none.
int ProgressMarkCount(int dots) {
    return dots < 0 ? 0 : (dots > kMaxProgressMarks ? kMaxProgressMarks : dots);
}

}  // namespace

// DrawTextW takes a writable rectangle, so a copy goes in and the layout constant stays untouched.
// Font, colour and background mode are whatever m_dcCompose last had selected, so callers set them
// first.
void CPlayerDlg::DrawText(const std::u16string& text, const RECT& area, UINT flags) {
    RECT place = area;
    DrawTextW(m_dcCompose, text.c_str(), static_cast<int>(text.size()), &place, flags);
}

// Nothing is sent to the middleware before it is initialised, so every screen may call this
// without checking first.
void CPlayerDlg::HideVideo() {
    if (bDMBInit) {
        TDMB_ShowVideo(0);
    }
}

// Only the DMB and DAB bands have a highlight cell; any other m_iCurMode draws none and leaves the
// skin's plain buttons.
void CPlayerDlg::DrawBandHighlight() {
    if (m_iCurMode == BAND_DMB) {
        ImageList_Draw(imlControlBar, kDmbHighlightCell, m_dcCompose, rcDmbButton.left,
                       rcDmbButton.top, ILD_TRANSPARENT);
    } else if (m_iCurMode == BAND_DAB) {
        ImageList_Draw(imlControlBar, kDabHighlightCell, m_dcCompose, rcDabButton.left,
                       rcDabButton.top, ILD_TRANSPARENT);
    }
}

void CPlayerDlg::DrawFmtButton() {
    ImageList_Draw(imlRoundButtons, m_bFMTOn ? kFmtOnCell : kFmtOffCell, m_dcCompose, rcFMT.left,
                   rcFMT.top, ILD_TRANSPARENT);
}

// Leaves font 19, a transparent background and white text selected in m_dcCompose; later draws of
// the same composition inherit them unless they change them.
void CPlayerDlg::DrawCaption() {
    SelectObject(m_dcCompose, m_pFont19);
    SetBkMode(m_dcCompose, TRANSPARENT);
    SetTextColor(m_dcCompose, kWhite);
    DrawText(m_strChannelInfo, rcTitle, kCaptionFlags);
}

// All three go into the composition only (DrawSignal with direct false); the caller flushes them.
void CPlayerDlg::DrawStatusBlock() {
    DrawMuteIcon(rcTop1);
    DrawVolume();
    DrawSignal(iSignalLevel, false);
}

// The rectangles are parameters so that the full screen and the PIP windows can share this method;
// the mark count comes from m_iScanDots through ProgressMarkCount.
void CPlayerDlg::DrawScanTexts(const RECT& progress, const RECT& video, const RECT& audio) {
    const std::u16string videoText = platform::FormatW(u"Video: %d", iScanVideoCount);
    const std::u16string audioText = platform::FormatW(u"Audio: %d", iScanAudioCount);
    SelectObject(m_dcCompose, m_pFont19);
    SetBkMode(m_dcCompose, TRANSPARENT);
    SetTextColor(m_dcCompose, kWhite);
    RECT place = progress;
    DrawTextW(m_dcCompose, kProgressMarks.data(), ProgressMarkCount(m_iScanDots), &place,
              kScanTextFlags);
    DrawText(videoText, video, kScanTextFlags);
    DrawText(audioText, audio, kScanTextFlags);
}

// Outside PIP mode the screen is composed full size. In PIP mode only kinds 1 and 2 draw anything;
// any other kind leaves the window as it was.
void CPlayerDlg::SetScreen(int screen) {
    KeepSkinsOf(screen);
    if (screen != SCR_RADIO) {
        // Only the radio screen shows the slide; it is scaled again from the
        // slide buffer when that screen comes back.
        ClearSlideSurface();
    }
    if (!bPIPMode) {
        SetFullScreen(screen);
    } else if (iPIPKind == 1 || iPIPKind == 2) {
        SetPipScreen(screen);
    }
}

// Each case composes into m_dcCompose, copies the result to the window and records ScreenMode. The
// radio case leaves composing and copying to ComposeRadio, and the list case draws nothing here.
// An unknown screen number changes nothing.
void CPlayerDlg::SetFullScreen(int screen) {
    const int panelX = kPanelRect.left;
    const int panelY = kPanelRect.top;
    const int boxX = kMessageBoxRect.left;
    const int boxY = kMessageBoxRect.top;
    switch (screen) {
        case SCR_START:
            // The start screen shows only the skin, the warning box and the mute and volume
            // controls, with no signal or band highlight.
            DrawSkin(bmpMainSkin, 0, 0, kScreenWidth, kScreenHeight);
            DrawSkinTransparent(m_bmpWarningBox, boxX, boxY, kBoxWidth, kBoxHeight,
                                kWarningTransparent);
            DrawMuteIcon(rcTop1);
            DrawVolume();
            FlushToWindow(kFullScreen);
            ScreenMode = SCR_START;
            break;
        case SCR_NORMAL:
            DrawSkin(bmpMainSkin, 0, 0, kScreenWidth, kScreenHeight);
            DrawFmtButton();
            DrawBandHighlight();
            DrawMuteIcon(rcTop1);
            DrawCaption();
            // With DM_FULL the whole composition is blackened over the skin and buttons drawn
            // above, and the volume and signal are left out.
            if (DM_FULL) {
                FillBlack(m_dcCompose, kFullScreen);
            } else {
                DrawVolume();
                DrawSignal(iSignalLevel, false);
            }
            FlushToWindow(kFullScreen);
            ScreenMode = SCR_NORMAL;
            // The video is shown after the flush, so the window already holds this screen when the
            // video appears. It stays hidden while the dialog is inactive, while it waits for the
            // navigation application, and before the middleware is up.
            if (m_bActive && !m_bWaitNavi && bDMBInit) {
                const video_area::VideoRect video =
                    DM_FULL ? video_area::kFullVideo : video_area::kNormalVideo;
                video_area::ShowVideoIn(video);
            }
            break;
        case SCR_RADIO:
            // ComposeRadio copies to the window itself, either whole or only its changed boxes, so
            // there is no FlushToWindow here.
            ComposeRadio();
            ScreenMode = SCR_RADIO;
            HideVideo();
            break;
        case SCR_LIST:
            // The list is composed elsewhere; here the mode is recorded and the video hidden.
            ScreenMode = SCR_LIST;
            HideVideo();
            break;
        case SCR_SCAN:
            HideVideo();
            // Drawing this screen changes m_dcCompose's write stamp, so the next radio screen is
            // composed whole. With bSlideImage false, its panel is drawn with no slide hole.
            bSlideImage = false;
            // The skin goes everywhere except under the panel, and the panel is then drawn over
            // that hole, so no pixel is drawn twice.
            DrawSkinAround(bmpMainSkin, kFullScreen, kPanelRect);
            DrawSkin(m_bmpScanPanel, panelX, panelY, kPanelWidth, kPanelHeight);
            DrawScanTexts(rcScanProgress, rcScanVideo, rcScanAudio);
            DrawBandHighlight();
            DrawFmtButton();
            DrawStatusBlock();
            FlushToWindow(kFullScreen);
            ScreenMode = SCR_SCAN;
            break;
        case SCR_TUNING:
            HideVideo();
            bSlideImage = false;
            DrawSkinAround(bmpMainSkin, kFullScreen, kPanelRect);
            DrawSkin(m_bmpTuningPanel, panelX, panelY, kPanelWidth, kPanelHeight);
            DrawFmtButton();
            SelectObject(m_dcCompose, m_pFont19);
            SetBkMode(m_dcCompose, TRANSPARENT);
            // The message is drawn with a dark outline over the panel. DrawOutlinedText leaves the
            // colour white, and DrawCaption sets it again anyway.
            DrawOutlinedText(platform::FormatW(kTuningMessage, m_strChannelInfo), rcMessage,
                             kMessageFlags, kWhite);
            DrawCaption();
            DrawStatusBlock();
            FlushToWindow(kFullScreen);
            ScreenMode = SCR_TUNING;
            // Set by both the full-screen and the PIP tuning screens.
            m_bTuning = true;
            break;
        case SCR_NOSIGNAL:
            HideVideo();
            DrawSkin(bmpMainSkin, 0, 0, kScreenWidth, kScreenHeight);
            ClearSlideSurface();
            bSlideImage = false;
            DrawSkinTransparent(m_bmpNoSignalBox, boxX, boxY, kBoxWidth, kBoxHeight,
                                kBoxTransparent);
            DrawBandHighlight();
            DrawFmtButton();
            DrawStatusBlock();
            FlushToWindow(kFullScreen);
            ScreenMode = SCR_NOSIGNAL;
            break;
        case SCR_NOCHANNEL:
            bSlideImage = false;
            DrawSkin(bmpMainSkin, 0, 0, kScreenWidth, kScreenHeight);
            DrawSkinTransparent(m_bmpNoChannelBox, boxX, boxY, kBoxWidth, kBoxHeight,
                                kBoxTransparent);
            DrawStatusBlock();
            FlushToWindow(kFullScreen);
            HideVideo();
            ScreenMode = SCR_NOCHANNEL;
            break;
        default:
            break;
    }
}

void CPlayerDlg::SetPipScreen(int screen) {
    // Kind 1 is the 400 x 480 half window; any other kind that reaches here gets the 600 x 480
    // wide one. Everything is drawn in the window's own coordinates, starting from 0, 0.
    const bool half = iPIPKind == 1;
    const RECT window = half ? rcPipHalf : rcPipWide;
    const int w = Width(window);
    const int h = Height(window);
    const RECT client{0, 0, w, h};
    const RECT label = half ? rcPipLabelHalf : rcPipLabelWide;
    const RECT message = half ? rcPipMessageHalf : rcPipMessageWide;
    // Centres the message boxes. Half window: (400 - 345) / 2 = 27 and (480 - 179) / 2 = 150. Wide
    // window: (600 - 345) / 2 = 127 after integer division, and 150.
    const int boxX = (w - kBoxWidth) / 2;
    const int boxY = (h - kBoxHeight) / 2;

    // The caption is drawn in the PIP colour at rcPipTitle, word-wrapped rather than vertically
    // centred as on the full screen.
    auto pipCaption = [&] {
        SelectObject(m_dcCompose, m_pFont19);
        SetBkMode(m_dcCompose, TRANSPARENT);
        SetTextColor(m_dcCompose, kPipCaptionColour);
        DrawText(m_strChannelInfo, rcPipTitle, kLabelFlags);
    };
    // The dial goes into the composition only; the touch that shows it
    // copies it to the window.
    auto dial = [&] {
        if (m_bPIPControls) {
            DrawPIPControls();
        }
    };
    // Copies the whole PIP client area, from the composition's top-left corner, to the window.
    auto pipShow = [&] { FlushToWindow(client); };

    switch (screen) {
        case SCR_NORMAL:
            if (!half) {
                NKDbgPrintfW(u"iPIPKind 2 SCR_NORMAL \r\n");
            }
            ScreenMode = SCR_NORMAL;
            // Blackens the window's surface directly rather than the composition, and there is no
            // flush; the video, when the middleware is up, is shown over it.
            FillBlack(m_pDC, client);
            // Decided: m_bWaitNavi is not looked at here. A PIP launch while
            // the navigation application is not running shows the video at
            // once, as the video table of the PIP window has it; it is not
            // held back until the navigation application reports that it is
            // up (code 1015), which would leave the PIP window black for as
            // long as no map starts.
            if (bDMBInit) {
                video_area::ShowVideoIn(half ? video_area::kPipHalfVideo
                                             : video_area::kPipWideVideo);
            }
            dial();
            break;
        case SCR_RADIO:
            // The slide fills the whole window: the panel goes under it only
            // without one.
            if (!bSlideImage) {
                // Stretches the panel bitmap from its 486 x 265 to the window, for example to 400
                // x 480 for the half window.
                DrawSkinStretched(m_bmpRadioPanel, 0, 0, w, h, kPanelWidth, kPanelHeight);
            } else {
                // DrawSlideImage scales the slide to this window's size. The full-screen radio
                // screen asks for 484 x 260, so back on the full screen the slide is scaled again,
                // and m_dcSlide's changed stamp makes that composition whole.
                DrawSlideImage(w, h);
                bSlideImage = true;
                BitBlt(m_dcCompose, 0, 0, w, h, m_dcSlide, 0, 0, SRCCOPY);
            }
            // The label goes into the label rectangle chosen for this window kind, in font 23 with
            // an outline.
            DrawRadioLabel(label);
            pipCaption();
            HideVideo();
            dial();
            pipShow();
            ScreenMode = SCR_RADIO;
            break;
        case SCR_SCAN:
            bSlideImage = false;
            HideVideo();
            DrawSkinStretched(m_bmpScanPanel, 0, 0, w, h, kPanelWidth, kPanelHeight);
            DrawScanTexts(rcPipScanProgress, rcPipScanVideo, rcPipScanAudio);
            dial();
            pipShow();
            ScreenMode = SCR_SCAN;
            break;
        case SCR_TUNING:
            NKDbgPrintfW(u"PIPMODE1 SCR_TUNING \r\n");
            HideVideo();
            bSlideImage = false;
            DrawSkinStretched(m_bmpTuningPanel, 0, 0, w, h, kPanelWidth, kPanelHeight);
            pipCaption();
            // pipCaption left the PIP caption colour selected; the tuning message is drawn in
            // white, centred in the message strip.
            SetTextColor(m_dcCompose, kWhite);
            DrawText(platform::FormatW(kTuningMessage, m_strChannelInfo), message, kMessageFlags);
            ScreenMode = SCR_TUNING;
            m_bTuning = true;
            dial();
            pipShow();
            break;
        case SCR_NOSIGNAL:
            // Blackens the composition, unlike the normal PIP screen, which blackens the window
            // directly; the box is then placed at the centred boxX, boxY.
            FillBlack(m_dcCompose, client);
            DrawSkinTransparent(m_bmpNoSignalBox, boxX, boxY, kBoxWidth, kBoxHeight,
                                kBoxTransparent);
            pipCaption();
            HideVideo();
            dial();
            pipShow();
            ScreenMode = SCR_NOSIGNAL;
            break;
        case SCR_NOCHANNEL:
            FillBlack(m_dcCompose, client);
            DrawSkinTransparent(m_bmpNoChannelBox, boxX, boxY, kBoxWidth, kBoxHeight,
                                kBoxTransparent);
            SelectObject(m_dcCompose, m_pFont19);
            SetBkMode(m_dcCompose, TRANSPARENT);
            SetTextColor(m_dcCompose, kWhite);
            DrawText(std::u16string(kScanFirstMessage), message, kMessageFlags);
            HideVideo();
            dial();
            pipShow();
            ScreenMode = SCR_NOCHANNEL;
            break;
        default:
            break;
    }
}

// Every paint recomposes the current screen through SetScreen rather than relying on what the
// window holds. Nothing is drawn before the middleware is initialised or while the dialog is
// closing.
void CPlayerDlg::OnPaint() {
    PAINTSTRUCT paint{};
    BeginPaint(m_hWnd, &paint);
    if (bDMBInit && !m_bClosing) {
        if (ScreenMode == SCR_LIST && m_bShellMsg) {
            // Under the shell's message the list redraws itself.
            DrawChannelList(m_iCurMode, 0);
        } else if (m_bPIPControls && bPIPMode) {
            // With the PIP dial showing, the paint only logs a line and redraws nothing.
            NKDbgPrintfW(u"@@@@@@@@@@@@@@@@@ OnPaint PIPMODE \r\n");
        } else {
            // For the radio screen this goes through ComposeRadio, whose stamps decide between a
            // partial and a whole composition; for the list screen it only hides the video.
            SetScreen(ScreenMode);
        }
    }
    EndPaint(m_hWnd, &paint);
}
