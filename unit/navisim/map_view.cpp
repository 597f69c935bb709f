/*
 * Draws the navigation window's frame with GDI. It shows a street map scrolled so the car stays at
 * a fixed point, a street strip along the bottom, a fixed column of buttons, and a DMB cover over
 * the part another window covers. FreeArea derives the map's width from the covered rectangle, and
 * DrawMap, CarOnScreen and the strip all use that same area, so the car's screen point stays in
 * step with the drawing. Map and screen coordinates differ by one offset. Streets lie on multiples
 * of kBlockSize, and the indices from StreetIndexBelow bound the drawing loops. NaviButtonAt
 * hit-tests the same kButtons that the frame paints.
 */
#include "unit/navisim/map_view.h"

#include <array>
#include <string>

#include "platform/graphics/gdi.h"

namespace {

constexpr int kStripHeight = 40;
constexpr int kRoadHalfWidth = 10;
constexpr int kMainRoadHalfWidth = 14;
constexpr int kArrowLength = 36;
constexpr int kOutline = 3;

// Each button is 140 x 40, and they are stacked 48 pixels apart with no overlap, so NaviButtonAt
// finds at most one match.
constexpr std::array<NaviButton, 4> kButtons{{
    {NaviAction::kAskPip, u"DMB PIP", RECT{10, 8, 150, 48}},
    {NaviAction::kTakeScreen, u"지도 전체", RECT{10, 56, 150, 96}},
    {NaviAction::kNaviEx, u"길 안내", RECT{10, 104, 150, 144}},
    {NaviAction::kClose, u"종료", RECT{10, 152, 150, 192}},
}};

void Fill(HDC dc, RECT rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// A font is made and deleted on every call, with the Hangul character set for the Korean labels.
// The string_view is copied because DrawTextW with -1 needs a null-terminated string.
void Text(HDC dc, std::u16string_view text, RECT rect, int height, COLORREF colour, UINT format) {
    LOGFONTW logFont{};
    logFont.lfHeight = height;
    logFont.lfWeight = FW_BOLD;
    logFont.lfCharSet = HANGEUL_CHARSET;
    HFONT font = CreateFontIndirectW(&logFont);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    const std::u16string copy(text);
    DrawTextW(dc, copy.c_str(), -1, &rect, format | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
}

// The arrow: a triangle of one-pixel lines, its tip towards the heading.
void DrawArrow(HDC dc, POINT centre, Heading heading) {
    // Each step draws one line across the heading: t = 0 gives one pixel at along = 18, the tip,
    // and t = 35 gives a 35-pixel base at along = -17.
    for (int t = 0; t < kArrowLength; ++t) {
        const int half = t / 2;
        const int along = kArrowLength / 2 - t;  // from the tip backwards
        switch (heading) {
            case Heading::kEast:
                Fill(dc,
                     RECT{centre.x + along, centre.y - half, centre.x + along + 1,
                          centre.y + half + 1},
                     kCarColour);
                break;
            case Heading::kWest:
                Fill(dc,
                     RECT{centre.x - along, centre.y - half, centre.x - along + 1,
                          centre.y + half + 1},
                     kCarColour);
                break;
            case Heading::kSouth:
                Fill(dc,
                     RECT{centre.x - half, centre.y + along, centre.x + half + 1,
                          centre.y + along + 1},
                     kCarColour);
                break;
            case Heading::kNorth:
                Fill(dc,
                     RECT{centre.x - half, centre.y - along, centre.x + half + 1,
                          centre.y - along + 1},
                     kCarColour);
                break;
        }
    }
}

void DrawMap(HDC dc, const StreetMap& map, const RECT& area) {
    // The centre leaves out the strip: an area 800 x 480 puts the car at (400, 220). CarOnScreen
    // must keep the same formula.
    const POINT centre{(area.left + area.right) / 2, (area.top + area.bottom - kStripHeight) / 2};
    const MapPoint car = map.car();
    // Map point shown at screen (x, y): car + (x - centre.x, y - centre.y).
    const int mapLeft = car.x + area.left - centre.x;
    const int mapRight = car.x + area.right - centre.x;
    const int mapTop = car.y + area.top - centre.y;
    const int mapBottom = car.y + area.bottom - centre.y;
    auto toScreenX = [&](int mapX) { return mapX - car.x + centre.x; };
    auto toScreenY = [&](int mapY) { return mapY - car.y + centre.y; };

    Fill(dc, area, kLandColour);
    const int firstColumn = StreetIndexBelow(mapLeft);
    const int lastColumn = StreetIndexBelow(mapRight);
    const int firstRow = StreetIndexBelow(mapTop);
    const int lastRow = StreetIndexBelow(mapBottom);
    // Every third block is a park.
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            // Adding 3 before the second modulo makes negative sums count too: (-1 % 3 + 3) % 3 =
            // 2.
            if (((row + column) % 3 + 3) % 3 != 0) {
                continue;
            }
            // Parks span from one street line to the next; the roads drawn afterwards cover their
            // edges.
            RECT park{toScreenX(column * kBlockSize), toScreenY(row * kBlockSize),
                      toScreenX((column + 1) * kBlockSize), toScreenY((row + 1) * kBlockSize)};
            RECT clipped;
            // Everything is clipped to the area, so nothing spills into the covered part or onto
            // the cover.
            if (IntersectRect(&clipped, &park, &area)) {
                Fill(dc, clipped, kParkColour);
            }
        }
    }
    auto road = [&](RECT rect, bool main) {
        RECT clipped;
        if (IntersectRect(&clipped, &rect, &area)) {
            Fill(dc, clipped, main ? kMainRoadColour : kRoadColour);
        }
    };
    // lastColumn + 1 also draws the street on the far side of the last visible block.
    for (int column = firstColumn; column <= lastColumn + 1; ++column) {
        const int x = toScreenX(column * kBlockSize);
        const int half = StreetMap::IsMainStreet(column) ? kMainRoadHalfWidth : kRoadHalfWidth;
        road(RECT{x - half, area.top, x + half, area.bottom}, StreetMap::IsMainStreet(column));
    }
    for (int row = firstRow; row <= lastRow + 1; ++row) {
        const int y = toScreenY(row * kBlockSize);
        const int half = StreetMap::IsMainStreet(row) ? kMainRoadHalfWidth : kRoadHalfWidth;
        road(RECT{area.left, y - half, area.right, y + half}, StreetMap::IsMainStreet(row));
    }
    // Names at the middle of each block side, so they move with the map.
    constexpr int kNameWidth = 140;
    constexpr int kNameHeight = 24;
    for (int row = firstRow; row <= lastRow + 1; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const int x = toScreenX(column * kBlockSize + kBlockSize / 2);
            const int y = toScreenY(row * kBlockSize);
            // East-west names sit above the street line, centred on the block's middle and clear
            // of even a main road's half width.
            RECT name{x - kNameWidth / 2, y - kNameHeight - kMainRoadHalfWidth, x + kNameWidth / 2,
                      y - kMainRoadHalfWidth};
            RECT clipped;
            if (IntersectRect(&clipped, &name, &area) &&
                clipped.right - clipped.left == kNameWidth) {
                Text(dc, StreetMap::EastWestName(row), name, 18, kStreetNameColour, DT_CENTER);
            }
        }
    }
    for (int column = firstColumn; column <= lastColumn + 1; ++column) {
        for (int row = firstRow; row <= lastRow; ++row) {
            // North-south names start just right of the street, past a main road's half width plus
            // 4 pixels.
            const int x = toScreenX(column * kBlockSize) + kMainRoadHalfWidth + 4;
            const int y = toScreenY(row * kBlockSize + kBlockSize / 2);
            RECT name{x, y - kNameHeight / 2, x + kNameWidth, y + kNameHeight / 2};
            RECT clipped;
            if (IntersectRect(&clipped, &name, &area) &&
                clipped.right - clipped.left == kNameWidth) {
                Text(dc, StreetMap::NorthSouthName(column), name, 18, kStreetNameColour, DT_LEFT);
            }
        }
    }
    DrawArrow(dc, centre, map.heading());
}

}  // namespace

std::span<const NaviButton> NaviButtons() {
    return kButtons;
}

const NaviButton* NaviButtonAt(int x, int y) {
    const POINT point{x, y};
    for (const NaviButton& button : kButtons) {
        if (PtInRect(&button.rect, point)) {
            return &button;
        }
    }
    return nullptr;
}

// An empty covered rectangle leaves the whole width free. Otherwise the free part ends at the
// cover's left edge, always from x = 0 and always at full height.
RECT FreeArea(const RECT& covered) {
    const bool none = covered.right <= covered.left || covered.bottom <= covered.top;
    return RECT{0, 0, none ? kNaviWidth : covered.left, kNaviHeight};
}

POINT CarOnScreen(const RECT& covered) {
    const RECT area = FreeArea(covered);
    return POINT{(area.left + area.right) / 2, (area.top + area.bottom - kStripHeight) / 2};
}

void DrawNaviFrame(HDC dc, const StreetMap& map, const RECT& covered) {
    const RECT free = FreeArea(covered);
    DrawMap(dc, map, free);
    const RECT strip{free.left, free.bottom - kStripHeight, free.right, free.bottom};
    Fill(dc, strip, kNaviStripColour);
    // The strip shows the window's name followed by the street the car is on.
    Text(dc, std::u16string(u"Orlu  ") + std::u16string(map.CurrentStreet()),
         RECT{strip.left + 10, strip.top, strip.right - 10, strip.bottom}, 22, kNaviTextColour,
         DT_LEFT);
    // Buttons are painted after the map, so they stay on top of it.
    for (const NaviButton& button : kButtons) {
        Fill(dc, button.rect, kNaviButtonColour);
        Text(dc, button.label, button.rect, 20, kNaviTextColour, DT_CENTER);
    }
    // The cover is drawn only when something covers the window: it is filled in the outline
    // colour, then refilled inside, leaving a kOutline-wide border.
    if (free.right < kNaviWidth) {
        const RECT cover{free.right, 0, kNaviWidth, kNaviHeight};
        Fill(dc, cover, kCoveredOutline);
        Fill(dc,
             RECT{cover.left + kOutline, kOutline, cover.right - kOutline, cover.bottom - kOutline},
             kCoveredColour);
        Text(dc, u"DMB", cover, 40, kCoveredOutline, DT_CENTER);
    }
}
