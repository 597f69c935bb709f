// The exit sequence: the player hands the screen back, shuts the middleware
// link, releases its drawing resources and the scan hot key, and ends the
// modal loop.
//
// A normal exit runs it twice: from CloseDMB, and once more from the
// WM_DESTROY branch, since bDMBInit stays set for the whole run. The second
// pass repeats only the end of the modal loop, which is harmless and keeps a
// window destroyed from outside from leaving the loop running. It sends
// nothing: the navigation application already knows, and the link is closed.
// It releases nothing and unregisters nothing a second time.
#include <iterator>

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "middleware/tdmb_commands.h"
#include "middleware/tdmb_link.h"
#include "platform/graphics/gdi.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/last_error.h"
#include "platform/window/window_paint.h"
#include "platform/window/winuser.h"
#include "video/video_area.h"

namespace {

constexpr DWORD kExitParam = 0;
constexpr BYTE kVideoHidden = 0;
// The middleware's time to act on the exit parameter, and to let go of the
// link.
constexpr DWORD kExitSettleMs = 50;

}  // namespace

void CPlayerDlg::ReleaseDrawingResources() {
    for (HBITMAP* surface : {&m_bmpCompose, &m_bmpSlide}) {
        if (*surface != nullptr) {
            DeleteObject(*surface);
            *surface = nullptr;
        }
    }
    // Every skin bitmap but the PIP round frame (161), which stays to the end
    // of the process, as does the process-wide background.
    SkinBitmap* const skins[] = {
        &m_bmpControlBar,  &m_bmpTopBar,     &m_bmpScanPanel,     &m_bmpNoChannelBox,
        &m_bmpTuningPanel, &m_bmpSideArrows, &m_bmpRadioPanel,    &m_bmpNoSignalBox,
        &m_bmpListSkin,    &m_bmpListArrows, &m_bmpVolumeButtons, &m_bmpKnob,
        &m_bmpBar,         &m_bmpPipDial,    &m_bmpRoundButtons,  &m_bmpWarningBox,
        &m_bmpDialChDown,  &m_bmpDialChUp,   &m_bmpDialDmb,       &m_bmpDialClose,
        &m_bmpDialVolDown, &m_bmpDialVolUp,  &m_bmpDialZoom,      &m_bmpDialDab,
        &m_bmpDialDabOn,   &m_bmpDialDmbOn,  &m_bmpSignal,        &m_bmpListThumb,
        &m_bmpKnobOff,     &m_bmpBarOff,     &m_bmpSpeakerOff,    &m_bmpVolumeDownOff,
        &m_bmpVolumeUpOff, &m_bmpMuteOff,
    };
    for (SkinBitmap* skin : skins) {
        skin->Release();
    }
    for (HDC* memory : {&m_dcCompose, &m_dcSlide, &m_dcImage}) {
        if (*memory != nullptr) {
            DeleteDC(*memory);
            *memory = nullptr;
        }
    }
    if (m_pDC != nullptr) {
        ReleaseDC(m_hWnd, m_pDC);
        m_pDC = nullptr;
    }
}

void CPlayerDlg::ExitFunc() {
    if (!bDMBInit) {
        NKDbgPrintfW(u"+++++ ExitFunc Skip +++++ \r\n");
        return;
    }
    if (!m_bExitDone) {
        m_bExitDone = true;
        video_area::NotifyNavigation(video_area::kNaviNoPip);
        TDMB_ShowVideo(kVideoHidden);
        TDMB_SetExitParam(kExitParam);
        Sleep(kExitSettleMs);
        TDMB_StopService();
        TDMB_Close();
        Sleep(kExitSettleMs);
        ReleaseDrawingResources();
        if (!UnregisterHotKey(m_hWnd, ID_HOTKEY_SCAN)) {
            NKDbgPrintfW(u"RegisterHotKey Failed...ID_HOTKEY_SCAN ERROR = %d\n",
                         static_cast<int>(GetLastError()));
        }
    }
    OnOK();
}
