// Drawing the navigation screen: the map centred on the car in the part of
// the screen the player's PIP window leaves free, the covered part dark with
// an outline, the touch buttons and the street strip.
#pragma once

#include <span>
#include <string_view>

#include "platform/graphics/gdi_types.h"
#include "unit/navisim/street_map.h"

constexpr int kNaviWidth = 800;
constexpr int kNaviHeight = 480;

constexpr COLORREF kLandColour = RGB(0xEE, 0xE8, 0xD8);
constexpr COLORREF kParkColour = RGB(0xB8, 0xDC, 0xA8);
constexpr COLORREF kRoadColour = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kMainRoadColour = RGB(0xF8, 0xC8, 0x48);
constexpr COLORREF kStreetNameColour = RGB(0x30, 0x30, 0x30);
constexpr COLORREF kCarColour = RGB(0xD0, 0x10, 0x20);
constexpr COLORREF kCoveredColour = RGB(0x20, 0x20, 0x28);
constexpr COLORREF kCoveredOutline = RGB(0xF0, 0x80, 0x10);
constexpr COLORREF kNaviButtonColour = RGB(0x20, 0x40, 0x70);
constexpr COLORREF kNaviStripColour = RGB(0x18, 0x28, 0x48);
constexpr COLORREF kNaviTextColour = RGB(0xFF, 0xFF, 0xFF);

// What the navigation's buttons ask for.
// kNotice broadcasts a code of "MMS_MSG_BROADCAST" given with the action,
// for the codes no button sends (1006 and 1007, which the player passes over).
enum class NaviAction { kAskPip, kTakeScreen, kNaviEx, kClose, kNotice };

struct NaviButton {
    NaviAction action;
    std::u16string_view label;
    RECT rect;
};

// The buttons lie in the left 200 pixels, which no PIP window covers, above
// the car's arrow.
std::span<const NaviButton> NaviButtons();
const NaviButton* NaviButtonAt(int x, int y);

// The free part of the screen: everything left of the covered rectangle.
RECT FreeArea(const RECT& covered);
// Where the car's arrow is drawn: the middle of the free part, above the strip.
POINT CarOnScreen(const RECT& covered);

// One frame into `dc` (800 x 480). `covered` is empty when the player covers
// nothing.
void DrawNaviFrame(HDC dc, const StreetMap& map, const RECT& covered);
