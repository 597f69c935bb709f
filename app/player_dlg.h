// CPlayerDlg: the player's one window and the holder of all player state.
//
// The window is a modal dialog (template 102). Every Part of the player works
// on its public members directly; a change that should show calls the
// screen composer itself. Message routing is in player_dispatch.cpp: the
// message map, PreTranslateMessage and WindowProc. Handlers whose behaviour
// arrives with later work exist already and do nothing yet, so that every
// message is answered as it will be.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "channels/channel_info.h"
#include "device/volume_saver.h"
#include "platform/graphics/gdi_types.h"
#include "platform/window/framework.h"
#include "screens/skin_bitmap.h"

// Screens, the values of ScreenMode. There is no 7.
enum : int {
    SCR_NORMAL = 0,     // television
    SCR_RADIO = 1,      // radio with slide show and label
    SCR_LIST = 2,       // channel list
    SCR_SCAN = 3,       // channel scan
    SCR_TUNING = 4,     // service selection in progress
    SCR_NOSIGNAL = 5,   // no signal or tuning failed
    SCR_NOCHANNEL = 6,  // no stored channels
    SCR_START = 8,      // until the middleware link is up
};

// The dialog template of the main window.
constexpr UINT IDD_PLAYER_DIALOG = 102;
// The application icon (group icon resource).
constexpr UINT IDR_MAINFRAME = 128;
// The scan hot key: F7, acting on its release.
constexpr int ID_HOTKEY_SCAN = 2;
constexpr UINT kScanHotKeyModifiers = MOD_KEYUP;

// Play-start notifications this soon after a selection are the previous
// service's and are ignored.
constexpr DWORD kPlayStartSettleMs = 1000;

class CPlayerDlg : public platform::window::CDialog {
public:
    CPlayerDlg();
    ~CPlayerDlg() override;

    const platform::window::MessageMap* GetMessageMap() const override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    // Stores the launch mode in iLaunchMode and runs the modal loop; returns
    // the loop's result.
    virtual std::intptr_t RunModal(int launchMode);

    // Message map handlers.
    void OnPaint();
    BOOL OnEraseBkgnd(HDC dc);
    void OnLButtonDown(UINT flags, POINT point);
    void OnLButtonUp(UINT flags, POINT point);
    void OnActivate(UINT state, platform::window::CWnd* other, BOOL minimized);
    void OnTimer(std::uintptr_t id);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);

    // WindowProc branches, in the order they are tested.
    void OnShellMode();
    void OnScanHotKey();
    void OnFmtMode(WPARAM mode, LPARAM speaker);
    void OnRing(WPARAM ringing);
    void OnNaviBroadcast(WPARAM code, LPARAM argument);
    void OnScreenHide();
    void OnNaviEx(WPARAM wParam);
    void OnShellPip();
    void OnShellFull();
    void OnWmDestroy();
    void OnShellVolumeSet(WPARAM volume, LPARAM kind);
    void OnServiceFound(WPARAM band);
    void OnFrequencyDone();
    void OnSearchDone();
    void ScanDone();
    void OnPlayStartVideo();
    void OnPlayStartRadio();
    void OnLabelNotify();
    void OnSlideNotify();
    void OnSignalNotify();
    void OnDecoding(WPARAM on);

    // Hooks of the label and slide views: the data has been taken in.
    void ShowLabel();
    void ShowSlide();
    // The exit sequence.
    void ExitFunc();

    // Service selection and playback start (channels/service_selection.cpp).
    void InitDMB();
    // 1 when the middleware accepted the selection, 0 when it refused it.
    int SetChannelInfo(int index, int band);
    void SelectNextService();
    void SelectPrevService();
    // 1 when the band is now current and its service accepted, else 0.
    int SwitchBand(int band);
    // The channel list's choice; an index below 0 is the band's last service.
    void SelectFromList(int band, int index);

    // Timers and signal (channels/status_timers.cpp).
    void ScanProgressStep();

    // A middleware that went, and its return (app/middleware_recovery.cpp).
    void OnShellHook(WPARAM code, LPARAM window);
    void OnMiddlewareGone();
    void OnMiddlewareRecoveryTimer();
    // A person chose something that needs the middleware: after the
    // restarts have stopped, it is started once more.
    void MiddlewareWanted();

    // Channel scan (channels/scan.cpp). CloseDMB is an exit request: during
    // a scan it only cancels the search.
    void ScanStart();
    void CloseDMB();

    // Channel list view (screens/channel_list.cpp). DrawChannelList returns
    // 1 when it drew the list, 0 when it drew nothing.
    int DrawChannelList(int band, int step);
    void ClearListRows();
    void SelectListRow(int row);

    // PIP control dial (input/pip_dial.cpp).
    void OnPIPTouchDown(int x, int y);
    void OnPIPTouchUp(int x, int y);
    void DrawPIPControls();

    // Volume control (input/volume.cpp).
    void SetVolume(int level, bool broadcast);
    void SetMute(bool muted, bool broadcast);
    void VolumeStepUp();
    void VolumeStepDown();
    int VolumeFromX(int x);
    void SetVolumeDisable(bool disable);
    void PlayClick();
    // Writes a volume store that has waited long enough (see
    // device/volume_saver.h); called before every message the loop takes.
    void SaveVolumeIfDue();

    // Video area (video/video_area.cpp): enter (kind 1 or 2) or leave PIP.
    void SetPIPMode(bool enter, int kind);

    // Skin (screens/skin_resources.cpp). The skin bitmaps are read when
    // first drawn; LoadSkinBitmaps reads those of the start-up screen.
    void LoadSkinBitmaps();
    void CreateFonts();
    // Cuts the strips into the image lists, then lets the strips go.
    void CreateImageLists();
    // Lets go of the large skin bitmaps (backgrounds, panels, message
    // boxes, the PIP dial) that `screen` does not draw in the window's
    // present mode, full screen or PIP.
    void KeepSkinsOf(int screen);

    // Drawing procedures (screens/drawing.cpp).
    void DrawSkin(SkinBitmap& bitmap, int x, int y, int w, int h);
    void DrawSkinStretched(SkinBitmap& bitmap, int x, int y, int w, int h, int sourceW,
                           int sourceH);
    void DrawSkinTransparent(SkinBitmap& bitmap, int x, int y, int w, int h, COLORREF transparent);
    // The bitmap drawn over `at` (its own size) except where `hole` lies,
    // for a hole that something opaque covers next.
    void DrawSkinAround(SkinBitmap& bitmap, const RECT& at, const RECT& hole);
    // The same for the bitmap's part inside `part` only.
    void DrawSkinPart(SkinBitmap& bitmap, const RECT& at, const RECT& part, const RECT& hole);
    void FlushToWindow(const RECT& area);
    void FillBlack(HDC dc, const RECT& area);
    void DrawOutlinedText(const std::u16string& text, const RECT& area, UINT flags,
                          COLORREF colour);
    // The slide image scaled to w x h into m_dcSlide at 0, 0. The scaled
    // picture is kept there: it is scaled again only after ForgetScaledSlide
    // (a new slide was read, or m_dcSlide was painted over) or for another
    // size.
    void DrawSlideImage(int w, int h);
    void ForgetScaledSlide();
    // Blackens the whole slide surface and forgets the scaled slide; a
    // surface already black since its last clearing is left as it is.
    void ClearSlideSurface();

    // The screen composer (screens/composer.cpp).
    void SetScreen(int screen);
    // The full-screen radio screen (screens/radio_screen.cpp): its skin,
    // panel and slide laid inside `area` only; its label.
    void DrawRadioBackground(const RECT& area);
    void DrawRadioLabel(const RECT& area);

    // Press feedback and small overlays (screens/overlays.cpp).
    void DrawPressed(int list, const RECT& area, int cell);
    void DrawMuteIcon(const RECT& area);
    void DrawVolume();
    void RefreshVolumeArea();
    void DrawSignal(int level, bool direct);

    // Mode and window.
    int ScreenMode = SCR_START;
    bool DM_FULL = false;
    bool m_bActive = false;
    bool m_bClosing = false;
    bool m_bShellMsg = false;
    int iPIPKind = 1;
    bool m_bPIPControls = false;
    bool m_bWaitNavi = false;
    bool m_bDecodingStatus = true;
    bool m_bColorKeySet = false;

    // Service and tuning.
    int m_iCurMode = BAND_DMB;
    int m_iCurDMB = 0;
    int m_iCurDAB = 0;
    bool m_bTuning = false;
    bool m_bPlayStarted = false;
    bool m_bNoSignal = false;
    int m_iSignalLossCount = 0;
    int iSignalLock = 0;
    bool m_bScanning = false;
    int m_iScanDots = 1;
    std::u16string m_strChannelInfo;
    std::u16string m_strDLS;
    int iCurrentPageDMB = 0;
    int iCurrentPageDAB = 0;

    // Audio and device.
    int currentVolume = 5;
    bool bMuteStat = false;
    bool iVolumeDisable = false;
    bool m_bRingStatus = false;
    int m_iFMTMode = 1;
    bool m_bFMTOn = false;

    // The middleware's recovery: where it stands, and when it went lately.
    enum class MiddlewareRecovery {
        kLinked,          // linked up, or never yet
        kAwaitingReturn,  // gone: its window may come back by itself
        kAwaitingStart,   // started afresh: its window is awaited
        kRetrying,        // a try failed: the next one is awaited
        kGivenUp,         // gone too often: no more tries until a person asks
    };
    MiddlewareRecovery m_midRecovery = MiddlewareRecovery::kLinked;
    // Departures and failed tries of the last minute, and failed tries since
    // the last link (they set the back-off).
    std::deque<DWORD> m_midGoneTicks;
    int m_iMidFailedTries = 0;
    // The registered "SHELLHOOK" message, once the player watches windows.
    UINT m_uShellHook = 0;
    // A scan ended by the middleware's going: its table is fetched once the
    // middleware is back, as a search-done would have.
    bool m_bScanDoneOnRelink = false;

    // Drawing resources, created when the window is initialised and released
    // by the exit sequence (fonts and image lists live to the process end).
    HDC m_pDC = nullptr;
    HDC m_dcCompose = nullptr;
    HDC m_dcImage = nullptr;
    HDC m_dcSlide = nullptr;
    HBITMAP m_bmpCompose = nullptr;
    HBITMAP m_bmpSlide = nullptr;
    bool m_bSlideScaled = false;  // m_dcSlide holds the slide at the size below
    int m_iSlideScaledWidth = 0;
    int m_iSlideScaledHeight = 0;
    bool m_bSlideBlack = false;  // m_dcSlide is all black (cleared, nothing drawn since)
    SkinBitmap m_bmpControlBar{132};
    SkinBitmap m_bmpTopBar{133};
    SkinBitmap m_bmpScanPanel{134};
    SkinBitmap m_bmpNoChannelBox{135};
    SkinBitmap m_bmpTuningPanel{136};
    SkinBitmap m_bmpSideArrows{137};
    SkinBitmap m_bmpRadioPanel{138};
    SkinBitmap m_bmpNoSignalBox{139};
    SkinBitmap m_bmpListSkin{140};
    SkinBitmap m_bmpListArrows{141};
    SkinBitmap m_bmpVolumeButtons{142};
    SkinBitmap m_bmpKnob{143};
    SkinBitmap m_bmpBar{144};
    SkinBitmap m_bmpPipDial{145};
    SkinBitmap m_bmpRoundButtons{146};
    SkinBitmap m_bmpWarningBox{147};
    SkinBitmap m_bmpDialChDown{148};
    SkinBitmap m_bmpDialChUp{149};
    SkinBitmap m_bmpDialDmb{150};
    SkinBitmap m_bmpDialClose{151};
    SkinBitmap m_bmpDialVolDown{153};
    SkinBitmap m_bmpDialVolUp{154};
    SkinBitmap m_bmpDialZoom{155};
    SkinBitmap m_bmpDialDab{156};
    SkinBitmap m_bmpDialDabOn{157};
    SkinBitmap m_bmpDialDmbOn{158};
    SkinBitmap m_bmpSignal{159};
    HBITMAP m_bmpPipRound = nullptr;  // 161, loaded, never drawn nor released
    SkinBitmap m_bmpListThumb{162};
    SkinBitmap m_bmpKnobOff{164};
    SkinBitmap m_bmpBarOff{165};
    SkinBitmap m_bmpSpeakerOff{166};
    SkinBitmap m_bmpVolumeDownOff{167};
    SkinBitmap m_bmpVolumeUpOff{168};
    SkinBitmap m_bmpMuteOff{169};
    LOGFONTW m_logFont{};
    HFONT m_pFont20 = nullptr;
    HFONT m_pFont19 = nullptr;
    HFONT m_pFont23 = nullptr;
    HIMAGELIST imlControlBar = nullptr;
    HIMAGELIST imlTopBar = nullptr;
    HIMAGELIST imlSideArrows = nullptr;
    HIMAGELIST imlListArrows = nullptr;
    HIMAGELIST imlVolumeButtons = nullptr;
    HIMAGELIST imlRoundButtons = nullptr;
    HIMAGELIST imlSignal = nullptr;
    HICON m_hIcon = nullptr;

private:
    void SendAudioLevel();
    // InitDMB's requests, shared with the relink after a middleware went:
    // the configuration and the channel table (logged with `tableLine`,
    // which takes the television count), and the stored service.
    void ConfigureMiddleware(const char16_t* tableLine);
    void StartStoredService();
    // A start that was refused twice: the no-signal screen, with nothing
    // playing that a good signal could bring back.
    void ShowRefusedStart();
    void WatchMiddleware();
    void ShowMiddlewareGone();
    void RelinkMiddleware();
    void TryMiddleware();
    // True when this departure stopped the tries.
    bool CountMiddlewareDeparture();
    void OnMiddlewareTryFailed();
    void StepService(int direction);
    void EndTuning();
    void ShowTelevision(const char16_t* logLine);
    void SetFullScreen(int screen);
    // Composes the full-screen radio screen, again only where it can change
    // when nothing else drew since its last composition.
    void ComposeRadio();
    // What the last composition of the radio screen left behind: the write
    // stamps of the surfaces it drew on and read, and where its changing
    // parts drew, one box per changing area and one for the rest.
    struct RadioStamps {
        bool slide = false;
        std::uint64_t compose = 0;
        std::uint64_t window = 0;
        std::uint64_t slideSurface = 0;
        bool operator==(const RadioStamps&) const = default;
    };
    RadioStamps CurrentRadioStamps() const;
    std::optional<RadioStamps> m_radioStamps;
    std::vector<RECT> m_radioDrawn;
    void SetPipScreen(int screen);
    void DrawText(const std::u16string& text, const RECT& area, UINT flags);
    void HideVideo();
    void DrawBandHighlight();
    void DrawFmtButton();
    void DrawCaption();
    void DrawStatusBlock();
    void DrawScanTexts(const RECT& progress, const RECT& video, const RECT& audio);
    // The exit sequence's release of the window's device contexts and
    // bitmaps; each handle is released once and left null.
    void ReleaseDrawingResources();

    // The exit sequence has shut the link and released its resources; a
    // second pass only ends the modal loop.
    bool m_bExitDone = false;

    // Volume stores for the shell, rationed; a level that waits is written
    // by the timer below, before the next message or at the window's end.
    void StoreVolume(int level);
    void ArmVolumeSave();
    static void OnVolumeSaveTimer(HWND hwnd, UINT message, std::uintptr_t id, DWORD time);
    ShellVolumeSaver m_volumeSaver;
};
