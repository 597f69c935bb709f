// The main window's initialisation: icon, hot key, caption, the drawing
// resources, the stored selection and the placement for the launch mode.
#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "app/player_timers.h"
#include "app/stop_signal.h"
#include "channels/channel_state.h"
#include "device/settings.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/last_error.h"
#include "platform/window/window_paint.h"
#include "platform/window/winuser.h"
#include "screens/layout_rects.h"
#include "screens/skin_resources.h"
#include "video/video_area.h"

namespace {

constexpr char16_t kCaption[] = u"Korvelin";

}  // namespace

BOOL CPlayerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    if (!RegisterHotKey(m_hWnd, ID_HOTKEY_SCAN, kScanHotKeyModifiers, VK_F7)) {
        NKDbgPrintfW(u"RegisterHotKey Failed...ID_HOTKEY_SCAN ERROR = %d\n",
                     static_cast<int>(GetLastError()));
    }
    SetWindowTextW(m_hWnd, kCaption);
    // From here a stop signal closes the window.
    SetStopTarget(m_hWnd);

    m_bFMTOn = false;
    ScreenMode = SCR_START;
    m_iCurDMB = 0;
    m_iCurDAB = 0;
    m_iCurMode = BAND_DMB;
    SetListRows();

    // Each surface is made from the one before it.
    m_pDC = GetDC(m_hWnd);
    m_dcCompose = CreateCompatibleDC(m_pDC);
    m_dcSlide = CreateCompatibleDC(m_pDC);
    m_bmpPipRound = LoadSkinBitmap(IDB_PIP_ROUND);
    m_bmpCompose = CreateCompatibleBitmap(m_pDC, layout::kScreenWidth, layout::kScreenHeight);
    m_bmpSlide = CreateCompatibleBitmap(m_pDC, layout::kScreenWidth, layout::kScreenHeight);
    SelectObject(m_dcCompose, m_bmpCompose);
    SelectObject(m_dcSlide, m_bmpSlide);
    m_dcImage = CreateCompatibleDC(m_dcCompose);

    LoadSkinBitmaps();
    CreateFonts();
    ClearSlideBuffer();
    bSlideImage = false;
    ForgetScaledSlide();   // the slide surface is new and blank
    m_bSlideBlack = true;  // a new bitmap is black, and untouched until drawn
    CreateImageLists();

    LoadChannelState(&m_iCurMode, &m_iCurDAB, &m_iCurDMB);

    if (iLaunchMode == 1) {
        // Without a map the player waits for its code 1015, but the PIP
        // window shows the video meanwhile (screens/composer.cpp).
        if (FindWindowW(nullptr, video_area::kNaviTitle) == nullptr) {
            m_bWaitNavi = true;
        }
        bPIPMode = true;
        WriteRegDWORD(HKEY_CURRENT_USER, kPlayerKey, kPipValue, 1);
        ScreenMode = SCR_NORMAL;
        const RECT& pip = layout::rcPipHalf;
        SetWindowPos(m_hWnd, HWND_TOPMOST, pip.left, pip.top, layout::Width(pip),
                     layout::Height(pip), SWP_SHOWWINDOW);
        SetTimer(m_hWnd, TIMER_INITPIP, kInitPipMs, nullptr);
    } else {
        m_bWaitNavi = false;
        bPIPMode = false;
        WriteRegDWORD(HKEY_CURRENT_USER, kPlayerKey, kPipValue, 0);
        MoveWindow(m_hWnd, 0, 0, layout::kScreenWidth, layout::kScreenHeight, TRUE);
        SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        SetTimer(m_hWnd, TIMER_INIT, kInitMs, nullptr);
    }
    // Only touches in the PIP window use the dial's regions, and none is
    // dispatched before this returns: built after the window is placed, so
    // that the start-up screen does not wait for them.
    BuildDialRegions();
    return TRUE;
}
