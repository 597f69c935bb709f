// How every message reaches the player: the message map, the pre-filter of
// the modal loop and the window procedure with its fixed order of tests.
#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "app/registered_messages.h"
#include "middleware/link_protocol.h"
#include "middleware/tdmb_commands.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"

using namespace platform::window;

namespace {

// Branch 14 stops a shell volume above this without handing the message on.
constexpr int kShellMaxVolume = 10;
constexpr LPARAM kShellVolumeMute = 1;
// The delay before the player's farewell broadcast.
constexpr DWORD kCloseBroadcastDelayMs = 200;

bool PlayStartSettled() {
    return GetTickCount() - dwPlayStartTick > kPlayStartSettleMs;
}

}  // namespace

const MessageMap* CPlayerDlg::GetMessageMap() const {
    static const MessageMap map{CDialog::GetMessageMap(),
                                {
                                    OnWmPaint(&CPlayerDlg::OnPaint),
                                    OnWmEraseBkgnd(&CPlayerDlg::OnEraseBkgnd),
                                    OnWmLButtonDown(&CPlayerDlg::OnLButtonDown),
                                    OnWmLButtonUp(&CPlayerDlg::OnLButtonUp),
                                    OnWmActivate(&CPlayerDlg::OnActivate),
                                    OnWmTimer(&CPlayerDlg::OnTimer),
                                    OnWmKeyDown(&CPlayerDlg::OnKeyDown),
                                    OnWmKeyUp(&CPlayerDlg::OnKeyUp),
                                }};
    return &map;
}

BOOL CPlayerDlg::PreTranslateMessage(MSG* msg) {
    // A flood of messages holds the timers back; a volume store that is due
    // is written before the next message all the same.
    SaveVolumeIfDue();
    if (msg != nullptr && msg->message == WM_KEYDOWN) {
        // Enter acts on its release only.
        if (msg->wParam == VK_RETURN) {
            return TRUE;
        }
        // Dispatched as it is: the dialog manager must never turn Escape
        // into a cancel of the dialog.
        if (msg->wParam == VK_ESCAPE) {
            return FALSE;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

LRESULT CPlayerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    using namespace link_protocol;

    if (IsRegistered(message, WM_SH_MODE)) {
        OnShellMode();
    } else if (message == WM_HOTKEY) {
        if (static_cast<int>(wParam) == ID_HOTKEY_SCAN &&
            LOWORD(static_cast<std::uintptr_t>(lParam)) == kScanHotKeyModifiers) {
            OnScanHotKey();
            return 0;
        }
    } else if (IsRegistered(message, WM_FMT_MODE)) {
        OnFmtMode(wParam, lParam);
    } else if (IsRegistered(message, WM_SH_BT_RING)) {
        if (bDMBInit) {
            OnRing(wParam);
        }
    } else if (IsRegistered(message, MMS_MSG_BROADCAST)) {
        if (bDMBInit) {
            OnNaviBroadcast(wParam, lParam);
        }
    } else if (IsRegistered(message, WM_DMBSCR_HIDE)) {
        OnScreenHide();
    } else if (IsRegistered(message, WM_NAVI_EX)) {
        OnNaviEx(wParam);
    } else if (IsRegistered(message, WM_SH_DMBPIP)) {
        // Logged in every case; the handler acts only with the link up.
        OnShellPip();
    } else if (IsRegistered(message, WM_SH_DMBFULL)) {
        OnShellFull();
    } else if (IsRegistered(message, WM_SH_MSGSTART)) {
        NKDbgPrintfW(u"WM_SH_MSGSTART: 1111111111111111111111\r\n");
        m_bShellMsg = true;
    } else if (IsRegistered(message, WM_SH_MSGCLOSE)) {
        NKDbgPrintfW(u"WM_SH_MSGCLOSE:2222222222222222222222\r\n");
        m_bShellMsg = false;
    } else if (message == WM_DESTROY) {
        // During a scan the base procedure gets a null message instead: the
        // window goes anyway, and the framework has no destroy work of its
        // own that could be missed.
        const bool scanning = m_bScanning;
        OnWmDestroy();
        if (scanning) {
            message = WM_NULL;
        }
    } else if (IsRegistered(message, WM_APP_MUTESET)) {
        bMuteStat = wParam != 0;
    } else if (IsRegistered(message, WM_SH_VOLSET)) {
        if (lParam != kShellVolumeMute && static_cast<int>(wParam) > kShellMaxVolume) {
            currentVolume = kShellMaxVolume;
            return 0;
        }
        OnShellVolumeSet(wParam, lParam);
    } else if (message == WM_MID_TDMB_SERVICEFOUND) {
        OnServiceFound(wParam);
    } else if (message == WM_MID_TDMB_FREQDONE) {
        OnFrequencyDone();
    } else if (message == WM_MID_TDMB_SEARCHDONE) {
        OnSearchDone();
    } else if (message == WM_MID_TDMB_PLAYSTART_VIDEO) {
        if (PlayStartSettled()) {
            OnPlayStartVideo();
        }
    } else if (message == WM_MID_TDMB_PLAYSTART) {
        // Logged in every case; the handler looks at band and time itself.
        OnPlayStartRadio();
    } else if (message == WM_MID_TDMB_DLS) {
        OnLabelNotify();
    } else if (message == WM_MID_TDMB_SLS) {
        OnSlideNotify();
    } else if (message == WM_MID_TDMB_SIGNAL) {
        OnSignalNotify();
    } else if (IsRegistered(message, WM_DMB_DECODING)) {
        OnDecoding(wParam);
    } else if (IsRegistered(message, m_uShellHook)) {
        OnShellHook(wParam, lParam);
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void CPlayerDlg::OnWmDestroy() {
    m_bClosing = true;
    NKDbgPrintfW(u"@@@@@ WM_DESTROY @@@@@\r\n");
    // The last level is on the flash before the shell hears the player close.
    m_volumeSaver.SaveNow();
    if (m_bScanning) {
        BYTE result = 0;
        NKDbgPrintfW(u"11########################### TDMB_CancelSearch ret=%d \r\n", result);
        result = TDMB_CancelSearch();
        NKDbgPrintfW(u"22########################### TDMB_CancelSearch ret=%d \r\n", result);
    }
    if (bDMBInit) {
        ExitFunc();
        NKDbgPrintfW(u"+++++ SndMsg:: WM_DMB_CLOSE +++++ \r\n");
        Sleep(kCloseBroadcastDelayMs);
        PostMessageW(HWND_BROADCAST, WM_DMB_CLOSE, 0, 0);
    }
}
