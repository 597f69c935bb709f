// Video placement and the switch between the full screen and the PIP window.
#include "video/video_area.h"

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "device/settings.h"
#include "middleware/tdmb_commands.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/window/winuser.h"
#include "screens/layout_rects.h"

namespace video_area {

void ShowVideoIn(const VideoRect& rect) {
    TDMB_SetVideoWindow(rect.x, rect.y, rect.width, rect.height);
    TDMB_ShowVideo(1);
}

void NotifyNavigation(DWORD code) {
    // Found by title alone; without such a window no notice is sent.
    HWND navi = FindWindowW(nullptr, kNaviTitle);
    if (navi == nullptr) {
        return;
    }
    // The code travels in dwData, with no payload.
    COPYDATASTRUCT notice{code, 0, nullptr};
    SendMessageW(navi, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&notice));
}

}  // namespace video_area

namespace {

constexpr int kDecodingOn = 1;

void StorePipMode() {
    WriteRegDWORD(HKEY_CURRENT_USER, kPlayerKey, kPipValue, bPIPMode ? 1 : 0);
}

}  // namespace

// Leaving PIP hides the window, restores the full-screen size, and moves the video to kNormalVideo
// only once DMB is initialised. Entering with a kind other than 1 or 2 still turns decoding on and
// updates ScreenMode, but leaves the PIP state unchanged.
void CPlayerDlg::SetPIPMode(bool enter, int kind) {
    using namespace video_area;
    if (!enter) {
        NKDbgPrintfW(u"22222222222222222222 \r\n");
        bPIPMode = false;
        m_bActive = false;
        StorePipMode();
        if (bDMBInit) {
            TDMB_ShowVideo(0);
            TDMB_SetVideoWindow(kNormalVideo.x, kNormalVideo.y, kNormalVideo.width,
                                kNormalVideo.height);
        }
        ShowWindow(m_hWnd, SW_HIDE);
        MoveWindow(m_hWnd, 0, 0, layout::kScreenWidth, layout::kScreenHeight, FALSE);
        NotifyNavigation(kNaviNoPip);
        return;
    }

    // Decoding is switched on only when it is off; the Sleep then blocks the caller for
    // kDecodingStartMs.
    if (!m_bDecodingStatus) {
        TDMB_SetDecoding(kDecodingOn);
        NKDbgPrintfW(u"Start Video Decoding \r\n");
        Sleep(kDecodingStartMs);
    }
    m_bDecodingStatus = true;
    // A list screen gives way to the screen of the current band, or to the no-signal screen.
    if (ScreenMode == SCR_LIST) {
        if (m_bNoSignal) {
            ScreenMode = SCR_NOSIGNAL;
        } else if (m_iCurMode == BAND_DMB) {
            ScreenMode = SCR_NORMAL;
        } else if (m_iCurMode == BAND_DAB) {
            ScreenMode = SCR_RADIO;
        }
    }
    if (kind != 1 && kind != 2) {
        return;
    }
    // Kind 1 uses the half rectangles and kind 2 the wide ones.
    const bool half = kind == 1;
    const RECT window = half ? layout::rcPipHalf : layout::rcPipWide;
    const VideoRect video = half ? kPipHalfVideo : kPipWideVideo;
    bPIPMode = true;
    iPIPKind = kind;
    StorePipMode();
    TDMB_SetVideoWindow(video.x, video.y, video.width, video.height);
    const int w = layout::Width(window);
    const int h = layout::Height(window);
    SetWindowPos(m_hWnd, HWND_TOPMOST, window.left, window.top, w, h, SWP_SHOWWINDOW);
    MoveWindow(m_hWnd, window.left, window.top, w, h, TRUE);
    ShowWindow(m_hWnd, SW_SHOW);
    // The screen is redrawn, and the navigation application notified, only after the window has
    // its new place.
    SetScreen(ScreenMode);
    NotifyNavigation(half ? kNaviPipHalf : kNaviPipWide);
    SetForegroundWindow(m_hWnd);
}
