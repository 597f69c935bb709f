// The navigation application of the emulated unit: the full-screen window
// "Orlu" with a moving map, redrawn five times a second from a timer.
//
// It broadcasts "MMS_MSG_BROADCAST" 1015 once its window is up and 1005 when
// it closes; on request (its buttons or its private messages) 1008 (asks for
// the player's PIP window), 1010 with lParam 2 (takes the whole screen) and
// "WM_NAVI_EX". The player's WM_COPYDATA screen-area codes say which part of
// the screen the PIP window covers; the map is then drawn in the free part,
// the covered part dark with an outline.
#pragma once

#include <array>
#include <csignal>

#include "platform/window/winuser.h"
#include "unit/navisim/map_view.h"
#include "unit/navisim/navi_messages.h"
#include "unit/navisim/street_map.h"

constexpr char16_t kNaviTitle[] = u"Orlu";
constexpr char16_t kNaviClass[] = u"OrluMap";
constexpr UINT kFrameTimer = 1;
constexpr UINT kFramePeriodMs = 200;

class NaviApp {
public:
    NaviApp() = default;
    ~NaviApp();
    NaviApp(const NaviApp&) = delete;
    NaviApp& operator=(const NaviApp&) = delete;

    // Creates the window, starts the frame timer and broadcasts 1015.
    bool Create();
    // Broadcasts 1005 and destroys the window.
    void Close();
    // The program ends when the window is destroyed.
    void QuitWhenDestroyed() { quitOnDestroy_ = true; }
    // Checked on every frame: once set (by a signal handler), the
    // application closes as if its close button was touched.
    void SetStopFlag(const volatile std::sig_atomic_t* flag) { stop_ = flag; }

    void Perform(NaviAction action, WPARAM value);

    HWND window() const { return window_; }
    const StreetMap& map() const { return map_; }
    // Empty when the player covers nothing.
    const RECT& covered() const { return covered_; }

    LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void Frame();
    void Present();
    void ScreenArea(const COPYDATASTRUCT* copy);
    void Broadcast(UINT message, WPARAM wParam, LPARAM lParam);

    UINT mmsBroadcast_ = 0;
    UINT naviEx_ = 0;
    std::array<UINT, kNaviPrivateMessages.size()> privateNumbers_{};
    HWND window_ = nullptr;
    HDC frameDc_ = nullptr;
    HBITMAP frameBitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    StreetMap map_;
    RECT covered_{};
    bool quitOnDestroy_ = false;
    bool closed_ = false;
    const volatile std::sig_atomic_t* stop_ = nullptr;
};
