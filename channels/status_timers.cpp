// The main window's timers, the scan progress animation and the signal
// reports of a playing service.
#include <array>

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "app/player_timers.h"
#include "device/settings.h"
#include "middleware/tdmb_commands.h"
#include "middleware/tdmb_link.h"
#include "platform/graphics/gdi.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/memory_pages.h"
#include "platform/kernel/wide_format.h"
#include "platform/window/window_paint.h"
#include "screens/layout_rects.h"
#include "screens/overlays.h"
#include "screens/skin_resources.h"

namespace {

// A pause after an init started by TIMER_INITPIP.
constexpr DWORD kAfterInitPipMs = 200;
// m_iScanDots runs from 1 to 8: it is reset before drawing once it has passed 8, so the frames go
// 1 to 8 and then start again at 1.
constexpr int kMaxScanDots = 8;
// Loss needs 4 bad reports in a row and recovery needs 3 good ones. A good report resets the bad
// count, so bad, bad, good, bad leaves the count at 1.
constexpr int kBadReportsForLoss = 4;
constexpr int kGoodReportsForRecovery = 3;
// The status buffer is 10 bytes: byte 8 carries the level that is drawn, and byte 9 is non-zero
// for a bad report.
constexpr std::size_t kSignalStatusSize = 10;
constexpr std::size_t kSignalLevelByte = 8;
constexpr std::size_t kSignalBadByte = 9;
// Shifting right by 20 gives whole MiB: 33,554,432 bytes log as 32.
constexpr unsigned kBytesPerMiB = 20;  // shift

}  // namespace

// Each id is tested on its own. One-shot timers are killed first, because Windows timers repeat
// until killed.
void CPlayerDlg::OnTimer(std::uintptr_t id) {
    if (id == TIMER_SCANWATCHDOG) {
        KillTimer(m_hWnd, TIMER_SCANWATCHDOG);
        // Cleared first, because ScanStart returns at once while m_bScanning is set.
        m_bScanning = false;
        KillTimer(m_hWnd, TIMER_SCANPROGRESS);
        // The middleware stayed silent: a new search is requested.
        ScanStart();
    }
    if (id == TIMER_SCANPROGRESS) {
        if (!m_bPIPControls && m_bActive) {
            ScanProgressStep();
        }
    }
    if (id == TIMER_AUTOFULL) {
        KillTimer(m_hWnd, TIMER_AUTOFULL);
        // Switches only when the television screen is still shown, not in PIP, in front and not
        // yet full; a screen changed in the meantime keeps its own look.
        if (ScreenMode == SCR_NORMAL && !bPIPMode && m_bActive && !DM_FULL) {
            DM_FULL = true;
            SetScreen(SCR_NORMAL);
            WriteRegDWORD(HKEY_CURRENT_USER, kTeluvarKey, kFullValue, 1);
        }
    }
    if (id == TIMER_INITPIP) {
        KillTimer(m_hWnd, TIMER_INITPIP);
        InitDMB();
        Sleep(kAfterInitPipMs);
    }
    if (id == TIMER_INIT) {
        KillTimer(m_hWnd, TIMER_INIT);
        // TIMER_INITPIP may already have done the init.
        if (!bDMBInit) {
            InitDMB();
        }
        const std::uint64_t available = platform::AvailableMemoryBytes();
        // Logs the low 32 bits of the available bytes and the size in MiB.
        NKDbgPrintfW(u"AvailVirtual 0x%x %d \r\n", static_cast<DWORD>(available),
                     static_cast<int>(available >> kBytesPerMiB));
    }
    if (id == TIMER_CHTUNINGFAIL) {
        NKDbgPrintfW(u"@@@@@ TIMER_CHTUNINGFAIL @@@@@\r\n");
        KillTimer(m_hWnd, TIMER_CHTUNINGFAIL);
        m_bTuning = false;
        m_bNoSignal = true;
        iSignalLock = 0;
        // The list stays in front, but m_bNoSignal lets a later play start or a good signal
        // replace the screen.
        if (ScreenMode != SCR_LIST) {
            SetScreen(SCR_NOSIGNAL);
        }
    }
    if (id == TIMER_PIPCONTROLS) {
        KillTimer(m_hWnd, TIMER_PIPCONTROLS);
        m_bPIPControls = false;
        // Redraws the current screen without the PIP controls.
        SetScreen(ScreenMode);
    }
    if (id == TIMER_MIDRECOVERY) {
        OnMiddlewareRecoveryTimer();
    }
}

// Draws one frame of the scan animation, then copies only the progress, video and audio areas from
// m_dcCompose to the window. In PIP it draws only for PIP kinds 1 and 2 and only while scanning,
// stretching the 486 by 265 panel to the PIP window.
void CPlayerDlg::ScanProgressStep() {
    using namespace layout;
    bool pip = false;
    RECT pipWindow{};
    if (bPIPMode) {
        if (iPIPKind == 1) {
            pipWindow = rcPipHalf;
        } else if (iPIPKind == 2) {
            pipWindow = rcPipWide;
        } else {
            return;
        }
        if (!m_bScanning) {
            return;
        }
        pip = true;
    }
    if (m_iScanDots > kMaxScanDots) {
        m_iScanDots = 1;
    }
    HDC window = GetDC(m_hWnd);
    constexpr int kPanelWidth = 486;
    constexpr int kPanelHeight = 265;
    if (pip) {
        DrawSkinStretched(m_bmpScanPanel, 0, 0, Width(pipWindow), Height(pipWindow), kPanelWidth,
                          kPanelHeight);
    } else {
        DrawSkin(m_bmpScanPanel, kPanelRect.left, kPanelRect.top, kPanelWidth, kPanelHeight);
    }
    const RECT progress = pip ? rcPipScanProgress : rcScanProgress;
    const RECT video = pip ? rcPipScanVideo : rcScanVideo;
    const RECT audio = pip ? rcPipScanAudio : rcScanAudio;
    DrawScanTexts(progress, video, audio);
    ++m_iScanDots;
    for (const RECT& area : {progress, video, audio}) {
        BitBlt(window, area.left, area.top, Width(area), Height(area), m_dcCompose, area.left,
               area.top, SRCCOPY);
    }
    // Full screen also repaints the volume strip: the main skin's background first, then the
    // volume drawn over it, then the strip copied to the window.
    if (!pip) {
        const int w = kVolumeStrip.right - kVolumeStrip.left;
        const int h = kVolumeStrip.bottom - kVolumeStrip.top;
        SelectObject(m_dcImage, bmpMainSkin.Get());
        BitBlt(m_dcCompose, kVolumeStrip.left, kVolumeStrip.top, w, h, m_dcImage, kVolumeStrip.left,
               kVolumeStrip.top, SRCCOPY);
        DrawVolume();
        BitBlt(window, kVolumeStrip.left, kVolumeStrip.top, w, h, m_dcCompose, kVolumeStrip.left,
               kVolumeStrip.top, SRCCOPY);
    }
    ReleaseDC(m_hWnd, window);
}

// Every report draws the signal level, whatever happens next.
void CPlayerDlg::OnSignalNotify() {
    std::array<BYTE, kSignalStatusSize> status{};
    GetSignalStatus(status.data());
    DrawSignal(status[kSignalLevelByte], true);
    if (status[kSignalBadByte] == 0) {
        m_iSignalLossCount = 0;
        if (!m_bNoSignal) {
            return;
        }
        ++iSignalLock;
        NKDbgPrintfW(u"### iSignalLock = %d\r\n", iSignalLock);
        const bool screenAllows = ScreenMode != SCR_TUNING && ScreenMode != SCR_LIST &&
                                  ScreenMode != SCR_NOCHANNEL && ScreenMode != SCR_SCAN;
        // iSignalLock keeps counting past 3 while the screen or m_bPlayStarted blocks recovery, so
        // recovery comes on the first report where both allow it.
        if (iSignalLock >= kGoodReportsForRecovery && m_bPlayStarted && screenAllows) {
            KillTimer(m_hWnd, TIMER_CHTUNINGFAIL);
            m_strDLS.clear();
            m_bNoSignal = false;
            if (m_iCurMode == BAND_DMB) {
                SetScreen(SCR_NORMAL);
            } else if (m_iCurMode == BAND_DAB) {
                SetScreen(SCR_RADIO);
            }
            m_bTuning = false;
            m_iSignalLossCount = 0;
            SendAudioLevel();
        }
        return;
    }
    iSignalLock = 0;
    if (m_bNoSignal) {
        return;
    }
    ++m_iSignalLossCount;
    // Only the fourth bad report switches, because later reports return early once m_bNoSignal is
    // set. A list or tuning screen stays up but still enters the no-signal state.
    if (m_iSignalLossCount == kBadReportsForLoss) {
        if (ScreenMode == SCR_NORMAL || ScreenMode == SCR_RADIO) {
            SetScreen(SCR_NOSIGNAL);
        }
        m_bNoSignal = true;
    }
}
