// What the player does with the registered messages of the device shell and
// the navigation application: hiding, coming back full screen, shrinking into
// PIP, the phone's ringing, the FM transmitter, the navigation application's
// notices and video decoding. The window procedure (player_dispatch.cpp)
// applies the bDMBInit guards of the ringing and navigation branches before
// these handlers run; every registered message is answered with 0.
#include <algorithm>
#include <string>

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "app/player_timers.h"
#include "device/settings.h"
#include "middleware/tdmb_commands.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/window/winuser.h"
#include "screens/layout_rects.h"
#include "screens/overlays.h"
#include "video/video_area.h"

namespace {

constexpr int kDecodingOff = 0;
constexpr int kDecodingOn = 1;
constexpr BYTE kVideoHidden = 0;

// The middleware's audio level while the phone rings, and otherwise.
constexpr int kAudioLevelRinging = 3277;
constexpr int kAudioLevelNormal = 65535;

// FM transmitter mode and speaker setting as the shell sends them.
constexpr WPARAM kFmtModeOn = 1;
constexpr LPARAM kSpeakerOn = 1;
// Cells of imlRoundButtons for the transmitter button.
constexpr int kFmtOnCell = 3;
constexpr int kFmtOffCell = 6;

// The navigation application's broadcast codes.
constexpr WPARAM kNaviUp = 1015;
constexpr WPARAM kNaviClosed = 1005;
constexpr WPARAM kNaviAsksPip = 1008;
constexpr WPARAM kNaviTakesScreen = 1010;
constexpr LPARAM kNaviWholeScreen = 2;
// "WM_NAVI_EX" with this wParam leaves the video and the notice alone.
constexpr WPARAM kNaviExKeepVideo = 1;

// Waits of the shell's and the navigation application's hand-overs.
constexpr DWORD kFullScreenSettleMs = 100;
constexpr DWORD kNaviPipSettleMs = 500;

// The foreground window's title is read up to this many characters.
constexpr int kTitleChars = 255;

void StorePipMode() {
    WriteRegDWORD(HKEY_CURRENT_USER, kPlayerKey, kPipValue, bPIPMode ? 1 : 0);
}

std::u16string ForegroundTitle() {
    HWND foreground = GetForegroundWindow();
    if (foreground == nullptr) {
        return {};
    }
    char16_t title[kTitleChars + 1] = {};
    const int length = GetWindowTextW(foreground, title, kTitleChars + 1);
    return std::u16string(title, static_cast<std::size_t>(std::clamp(length, 0, kTitleChars)));
}

// Going into PIP from a list that is no longer in front: the PIP window shows
// the no-signal or the television screen instead.
int ScreenForPip(int screen, bool noSignal) {
    if (screen != SCR_LIST) {
        return screen;
    }
    return noSignal ? SCR_NOSIGNAL : SCR_NORMAL;
}

}  // namespace

void CPlayerDlg::OnShellMode() {
    NKDbgPrintfW(u"+++++  START WM_SH_MODE bPIPMode %d  m_bActive %d ++++++ \r\n", bPIPMode,
                 m_bActive);
    TDMB_SetDecoding(kDecodingOn);
    m_bDecodingStatus = true;
    if (ScreenMode == SCR_START) {
        // Still starting: the player comes forward instead of hiding.
        ShowWindow(m_hWnd, SW_SHOW);
        SetForegroundWindow(m_hWnd);
        return;
    }
    if (!bDMBInit) {
        m_bActive = false;
        FillBlack(m_pDC, RECT{0, 0, layout::kScreenWidth, layout::kScreenHeight});
        ShowWindow(m_hWnd, SW_HIDE);
        return;
    }
    m_bWaitNavi = false;
    if (!bPIPMode) {
        TDMB_ShowVideo(kVideoHidden);
        m_bActive = false;
        ShowWindow(m_hWnd, SW_HIDE);
    } else {
        NKDbgPrintfW(u"11111111111111111111 \r\n");
        m_bActive = false;
        SetPIPMode(false, 0);
    }
}

void CPlayerDlg::OnShellPip() {
    NKDbgPrintfW(u"START Receive mes WM_SH_DMBPIP \r\n");
    if (bDMBInit) {
        if (!bPIPMode) {
            TDMB_ShowVideo(kVideoHidden);
            ShowWindow(m_hWnd, SW_HIDE);
            if (!m_bActive) {
                ScreenMode = ScreenForPip(ScreenMode, m_bNoSignal);
                bPIPMode = true;
            }
            SetPIPMode(true, iPIPKind);
        } else if (iPIPKind == 1) {
            SetPIPMode(true, 2);
        } else if (iPIPKind == 2) {
            SetPIPMode(true, 1);
        }
    }
    NKDbgPrintfW(u"FINISH Receive mes WM_SH_DMBPIP \r\n");
}

void CPlayerDlg::OnShellFull() {
    NKDbgPrintfW(u"+++++ WM_SH_DMBFULL bPIPMode %d m_bDecodingStatus %d +++++ \r\n", bPIPMode,
                 m_bDecodingStatus);
    m_bActive = true;
    if (!bDMBInit) {
        return;
    }
    if (bPIPMode) {
        bPIPMode = false;
        StorePipMode();
        m_bWaitNavi = false;
        iPIPKind = 1;
        // Television comes back as video alone; every other screen with its skin.
        DM_FULL = ScreenMode == SCR_NORMAL;
        WriteRegDWORD(HKEY_CURRENT_USER, kTeluvarKey, kFullValue, DM_FULL ? 1 : 0);
        MoveWindow(m_hWnd, 0, 0, layout::kScreenWidth, layout::kScreenHeight, TRUE);
        Sleep(kFullScreenSettleMs);
        SetScreen(ScreenMode);
        video_area::NotifyNavigation(video_area::kNaviNoPip);
    } else {
        const std::u16string foreground = ForegroundTitle();
        NKDbgPrintfW(u"@@@@@@@@@@@@@@ sFore = %s\r\n", foreground);
        if (foreground == video_area::kNaviTitle) {
            // The map had the screen with decoding off: give the decoder time
            // for a first picture.
            TDMB_SetDecoding(kDecodingOn);
            Sleep(video_area::kDecodingStartMs);
        }
    }
    SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ShowWindow(m_hWnd, SW_SHOW);
    SetForegroundWindow(m_hWnd);
}

void CPlayerDlg::OnNaviEx(WPARAM wParam) {
    NKDbgPrintfW(u"*********** WM_NAVI_EX ************** \r\n");
    TDMB_SetDecoding(kDecodingOff);
    m_bDecodingStatus = false;
    m_bActive = false;
    KillTimer(m_hWnd, TIMER_PIPCONTROLS);
    m_bPIPControls = false;
    bPIPMode = false;
    StorePipMode();
    if (wParam != kNaviExKeepVideo) {
        TDMB_ShowVideo(kVideoHidden);
        video_area::NotifyNavigation(video_area::kNaviNoPip);
    }
    iPIPKind = 1;
    MoveWindow(m_hWnd, 0, 0, layout::kScreenWidth, layout::kScreenHeight, TRUE);
    ShowWindow(m_hWnd, SW_HIDE);
}

void CPlayerDlg::OnScreenHide() {
    NKDbgPrintfW(u"Message :: WM_DMBSCR_HIDE \r\n");
    if (bDMBInit) {
        TDMB_ShowVideo(kVideoHidden);
    }
}

void CPlayerDlg::OnDecoding(WPARAM on) {
    TDMB_SetDecoding(on == 0 ? kDecodingOff : kDecodingOn);
}

void CPlayerDlg::OnFmtMode(WPARAM mode, LPARAM speaker) {
    NKDbgPrintfW(u"############### WM_FMT_MODE wParam = %d lParam %d \r\n", static_cast<int>(mode),
                 static_cast<int>(speaker));
    m_iFMTMode = static_cast<int>(mode);
    const bool drawButton = ScreenMode != SCR_LIST && !DM_FULL;
    if (mode == kFmtModeOn) {
        m_bFMTOn = true;
        if (drawButton) {
            DrawPressed(kPressRoundButtons, layout::rcFMT, kFmtOnCell);
        }
        // The transmitter carries the sound: with the speaker off the
        // player's volume means nothing.
        SetVolumeDisable(speaker != kSpeakerOn);
    } else {
        m_bFMTOn = false;
        if (drawButton) {
            DrawPressed(kPressRoundButtons, layout::rcFMT, kFmtOffCell);
        }
        SetVolumeDisable(false);
    }
}

void CPlayerDlg::OnRing(WPARAM ringing) {
    if (ringing != 0) {
        NKDbgPrintfW(u"##### WM_SH_BT_RING %d  %d %d ##### \r\n", static_cast<int>(ringing),
                     bDMBInit, m_bRingStatus);
        m_bRingStatus = true;
        iAudioLevel = kAudioLevelRinging;
        TDMB_SetAudioLevel(iAudioLevel);
        return;
    }
    m_bRingStatus = false;
    NKDbgPrintfW(u"##### WM_SH_BT_RING %d  %d %d ##### \r\n", 0, bDMBInit, 0);
    iAudioLevel = kAudioLevelNormal;
    TDMB_SetAudioLevel(iAudioLevel);
    if (bPIPMode) {
        // The phone's screen may have covered the PIP window.
        SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        SetForegroundWindow(m_hWnd);
    }
}

void CPlayerDlg::OnNaviBroadcast(WPARAM code, LPARAM argument) {
    if (code == kNaviUp && m_bWaitNavi) {
        // The map the player launched is up: the player goes over it.
        m_bWaitNavi = false;
        TDMB_SetDecoding(kDecodingOn);
        SetPIPMode(true, iPIPKind);
        SetForegroundWindow(m_hWnd);
    }
    if (code == kNaviClosed) {
        NKDbgPrintfW(u"+++++ Navi Close +++++ \r\n");
        TDMB_SetDecoding(kDecodingOn);
        if (bPIPMode) {
            SetPIPMode(false, 0);
        }
    } else if (code == kNaviAsksPip) {
        if (bPIPMode) {
            return;
        }
        Sleep(kNaviPipSettleMs);
        if (!m_bActive) {
            ScreenMode = ScreenForPip(ScreenMode, m_bNoSignal);
            bPIPMode = true;
        }
        SetPIPMode(true, iPIPKind);
    } else if (code == kNaviTakesScreen) {
        if (!bPIPMode || argument != kNaviWholeScreen) {
            return;
        }
        NKDbgPrintfW(u"*********** ORLU_SF wParam = %d*************\n", static_cast<int>(code));
        bPIPMode = false;
        StorePipMode();
        m_bActive = false;
        if (bDMBInit) {
            TDMB_ShowVideo(kVideoHidden);
            TDMB_SetVideoWindow(rcVideoNormal.left, rcVideoNormal.top, layout::Width(rcVideoNormal),
                                layout::Height(rcVideoNormal));
        }
        ShowWindow(m_hWnd, SW_HIDE);
        MoveWindow(m_hWnd, 0, 0, layout::kScreenWidth, layout::kScreenHeight, FALSE);
        TDMB_SetDecoding(kDecodingOff);
        m_bDecodingStatus = false;
    }
}
