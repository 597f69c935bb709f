#include "unit/shellsim/device_shell.h"

#include <algorithm>
#include <string>

#include "device/settings.h"
#include "platform/kernel/debug_log.h"
#include "platform/storage/registry.h"
#include "platform/window/window_paint.h"
#include "unit/shellsim/device_volume.h"
#include "unit/shellsim/home_screen.h"

namespace {

// Launch modes of the player's command line.
constexpr int kLaunchFull = 0;
constexpr int kLaunchPip = 1;
// The timer that makes refused broadcasts again.
constexpr std::uintptr_t kRetryTimer = 1;
// lParam of "WM_SH_VOLSET" that mutes.
constexpr LPARAM kVolSetMute = 1;
constexpr LPARAM kVolSetLevel = 0;

LRESULT ShellProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The window keeps its object in its user data.
    auto* shell = reinterpret_cast<DeviceShell*>(  // NOLINT(performance-no-int-to-ptr)
        GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (shell == nullptr) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return shell->Handle(hwnd, message, wParam, lParam);
}

std::u16string ActionName(ShellAction action) {
    for (const PrivateMessage& entry : kShellPrivateMessages) {
        if (entry.action == action) {
            return std::u16string(entry.name);
        }
    }
    return u"?";
}

// Whether the player shows itself as the PIP window now ("PIP" = 1).
bool PlayerInPip() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPlayerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    BYTE data[4] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    const LONG result = RegQueryValueExW(key, kPipValue, nullptr, &type, data, &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_DWORD && data[0] == 1;
}

}  // namespace

DeviceShell::~DeviceShell() {
    if (messageBox_ != nullptr) {
        DestroyWindow(messageBox_);
    }
    if (window_ != nullptr) {
        const HWND window = window_;
        window_ = nullptr;
        DestroyWindow(window);
    }
}

bool DeviceShell::Create() {
    RegisterShellMessages(messages_);
    for (std::size_t i = 0; i < kShellPrivateMessages.size(); ++i) {
        const std::u16string name(kShellPrivateMessages[i].name);
        privateNumbers_[i] = RegisterWindowMessageW(name.c_str());
    }
    state_ = LoadShellState();
    StoreShellVolume(state_.volume);
    StoreShellMute(state_.muted);
    ApplyDeviceVolume(state_);

    for (const char16_t* className : {kShellClass, kMessageBoxClass}) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &ShellProcedure;
        windowClass.lpszClassName = className;
        RegisterClassW(&windowClass);
    }
    window_ = CreateWindowExW(0, kShellClass, kShellTitle, WS_POPUP | WS_VISIBLE, 0, 0,
                              kScreenWidth, kScreenHeight, nullptr, nullptr, nullptr, nullptr);
    if (window_ == nullptr) {
        return false;
    }
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<std::intptr_t>(this));
    // The shell is the desktop: programs started beside it stay in front of
    // it, whichever of them made its window first.
    SetWindowPos(window_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Redraw();
    NKDbgPrintfW(u"shellsim: ready volume %d mute %d fmt %d speaker %d\r\n", state_.volume,
                 state_.muted ? 1 : 0, state_.fmtMode, state_.fmtSpeaker);
    return true;
}

bool DeviceShell::Private(UINT message, ShellAction& action) const {
    for (std::size_t i = 0; i < privateNumbers_.size(); ++i) {
        if (privateNumbers_[i] != 0 && privateNumbers_[i] == message) {
            action = kShellPrivateMessages[i].action;
            return true;
        }
    }
    return false;
}

LRESULT DeviceShell::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_TIMER && outbox_.waiting()) {
        // While messages keep coming the timer waits behind them.
        outbox_.RetryIfDue();
        KeepRetrying();
    }
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            if (BeginPaint(hwnd, &paint) != nullptr) {
                if (hwnd == messageBox_) {
                    DrawMessageBox(paint.hdc);
                } else {
                    DrawHomeScreen(paint.hdc, state_);
                }
            }
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // every paint covers the whole window
        case WM_TIMER:
            if (hwnd == window_ && wParam == kRetryTimer) {
                outbox_.RetryIfDue();
                KeepRetrying();
            }
            return 0;
        case WM_LBUTTONDOWN:
            if (hwnd == messageBox_) {
                Perform(ShellAction::kMessageBox, 0);
            } else if (const HomeButton* button =
                           HomeButtonAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) {
                Perform(button->action, ButtonValue(button->action, state_));
            }
            return 0;
        case WM_DESTROY:
            if (hwnd == messageBox_) {
                messageBox_ = nullptr;
            } else if (quitOnDestroy_) {
                PostQuitMessage(0);
            }
            return 0;
        default:
            break;
    }
    if (hwnd != window_ || message < WM_REGISTERED_FIRST) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    ShellAction action;
    if (Private(message, action)) {
        Perform(action, wParam);
    } else if (message == messages_.appVolSet) {
        // The player's own volume change: show it and keep it for the next start.
        state_.volume = std::clamp(static_cast<int>(static_cast<std::intptr_t>(wParam)),
                                   kShellMinVolume, kShellMaxVolume);
        StoreShellVolume(state_.volume);
        NKDbgPrintfW(u"shellsim: player volume %d\r\n", state_.volume);
        ApplyDeviceVolume(state_);
        Redraw();
    } else if (message == messages_.appMuteSet) {
        state_.muted = wParam != 0;
        StoreShellMute(state_.muted);
        NKDbgPrintfW(u"shellsim: player mute %d\r\n", state_.muted ? 1 : 0);
        ApplyDeviceVolume(state_);
        Redraw();
    } else if (message == messages_.dmbStarted) {
        NKDbgPrintfW(u"shellsim: player started\r\n");
    } else if (message == messages_.dmbClose) {
        NKDbgPrintfW(u"shellsim: player closed\r\n");
    }
    // The shell's own broadcasts come back here too and are passed over.
    return 0;
}

void DeviceShell::Perform(ShellAction action, WPARAM value) {
    NKDbgPrintfW(u"shellsim: action %s %d\r\n", ActionName(action).c_str(),
                 static_cast<int>(static_cast<std::intptr_t>(value)));
    switch (action) {
        case ShellAction::kStartFull:
            StartPlayer(kLaunchFull);
            break;
        case ShellAction::kStartPip:
            StartPlayer(kLaunchPip);
            break;
        case ShellAction::kHide:
            Broadcast(u"WM_SH_MODE", messages_.shMode, 0, 0);
            ShowWindow(window_, SW_SHOW);
            SetForegroundWindow(window_);
            break;
        case ShellAction::kFull:
            Broadcast(u"WM_SH_DMBFULL", messages_.shDmbFull, 0, 0);
            break;
        case ShellAction::kPip:
            Broadcast(u"WM_SH_DMBPIP", messages_.shDmbPip, 0, 0);
            break;
        case ShellAction::kVolumeDown:
            SetVolume(state_.volume - 1);
            break;
        case ShellAction::kVolumeUp:
            SetVolume(state_.volume + 1);
            break;
        case ShellAction::kVolume:
            SetVolume(static_cast<int>(std::clamp<std::intptr_t>(
                static_cast<std::intptr_t>(value), kShellMinVolume, kShellMaxVolume)));
            break;
        case ShellAction::kMute:
            SetMute(value != 0);
            break;
        case ShellAction::kMessageBox:
            if (value != 0) {
                OpenMessageBox();
            } else {
                CloseMessageBox();
            }
            break;
        case ShellAction::kRing:
            state_.ringing = value != 0;
            Broadcast(u"WM_SH_BT_RING", messages_.shBtRing, state_.ringing ? 1 : 0, 0);
            break;
        case ShellAction::kFmtMode:
            state_.fmtMode = value != 0 ? 1 : 0;
            if (!StoreFmtFiles(state_.fmtMode, state_.fmtSpeaker)) {
                NKDbgPrintfW(u"shellsim: cannot write the transmitter files\r\n");
            }
            AnnounceFmt();
            break;
        case ShellAction::kFmtSpeaker:
            state_.fmtSpeaker = value != 0 ? 1 : 0;
            if (!StoreFmtFiles(state_.fmtMode, state_.fmtSpeaker)) {
                NKDbgPrintfW(u"shellsim: cannot write the transmitter files\r\n");
            }
            AnnounceFmt();
            break;
        case ShellAction::kScreenHide:
            Broadcast(u"WM_DMBSCR_HIDE", messages_.dmbScrHide, 0, 0);
            break;
        case ShellAction::kDecoding:
            Broadcast(u"WM_DMB_DECODING", messages_.dmbDecoding, value != 0 ? 1 : 0, 0);
            break;
        case ShellAction::kFmtAnnounce:
            // The transmitter program wrote the mode file: the files are the truth.
            state_.fmtMode = LoadFMTMode();
            state_.fmtSpeaker = LoadFMTSpeaker();
            AnnounceFmt();
            break;
    }
    Redraw();
}

void DeviceShell::StartPlayer(int launchMode) {
    if (FindWindowW(kPlayerWindowClass, nullptr) == nullptr) {
        const bool started = launcher_.Launch(launchMode);
        NKDbgPrintfW(u"shellsim: launch korvelin %d %s\r\n", launchMode,
                     started ? u"started" : u"failed");
        return;
    }
    if (launchMode == kLaunchFull) {
        Broadcast(u"WM_SH_DMBFULL", messages_.shDmbFull, 0, 0);
    } else if (PlayerInPip()) {
        // Asking again would switch it to the other size.
        NKDbgPrintfW(u"shellsim: the player is already the PIP window\r\n");
    } else {
        Broadcast(u"WM_SH_DMBPIP", messages_.shDmbPip, 0, 0);
    }
}

void DeviceShell::SetVolume(int level) {
    state_.volume = std::clamp(level, kShellMinVolume, kShellMaxVolume);
    StoreShellVolume(state_.volume);
    if (state_.muted && state_.volume > 0) {
        // The player leaves muting when it is given a level above 0.
        state_.muted = false;
        StoreShellMute(false);
    }
    ApplyDeviceVolume(state_);
    Broadcast(u"WM_SH_VOLSET", messages_.shVolSet, static_cast<WPARAM>(state_.volume),
              kVolSetLevel);
}

void DeviceShell::SetMute(bool muted) {
    state_.muted = muted;
    StoreShellMute(muted);
    ApplyDeviceVolume(state_);
    Broadcast(u"WM_SH_VOLSET", messages_.shVolSet, static_cast<WPARAM>(state_.volume),
              muted ? kVolSetMute : kVolSetLevel);
    if (!muted) {
        // The level alone unmutes the player only above 0 (and redraws its
        // speaker then); the mute announcement, which the player follows,
        // unmutes it at every level, so both sides stay in step. It goes to
        // the player alone: as a broadcast it would come back to the shell
        // as if from the player, maybe after a newer mute of the shell's.
        // It waits behind the broadcasts before it: ahead of a refused mute
        // it would end in a muted player.
        PostToPlayer(u"WM_APP_MUTESET", messages_.appMuteSet, 0, 0);
    }
}

void DeviceShell::PostToPlayer(const char16_t* name, UINT message, WPARAM wParam, LPARAM lParam) {
    if (FindWindowW(kPlayerWindowClass, nullptr) == nullptr) {
        return;
    }
    NKDbgPrintfW(u"shellsim: post %s %d %d to the player\r\n", name,
                 static_cast<int>(static_cast<std::intptr_t>(wParam)), static_cast<int>(lParam));
    outbox_.Send(BroadcastOutbox::Message{name, message, wParam, lParam, true, kPlayerWindowClass});
    KeepRetrying();
}

void DeviceShell::OpenMessageBox() {
    if (messageBox_ != nullptr) {
        return;
    }
    const RECT& r = kMessageBoxRect;
    messageBox_ = CreateWindowExW(WS_EX_TOPMOST, kMessageBoxClass, kMessageBoxTitle,
                                  WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
                                  r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    if (messageBox_ == nullptr) {
        return;
    }
    SetWindowLongPtrW(messageBox_, GWLP_USERDATA, reinterpret_cast<std::intptr_t>(this));
    state_.messageBoxOpen = true;
    InvalidateRect(messageBox_, nullptr, FALSE);
    Broadcast(u"WM_SH_MSGSTART", messages_.shMsgStart, 0, 0);
}

void DeviceShell::CloseMessageBox() {
    if (messageBox_ == nullptr) {
        return;
    }
    DestroyWindow(messageBox_);
    messageBox_ = nullptr;
    state_.messageBoxOpen = false;
    Broadcast(u"WM_SH_MSGCLOSE", messages_.shMsgClose, 0, 0);
}

void DeviceShell::AnnounceFmt() {
    Broadcast(u"WM_FMT_MODE", messages_.fmtMode, static_cast<WPARAM>(state_.fmtMode),
              static_cast<LPARAM>(state_.fmtSpeaker));
}

void DeviceShell::Broadcast(const char16_t* name, UINT message, WPARAM wParam, LPARAM lParam) {
    NKDbgPrintfW(u"shellsim: post %s %d %d\r\n", name,
                 static_cast<int>(static_cast<std::intptr_t>(wParam)), static_cast<int>(lParam));
    // Asking the player for the other PIP size twice would switch it back.
    const bool repeatable = message != messages_.shDmbPip;
    outbox_.Send(BroadcastOutbox::Message{name, message, wParam, lParam, repeatable});
    KeepRetrying();
}

void DeviceShell::KeepRetrying() {
    // Armed once, not again with every broadcast: setting a running timer
    // restarts its period, and a quick run of actions would hold it back.
    const bool wanted = outbox_.waiting() && window_ != nullptr;
    if (wanted == retrying_) {
        return;
    }
    retrying_ = wanted;
    if (wanted) {
        SetTimer(window_, kRetryTimer, BroadcastOutbox::kRetryPeriodMs, nullptr);
    } else if (window_ != nullptr) {
        KillTimer(window_, kRetryTimer);
    }
}

void DeviceShell::Redraw() {
    if (window_ != nullptr) {
        InvalidateRect(window_, nullptr, FALSE);
    }
}
