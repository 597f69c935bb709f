// Pixel probes for the volume and list tests: whole bitmaps and image-list
// cells compared with what reached a surface, pixel by pixel.
#pragma once

#include <string>
#include <vector>

#include "app/player_dlg.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/pixel565.h"

namespace playertest {

// A colour as it comes back from a surface of the display format.
inline COLORREF OnSurface(COLORREF colour) {
    return platform::FromRgb565(platform::ToRgb565(colour));
}

// Where `dc` differs from `bitmap` drawn whole and opaque at x, y; empty
// when they agree everywhere.
inline std::string BitmapMismatch(CPlayerDlg& dlg, HDC dc, HBITMAP bitmap, int x, int y) {
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    if (info.bmWidth <= 0 || info.bmHeight <= 0) {
        return "no bitmap";
    }
    SelectObject(dlg.m_dcImage, bitmap);
    for (int row = 0; row < info.bmHeight; ++row) {
        for (int column = 0; column < info.bmWidth; ++column) {
            if (GetPixel(dc, x + column, y + row) != GetPixel(dlg.m_dcImage, column, row)) {
                return "first difference at " + std::to_string(x + column) + "," +
                       std::to_string(y + row);
            }
        }
    }
    return {};
}

// Pixels of `colour` (in the display format) inside `area` of `dc`.
inline int CountColour(HDC dc, const RECT& area, COLORREF colour) {
    const COLORREF wanted = OnSurface(colour);
    int count = 0;
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x) {
            count += GetPixel(dc, x, y) == wanted ? 1 : 0;
        }
    }
    return count;
}

// Every pixel of `area`, row by row, to compare a surface before and after.
inline std::vector<COLORREF> Pixels(HDC dc, const RECT& area) {
    std::vector<COLORREF> pixels;
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x) {
            pixels.push_back(GetPixel(dc, x, y));
        }
    }
    return pixels;
}

// What `area` of `dc` should become when image-list cell `cell` is drawn
// transparently over what it shows now: taken before the action, compared
// after it with MatchesExpectedCell.
class ExpectedCell {
public:
    ExpectedCell(CPlayerDlg& dlg, HDC dc, HIMAGELIST list, int cell, const RECT& area)
        : area_(area) {
        const int w = area.right - area.left;
        const int h = area.bottom - area.top;
        scratch_ = CreateCompatibleDC(dlg.m_dcCompose);
        bitmap_ = CreateCompatibleBitmap(dlg.m_dcCompose, w, h);
        previous_ = SelectObject(scratch_, bitmap_);
        BitBlt(scratch_, 0, 0, w, h, dc, area.left, area.top, SRCCOPY);
        ImageList_Draw(list, cell, scratch_, 0, 0, ILD_TRANSPARENT);
    }
    ~ExpectedCell() {
        SelectObject(scratch_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(scratch_);
    }
    ExpectedCell(const ExpectedCell&) = delete;
    ExpectedCell& operator=(const ExpectedCell&) = delete;

    bool Matches(HDC dc) const {
        for (LONG y = area_.top; y < area_.bottom; ++y) {
            for (LONG x = area_.left; x < area_.right; ++x) {
                if (GetPixel(dc, x, y) != GetPixel(scratch_, x - area_.left, y - area_.top)) {
                    return false;
                }
            }
        }
        return true;
    }

private:
    RECT area_;
    HDC scratch_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

}  // namespace playertest
