// Bringing the middleware up and keeping a service playing: start-up,
// selection of a service, next/previous, band switch, the channel list's
// choice, and the two play-start notifications.
#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "app/player_timers.h"
#include "app/registered_messages.h"
#include "channels/channel_plan.h"
#include "channels/channel_state.h"
#include "device/settings.h"
#include "middleware/tdmb_commands.h"
#include "middleware/tdmb_link.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/white_space.h"
#include "platform/kernel/wide_format.h"
#include "video/video_area.h"

namespace {

// The folder handed to the middleware as its data path; the channel state files live in the same
// folder.
constexpr char16_t kDataPath[] = u"\\NAND FLASH";
constexpr DWORD kInitParam = 100;
constexpr DWORD kChannelInfoSettleMs = 10;
// SendAudioLevel chooses between these two by m_bRingStatus. They match the levels OnRing sets, so
// a play start or a recovery during a call keeps the lowered level.
constexpr int kAudioLevelNormal = 65535;
constexpr int kAudioLevelRinging = 3277;
// At start, any other speaker setting disables the player's volume while the transmitter is on.
constexpr int kSpeakerOn = 1;

// TDMB_CheckService answers: 0 and 1 select at once, 2 needs the service
// prepared first; anything else refuses.
constexpr int kCheckDirect0 = 0;
constexpr int kCheckDirect1 = 1;
constexpr int kCheckPrepare = 2;

// A table never read (CHInfo null) counts as an empty band, so callers need no separate null
// check.
int Count(int band) {
    return CHInfo != nullptr ? ServiceCount(*CHInfo, band) : 0;
}

void StoreFullMode(bool full) {
    WriteRegDWORD(HKEY_CURRENT_USER, kTeluvarKey, kFullValue, full ? 1 : 0);
}

}  // namespace

// Called after each play start and signal recovery; it also undoes the lowered level the scan
// sets.
void CPlayerDlg::SendAudioLevel() {
    iAudioLevel = m_bRingStatus ? kAudioLevelRinging : kAudioLevelNormal;
    TDMB_SetAudioLevel(iAudioLevel);
}

// Runs once. bDMBInit is set on success and also when TDMB_Init fails, so neither init timer tries
// again. A failed init goes to CloseDMB, which outside a scan exits the player.
void CPlayerDlg::InitDMB() {
    if (bDMBInit) {
        return;
    }
    if (TDMB_Init(m_hWnd) != 0) {
        bDMBInit = true;
        NKDbgPrintfW(u"+++++ Failed TDMB_Init +++++ \r\n");
        CloseDMB();
        return;
    }
    WatchMiddleware();

    m_iFMTMode = LoadFMTMode();
    // With the transmitter on, volume stays enabled only when the speaker setting is on; with the
    // transmitter off, volume is always enabled.
    if (m_iFMTMode == kFmtOn) {
        m_bFMTOn = true;
        const int speaker = LoadFMTSpeaker();
        iVolumeDisable = speaker != kSpeakerOn;
        NKDbgPrintfW(u"SpeakerONOFF %d iVolumeDisable %d \r\n", speaker, iVolumeDisable ? 1 : 0);
    } else {
        m_bFMTOn = false;
        iVolumeDisable = false;
    }

    ConfigureMiddleware(u"+++++ InitDMB CHInfo = %d +++++ \r\n");

    // A non-zero launch mode starts in the half PIP window, and the video window, the screen, the
    // navigation notice and the stored "PIP" value all follow it.
    if (iLaunchMode != 0) {
        bPIPMode = true;
        iPIPKind = 1;
        const video_area::VideoRect& pip = video_area::kPipHalfVideo;
        TDMB_SetVideoWindow(pip.x, pip.y, pip.width, pip.height);
        SetScreen(ScreenMode);
        video_area::NotifyNavigation(video_area::kNaviPipHalf);
        WriteRegDWORD(HKEY_CURRENT_USER, kPlayerKey, kPipValue, 1);
    }

    // The stored level is announced once at start, so the shell applies it.
    if (!bMuteStat) {
        SetVolume(currentVolume, true);
    }

    // The stored service starts first, then the audio level is set for the current ringing state.
    // bDMBInit is set last, so code that checks it sees a fully started player.
    StartStoredService();
    SendAudioLevel();
    StoreFullMode(DM_FULL);
    // 0 is the value shell_messages.cpp names kVideoHidden.
    TDMB_ShowVideo(0);
    PostMessageW(HWND_BROADCAST, WM_DMB_STARTED, 0, 0);
    bDMBInit = true;
}

// Sets up the middleware in this order and then reads its stored channel table. tableLine is a log
// format whose one %d receives the number of DMB services.
void CPlayerDlg::ConfigureMiddleware(const char16_t* tableLine) {
    TDMB_SetDataPath(kDataPath);
    TDMB_SetFrequencyTable(ChannelPlan.data(), kChannelPlanRows);
    TDMB_ScreenColorKey();
    const video_area::VideoRect& normal = video_area::kNormalVideo;
    TDMB_SetVideoWindow(normal.x, normal.y, normal.width, normal.height);
    TDMB_SetInitParam(kInitParam);

    CHInfo = TDMB_GetChannelInfo();
    Sleep(kChannelInfoSettleMs);
    NKDbgPrintfW(tableLine, Count(BAND_DMB));
}

// An index past its band's last service restarts at 0: with 5 DMB services a stored 7 becomes 0,
// and an empty band resets any index. If the stored band is empty, the other band is used and
// becomes the current band. A stored band other than DMB or DAB starts nothing and, when any
// service exists, ends on the no-signal screen.
void CPlayerDlg::StartStoredService() {
    const int dmbCount = Count(BAND_DMB);
    const int dabCount = Count(BAND_DAB);
    if (m_iCurDMB > dmbCount - 1) {
        m_iCurDMB = 0;
    }
    if (m_iCurDAB > dabCount - 1) {
        m_iCurDAB = 0;
    }

    // Each start is tried a second time when the middleware refuses it.
    bool started = false;
    // The second attempt runs only when the first one returned 0.
    auto start = [this, &started](int index, int band) {
        started = SetChannelInfo(index, band) != 0 || SetChannelInfo(index, band) != 0;
    };
    if (dmbCount <= 0 && dabCount <= 0) {
        m_iCurMode = BAND_DMB;
        m_iCurDMB = 0;
        m_iCurDAB = 0;
        SetScreen(SCR_NOCHANNEL);
        NKDbgPrintfW(u"!!!!!!!!! No Channel Data!! \r\n");
    } else if (m_iCurMode == BAND_DMB) {
        if (dmbCount > 0) {
            start(m_iCurDMB, BAND_DMB);
        } else {
            m_iCurMode = BAND_DAB;
            start(m_iCurDAB, BAND_DAB);
        }
    } else if (m_iCurMode == BAND_DAB) {
        if (dabCount > 0) {
            start(m_iCurDAB, BAND_DAB);
        } else {
            m_iCurMode = BAND_DMB;
            start(m_iCurDMB, BAND_DMB);
        }
    }
    if (!started && (dmbCount > 0 || dabCount > 0)) {
        // The stored service was refused twice. The start-up warning has no
        // control bar and ignores touches from now on: the user gets the
        // no-signal screen instead, as after a selection that never started,
        // and can take another service, band, the list or a scan from there.
        ShowRefusedStart();
    }
}

// Used after a start is refused twice. Clearing m_bPlayStarted keeps OnSignalNotify from restoring
// the television or radio screen, and zeroing iSignalLock restarts its count of good reports.
void CPlayerDlg::ShowRefusedStart() {
    // What played before is over: a good signal must not bring back a
    // screen with nothing selected.
    KillTimer(m_hWnd, TIMER_CHTUNINGFAIL);
    m_bTuning = false;
    m_bPlayStarted = false;
    iSignalLock = 0;
    m_iSignalLossCount = 0;
    m_bNoSignal = true;
    SetScreen(SCR_NOSIGNAL);
}

// Returns 1 when the middleware accepts the service (check answer 0, 1 or 2), otherwise 0 with
// nothing changed or saved. Callers must set m_iCurMode and the band's index first, because the
// state file is written from them before any play-start notice confirms the service.
int CPlayerDlg::SetChannelInfo(int index, int band) {
    const int answer = TDMB_CheckService(index, band);
    if (answer != kCheckDirect0 && answer != kCheckDirect1 && answer != kCheckPrepare) {
        return 0;
    }
    const bool prepared = answer == kCheckPrepare;
    if (prepared) {
        TDMB_PrepareService();
    }
    std::u16string name;
    if (CHInfo != nullptr) {
        if (const ServiceEntry* entry = ServiceEntryFor(*CHInfo, band, index)) {
            name = ServiceName(*entry);
        }
    }
    // An empty name leaves a trailing space that the trim removes: "[CH:label] " becomes
    // "[CH:label]".
    m_strChannelInfo = platform::TrimWhiteSpace(
        platform::FormatW(u"[CH:%s] %s", ChannelLabelFor(band, index), name));
    SaveChannelState(m_iCurMode, m_iCurDAB, m_iCurDMB);
    SetScreen(SCR_TUNING);
    if (prepared) {
        NKDbgPrintfW(u"PlayService\r\n");
    } else {
        NKDbgPrintfW(u"SetChannelInfo @@@@@ PlayService %d \r\n", m_iCurMode);
    }
    // A new radio service starts without the previous one's slide image and text.
    if (band == BAND_DAB) {
        ClearSlideBuffer();
        bSlideImage = false;
        m_strDLS.clear();
    }
    TDMB_PlayService(index, band);
    // Radio counts as started at once; television counts only when OnPlayStartVideo arrives. This
    // flag gates the signal recovery in OnSignalNotify.
    m_bPlayStarted = band == BAND_DAB;
    // If no play start stops this timer within kTuningFailMs, OnTimer shows the no-signal screen.
    // The tick lets OnPlayStartRadio ignore notices that arrive too early.
    KillTimer(m_hWnd, TIMER_CHTUNINGFAIL);
    SetTimer(m_hWnd, TIMER_CHTUNINGFAIL, kTuningFailMs, nullptr);
    dwPlayStartTick = GetTickCount();
    if (prepared) {
        NKDbgPrintfW(u"@@@@@@@@@@@@@@@@ %s \r\n", m_strChannelInfo);
    }
    return 1;
}

// direction is +1 or -1. Nothing happens during a scan, on a band other than DMB or DAB, or on an
// empty band.
void CPlayerDlg::StepService(int direction) {
    MiddlewareWanted();
    if (m_bScanning) {
        return;
    }
    int* index = nullptr;
    if (m_iCurMode == BAND_DMB) {
        index = &m_iCurDMB;
    } else if (m_iCurMode == BAND_DAB) {
        index = &m_iCurDAB;
    } else {
        return;
    }
    const int count = Count(m_iCurMode);
    if (count == 0) {
        return;
    }
    // Wraps by one step: with 5 services, 4 + 1 gives 0 and 0 - 1 gives 4.
    auto wrap = [count](int value) {
        if (value > count - 1) {
            return 0;
        }
        return value < 0 ? count - 1 : value;
    };
    *index = wrap(*index + direction);
    // A refused service moves the index back, so 0 stepped to 4 and refused returns to 0; nothing
    // was saved.
    if (SetChannelInfo(*index, m_iCurMode) == 0) {
        *index = wrap(*index - direction);
    }
}

void CPlayerDlg::SelectNextService() {
    StepService(+1);
}

void CPlayerDlg::SelectPrevService() {
    StepService(-1);
}

// Returns 1 only when the new band's stored service is accepted. The same band, a running scan, an
// unknown band or a refusal return 0 with the band restored. An accepted radio band also turns
// full-screen mode off and stores that.
int CPlayerDlg::SwitchBand(int band) {
    MiddlewareWanted();
    if (band == m_iCurMode || m_bScanning) {
        return 0;
    }
    const int previous = m_iCurMode;
    m_iCurMode = band;
    int accepted = 0;
    if (band == BAND_DMB) {
        accepted = SetChannelInfo(m_iCurDMB, BAND_DMB);
    } else if (band == BAND_DAB) {
        accepted = SetChannelInfo(m_iCurDAB, BAND_DAB);
        if (accepted != 0) {
            DM_FULL = false;
            StoreFullMode(DM_FULL);
        }
    }
    if (accepted == 0) {
        m_iCurMode = previous;
        return 0;
    }
    return 1;
}

void CPlayerDlg::SelectFromList(int band, int index) {
    MiddlewareWanted();
    m_iCurMode = band;
    // A negative index picks the band's last service: with 6 services it becomes 5.
    if (index < 0) {
        index = Count(band) - 1;
    }
    if (band == BAND_DMB) {
        m_iCurDMB = index;
    } else if (band == BAND_DAB) {
        m_iCurDAB = index;
    }
    // One retry; a second refusal is not reported.
    if (SetChannelInfo(index, band) == 0) {
        SetChannelInfo(index, band);
    }
}

// The common end of both play-start notices: tuning is over and the loss count restarts.
void CPlayerDlg::EndTuning() {
    m_bTuning = false;
    m_bNoSignal = false;
    m_iSignalLossCount = 0;
}

// A radio play start counts only on the DAB band, and only once more than kPlayStartSettleMs have
// passed since SetChannelInfo started play. The list screen stays in front; any other unexpected
// screen is only logged.
void CPlayerDlg::OnPlayStartRadio() {
    NKDbgPrintfW(u"@@@@@@@@@@@@@@@@@ WM_MID_TDMB_PLAYSTART \r\n");
    if (m_iCurMode != BAND_DAB || GetTickCount() - dwPlayStartTick <= kPlayStartSettleMs) {
        return;
    }
    KillTimer(m_hWnd, TIMER_CHTUNINGFAIL);
    m_strDLS.clear();
    if (ScreenMode != SCR_LIST) {
        if (ScreenMode == SCR_TUNING) {
            SetScreen(SCR_RADIO);
        } else if (m_bNoSignal) {
            m_bNoSignal = false;
            SetScreen(SCR_RADIO);
        } else if (ScreenMode == SCR_RADIO) {
            SetScreen(SCR_RADIO);
        } else {
            NKDbgPrintfW(u"###################### \r\n");
        }
    }
    EndTuning();
    SendAudioLevel();
}

// DMB shows the television screen and arms the one-shot timer that later switches to full screen;
// DAB shows the radio screen. logLine is logged as a format without arguments.
void CPlayerDlg::ShowTelevision(const char16_t* logLine) {
    if (m_iCurMode == BAND_DMB) {
        NKDbgPrintfW(logLine);
        SetTimer(m_hWnd, TIMER_AUTOFULL, kAutoFullMs, nullptr);
        SetScreen(SCR_NORMAL);
    } else if (m_iCurMode == BAND_DAB) {
        SetScreen(SCR_RADIO);
    }
}

// The only place here where a television start sets m_bPlayStarted.
void CPlayerDlg::OnPlayStartVideo() {
    // The window procedure has already dropped starts within the quiet time.
    KillTimer(m_hWnd, TIMER_CHTUNINGFAIL);
    m_strDLS.clear();
    NKDbgPrintfW(u"@@@@@@@@@@@@@@@@@ WM_MID_TDMB_PLAYSTART_VIDEO m_bRingStatus=%d\r\n",
                 m_bRingStatus ? 1 : 0);
    if (ScreenMode != SCR_LIST) {
        if (ScreenMode == SCR_TUNING) {
            ShowTelevision(u"9.SetScreen()\r\n");
        } else if (m_bNoSignal) {
            m_bNoSignal = false;
            ShowTelevision(u"7.SetScreen()\r\n");
        } else if (ScreenMode == SCR_NORMAL) {
            NKDbgPrintfW(u"10.SetScreen()\r\n");
            SetTimer(m_hWnd, TIMER_AUTOFULL, kAutoFullMs, nullptr);
            SetScreen(SCR_NORMAL);
        } else if (ScreenMode == SCR_RADIO) {
            SetScreen(SCR_RADIO);
        }
    }
    EndTuning();
    m_bPlayStarted = true;
    SendAudioLevel();
    // The color key is sent again on the first television start while the window is active;
    // m_bColorKeySet keeps later starts from repeating it.
    if (m_iCurMode == BAND_DMB && !m_bColorKeySet && m_bActive) {
        NKDbgPrintfW(u"+++++ TDMB_ScreenColorKey +++++ \r\n");
        m_bColorKeySet = true;
        TDMB_ScreenColorKey();
    }
}
