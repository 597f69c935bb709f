// The registered messages of the navigation application: those it shares
// with the player and the shell, and its own private messages, each of which
// makes it do what one of its buttons does.
#pragma once

#include <array>
#include <string_view>

#include "platform/types.h"
#include "unit/navisim/map_view.h"

// Codes of "MMS_MSG_BROADCAST" (wParam).
constexpr WPARAM kNaviUp = 1015;
constexpr WPARAM kNaviClosed = 1005;
constexpr WPARAM kNaviAsksPip = 1008;
constexpr WPARAM kNaviTakesScreen = 1010;
// lParam of code 1010: the whole screen.
constexpr LPARAM kWholeScreen = 2;

// Screen-area codes of the player's WM_COPYDATA (dwData).
constexpr DWORD kPlayerPipHalf = 1036;  // covers x 400, y 0, 400 x 480
constexpr DWORD kPlayerPipWide = 1037;  // covers x 200, y 0, 600 x 480
constexpr DWORD kPlayerNoCover = 1038;  // covers nothing any more

struct NaviPrivateMessage {
    std::u16string_view name;
    NaviAction action;
};

inline constexpr std::array<NaviPrivateMessage, 5> kNaviPrivateMessages{{
    {u"NAVISIM_ASK_PIP", NaviAction::kAskPip},
    {u"NAVISIM_TAKE_SCREEN", NaviAction::kTakeScreen},
    {u"NAVISIM_NAVI_EX", NaviAction::kNaviEx},
    {u"NAVISIM_CLOSE", NaviAction::kClose},
    {u"NAVISIM_NOTICE", NaviAction::kNotice},
}};
