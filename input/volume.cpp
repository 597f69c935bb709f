// The volume control: an eleven-step level and a mute switch that the player
// shows in its top bar, announces to every top-level window so the shell can
// apply them, and stores where the shell keeps the level. The middleware's
// audio level is a separate matter (ringing and scanning).
#include <algorithm>
#include <cmath>

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "app/registered_messages.h"
#include "device/settings.h"
#include "platform/kernel/debug_log.h"
#include "platform/window/winuser.h"
#include "screens/layout_rects.h"
#include "screens/overlays.h"

namespace {

constexpr int kMinVolume = 0;
constexpr int kMaxVolumeStep = 10;
// The slider maps the bar's width less the knob onto the ten steps.
constexpr double kSliderSpan = 129.0;
// lParam of the shell's set request that mutes at the given level.
constexpr LPARAM kShellRequestMute = 1;

constexpr int kSpeakerCell = 6;
constexpr int kMutedCell = 11;
constexpr int kVolumeDownCell = 0;
constexpr int kVolumeUpCell = 1;

constexpr char16_t kClickSound[] = u"Windows\\effect.wav";
// Asynchronous, and a click asked for while one still plays is dropped.
constexpr DWORD kClickFlags = SND_FILENAME | SND_NOSTOP | SND_ASYNC;

// The part of the top bar that SetVolumeDisable copies to the window: both
// buttons, the bar and the speaker of either screen.
constexpr RECT kVolumeControls = layout::RectAt(349, 4, 416, 41);

// The timer that writes a rationed volume store; it runs its own procedure,
// apart from the player's numbered timers.
constexpr std::uintptr_t kVolumeSaveTimer = 0x5653;

void Broadcast(UINT message, WPARAM wParam) {
    PostMessageW(HWND_BROADCAST, message, wParam, 0);
}

}  // namespace

void CPlayerDlg::SetVolume(int level, bool broadcast) {
    level = std::clamp(level, kMinVolume, kMaxVolumeStep);
    if (broadcast) {
        Broadcast(WM_APP_VOLSET, static_cast<WPARAM>(level));
    }
    if (level != 0 && bMuteStat) {
        // Any audible level ends muting, whoever set it, and every window
        // hears of it, the shell's and this one's own. A shell that mutes
        // right after setting a level may get this announcement after its
        // mute, and the player gets its own after the shell's mute when both
        // were queued: the two then disagree or both lose the mute. Posts
        // carry no sender and no order between processes, so this is how
        // the exchange is written; a shell that waits for the announcement
        // before muting stays in step (docs/robustness.md).
        Broadcast(WM_APP_MUTESET, 0);
        if (!DM_FULL) {
            DrawPressed(kPressTopBar, ScreenMode == SCR_LIST ? layout::rcTop2 : layout::rcTop1,
                        kSpeakerCell);
        }
        bMuteStat = false;
    }
    StoreVolume(level);
}

void CPlayerDlg::StoreVolume(int level) {
    if (!m_volumeSaver.Request(static_cast<DWORD>(level))) {
        ArmVolumeSave();
    }
}

void CPlayerDlg::ArmVolumeSave() {
    if (m_hWnd != nullptr) {
        SetTimer(m_hWnd, kVolumeSaveTimer,
                 std::max<DWORD>(m_volumeSaver.MsUntilDue(), USER_TIMER_MINIMUM),
                 &CPlayerDlg::OnVolumeSaveTimer);
    }
}

void CPlayerDlg::SaveVolumeIfDue() {
    if (!m_volumeSaver.pending() || m_volumeSaver.SaveIfDue()) {
        return;  // nothing waits, or it still has to
    }
    KillTimer(m_hWnd, kVolumeSaveTimer);
}

void CPlayerDlg::OnVolumeSaveTimer(HWND hwnd, UINT, std::uintptr_t id, DWORD) {
    KillTimer(hwnd, id);
    auto* player = dynamic_cast<CPlayerDlg*>(platform::window::CWnd::FromHandle(hwnd));
    if (player != nullptr && player->m_volumeSaver.SaveIfDue()) {
        player->ArmVolumeSave();
    }
}

void CPlayerDlg::SetMute(bool muted, bool broadcast) {
    bMuteStat = muted;
    if (broadcast) {
        Broadcast(WM_APP_MUTESET, bMuteStat ? 1 : 0);
    }
}

void CPlayerDlg::VolumeStepUp() {
    ++currentVolume;
    if (currentVolume <= kMaxVolumeStep) {
        SetVolume(currentVolume, true);
        PlayClick();
        return;
    }
    currentVolume = kMaxVolumeStep;
    // At the top only a muted player has something left to do: unmute.
    if (bMuteStat) {
        SetVolume(kMaxVolumeStep, true);
        PlayClick();
    }
}

void CPlayerDlg::VolumeStepDown() {
    currentVolume = std::max(currentVolume - 1, kMinVolume);
    SetVolume(currentVolume, true);
}

int CPlayerDlg::VolumeFromX(int x) {
    const double level = std::floor((x - layout::rcVolumeBar.left) *
                                    static_cast<double>(kMaxVolumeStep) / kSliderSpan);
    return static_cast<int>(
        std::clamp(level, static_cast<double>(kMinVolume), static_cast<double>(kMaxVolumeStep)));
}

void CPlayerDlg::SetVolumeDisable(bool disable) {
    iVolumeDisable = disable;
    if (DM_FULL || bPIPMode) {
        return;
    }
    const RECT& speaker = ScreenMode == SCR_LIST ? layout::rcTop2 : layout::rcTop1;
    if (!disable) {
        DrawPressed(kPressVolumeButtons, layout::rcVolumeDown, kVolumeDownCell);
        DrawPressed(kPressVolumeButtons, layout::rcVolumeUp, kVolumeUpCell);
    }
    // Both draw greyed or normal after iVolumeDisable; the bar is drawn over
    // what is there, without restoring its background first.
    DrawMuteIcon(speaker);
    DrawVolume();
    FlushToWindow(kVolumeControls);
}

void CPlayerDlg::PlayClick() {
    // A missing sound file is silence, nothing more.
    PlaySoundW(kClickSound, nullptr, kClickFlags);
}

void CPlayerDlg::OnShellVolumeSet(WPARAM volume, LPARAM kind) {
    const int level = static_cast<int>(volume);
    if (kind != kShellRequestMute) {
        currentVolume = std::max(level, kMinVolume);
        if (currentVolume > kMaxVolumeStep) {
            // Refused: the top step is kept, nothing is stored or drawn.
            currentVolume = kMaxVolumeStep;
            return;
        }
        SetVolume(currentVolume, false);
        if (!DM_FULL) {
            RefreshVolumeArea();
        }
        return;
    }
    if (bMuteStat) {
        return;
    }
    // The level comes with the mute unchecked by the shell; one outside the
    // scale is limited to it here, so the bar, the dial's read-out and the
    // next minus step all work from a real level.
    currentVolume = std::clamp(level, kMinVolume, kMaxVolumeStep);
    NKDbgPrintfW(u"++++++++Vol %d lParam %d +++++++++++++ \r\n", currentVolume, bMuteStat ? 1 : 0);
    if (!DM_FULL) {
        RefreshVolumeArea();
        DrawPressed(kPressTopBar, ScreenMode == SCR_LIST ? layout::rcTop2 : layout::rcTop1,
                    kMutedCell);
    }
    SetMute(true, false);
}
