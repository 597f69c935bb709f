// Touch dispatch: the press and release handlers of the main window. The
// panel gives one press and one release per tap in client coordinates; each
// is hit-tested on its own against the skin's areas of the screen that is up
// (input/touch_full_screen.cpp, input/touch_list.cpp, input/pip_dial.cpp).
// Quick effects act on the press; screen changes act on the release, which
// is debounced against the last accepted release.
#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "app/player_timers.h"
#include "device/settings.h"
#include "input/touch_areas.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/window/winuser.h"

using touch::TouchEnd;

namespace {

// A release this soon after the last accepted one is a bounce of the panel.
// The PIP window is slower to settle: its dial redraws on every release.
constexpr DWORD kReleaseDebounceMs = 300;
constexpr DWORD kPipReleaseDebounceMs = 500;
// What the dial's release may copy: the widest PIP window.
constexpr RECT kPipDialFlush{0, 0, 600, 480};

}  // namespace

namespace touch {

bool Inside(const RECT& area, POINT point) {
    return area.left <= point.x && point.x < area.right && area.top <= point.y &&
           point.y < area.bottom;
}

void StoreFullScreen(bool full) {
    WriteRegDWORD(HKEY_CURRENT_USER, kTeluvarKey, kFullValue, full ? 1 : 0);
}

}  // namespace touch

void CPlayerDlg::OnLButtonDown(UINT, POINT point) {
    if (m_bShellMsg) {
        NKDbgPrintfW(u"+++ down_mes skip touch ++++\r\n");
        return;
    }
    if (bPIPMode) {
        // Without the dial a press only takes the pointer; the release shows
        // the dial.
        if (m_bPIPControls) {
            KillTimer(m_hWnd, TIMER_PIPCONTROLS);
            OnPIPTouchDown(point.x, point.y);
        }
    } else if (ScreenMode == SCR_START) {
        // The start screen acts on the release.
    } else if (ScreenMode == SCR_LIST) {
        if (touch::PressList(*this, point) == TouchEnd::kReturn) {
            return;
        }
    } else {
        // A finger on the screen keeps the control bar up.
        KillTimer(m_hWnd, TIMER_AUTOFULL);
        if (!DM_FULL && touch::PressFullScreen(*this, point) == TouchEnd::kReturn) {
            return;
        }
    }
    SetCapture(m_hWnd);
    Default();
}

void CPlayerDlg::OnLButtonUp(UINT, POINT point) {
    if (m_bShellMsg) {
        NKDbgPrintfW(u"+++ up_mes skip touch ++++\r\n");
        return;
    }
    if (bPIPMode) {
        KillTimer(m_hWnd, TIMER_PIPCONTROLS);
        const bool dialWasShown = m_bPIPControls;
        if (!dialWasShown) {
            PlayClick();
        }
        DrawPIPControls();
        FlushToWindow(kPipDialFlush);
        SetTimer(m_hWnd, TIMER_PIPCONTROLS, kPipControlsMs, nullptr);
        if (!dialWasShown) {
            // This tap only brings the dial up.
            m_bPIPControls = true;
        } else {
            const DWORD sinceLast = GetTickCount() - dwLastTouchTick;
            if (sinceLast < kPipReleaseDebounceMs) {
                // Unlike the full screen, a bounce here restarts the count.
                NKDbgPrintfW(u"PIP_____return Tick = %d\r\n", static_cast<int>(sinceLast));
                dwLastTouchTick = GetTickCount();
                return;
            }
            OnPIPTouchUp(point.x, point.y);
        }
    } else {
        const DWORD sinceLast = GetTickCount() - dwLastTouchTick;
        if (sinceLast < kReleaseDebounceMs) {
            // The count stays with the last accepted release.
            NKDbgPrintfW(u"return Tick = %d\r\n", static_cast<int>(sinceLast));
            SetTimer(m_hWnd, TIMER_AUTOFULL, kAutoFullMs, nullptr);
            return;
        }
        if (ScreenMode == SCR_START) {
            PlayClick();
            KillTimer(m_hWnd, TIMER_INIT);
            InitDMB();
        } else if (ScreenMode == SCR_LIST) {
            touch::ReleaseList(*this, point);
        } else {
            // The repaint recomposes the screen, taking away pressed images.
            InvalidateRect(m_hWnd, nullptr, FALSE);
            if (DM_FULL) {
                // A tap on full-screen video only brings the controls back.
                PlayClick();
                DM_FULL = false;
                SetScreen(ScreenMode);
                touch::StoreFullScreen(false);
            } else if (touch::ReleaseFullScreen(*this, point) == TouchEnd::kReturn) {
                return;
            }
            SetTimer(m_hWnd, TIMER_AUTOFULL, kAutoFullMs, nullptr);
        }
    }
    dwLastTouchTick = GetTickCount();
    Default();
}
