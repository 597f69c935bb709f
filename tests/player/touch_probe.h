// Pixel probes for the touch tests: whether a surface shows a picture of
// the skin (a bitmap, or one cell of a strip that an image list was cut
// from) at a place, and the touch messages sent without handling what they
// queue, so a test can look at a press's own drawing before later messages
// (a volume broadcast, a repaint) draw over it.
#pragma once

#include <gtest/gtest.h>

#include "app/player_dlg.h"
#include "platform/graphics/gdi.h"
#include "platform/window/winuser.h"
#include "tests/player/harness.h"

namespace playertest {

// A picture of the skin: a part of a bitmap and its transparent colour.
struct SkinPicture {
    HBITMAP bitmap;
    int sourceX;
    int width;
    int height;
    COLORREF transparent;
};

// Cell `cell` of a strip whose cells are `width` x `height`.
inline SkinPicture StripCell(HBITMAP strip, int width, int height, int cell, COLORREF transparent) {
    return SkinPicture{strip, cell * width, width, height, transparent};
}

// Skin bitmaps are held at 16 bits a pixel, so a colour reads back with its
// low bits changed (0xD200FF as 0xD600FF): each channel within 7 is the same.
inline bool SameAfterSkinDepth(COLORREF a, COLORREF b) {
    for (int shift : {0, 8, 16}) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (ca - cb > 7 || cb - ca > 7) {
            return false;
        }
    }
    return true;
}

// True when every opaque pixel of the picture is on `dc` with the picture's
// top-left at x, y (and the picture has opaque pixels at all).
inline bool Shows(CPlayerDlg& dlg, HDC dc, const SkinPicture& picture, int x, int y) {
    int opaque = 0;
    for (int py = 0; py < picture.height; ++py) {
        for (int px = 0; px < picture.width; ++px) {
            SelectObject(dlg.m_dcImage, picture.bitmap);
            const COLORREF source = GetPixel(dlg.m_dcImage, picture.sourceX + px, py);
            if (SameAfterSkinDepth(source, picture.transparent)) {
                continue;
            }
            ++opaque;
            if (GetPixel(dc, x + px, y + py) != source) {
                return false;
            }
        }
    }
    return opaque > 0;
}

inline LPARAM PointParam(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

// The press or release handled, but nothing it queued yet.
inline void RawPress(PlayerHarness& h, int x, int y) {
    SendMessageW(h.playerWindow(), WM_LBUTTONDOWN, 0, PointParam(x, y));
}
inline void RawRelease(PlayerHarness& h, int x, int y) {
    SendMessageW(h.playerWindow(), WM_LBUTTONUP, 0, PointParam(x, y));
}

}  // namespace playertest
