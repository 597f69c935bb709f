// The drawing procedures every screen shares: skin bitmaps through the image
// surface, copies of the composition to the window, outlined text and the
// slide image.
#include <algorithm>
#include <array>
#include <vector>

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/text_passes.h"
#include "screens/layout_rects.h"

namespace {

constexpr COLORREF kOutlineColour = 0x050505;
constexpr COLORREF kBlack = 0x000000;
constexpr int kSlideBitsPerPixel = 24;

// The outline copies; the one shifted right only is left out, so the right
// edge of a glyph is outlined through the diagonals alone. The text itself
// is the last pass.
constexpr std::array<platform::TextPass, 8> OutlinePasses(COLORREF colour) {
    return {{{-1, 0, kOutlineColour},
             {-1, -1, kOutlineColour},
             {0, -1, kOutlineColour},
             {1, -1, kOutlineColour},
             {-1, 1, kOutlineColour},
             {0, 1, kOutlineColour},
             {1, 1, kOutlineColour},
             {0, 0, colour}}};
}

}  // namespace

void CPlayerDlg::DrawSkin(SkinBitmap& bitmap, int x, int y, int w, int h) {
    SelectObject(m_dcImage, bitmap.Get());
    BitBlt(m_dcCompose, x, y, w, h, m_dcImage, 0, 0, SRCCOPY);
}

void CPlayerDlg::DrawSkinStretched(SkinBitmap& bitmap, int x, int y, int w, int h, int sourceW,
                                   int sourceH) {
    SelectObject(m_dcImage, bitmap.Get());
    StretchBlt(m_dcCompose, x, y, w, h, m_dcImage, 0, 0, sourceW, sourceH, SRCCOPY);
}

void CPlayerDlg::DrawSkinTransparent(SkinBitmap& bitmap, int x, int y, int w, int h,
                                     COLORREF transparent) {
    SelectObject(m_dcImage, bitmap.Get());
    TransparentImage(m_dcCompose, x, y, w, h, m_dcImage, 0, 0, w, h, transparent);
}

void CPlayerDlg::DrawSkinAround(SkinBitmap& bitmap, const RECT& at, const RECT& hole) {
    DrawSkinPart(bitmap, at, at, hole);
}

void CPlayerDlg::DrawSkinPart(SkinBitmap& bitmap, const RECT& at, const RECT& part,
                              const RECT& hole) {
    RECT drawn{};
    if (!IntersectRect(&drawn, &at, &part)) {
        return;
    }
    SelectObject(m_dcImage, bitmap.Get());
    RECT inner{};
    if (!IntersectRect(&inner, &drawn, &hole)) {
        inner = RECT{drawn.left, drawn.top, drawn.left, drawn.top};
    }
    // Above and below the hole at full width, then beside it.
    const std::array<RECT, 4> strips{{{drawn.left, drawn.top, drawn.right, inner.top},
                                      {drawn.left, inner.bottom, drawn.right, drawn.bottom},
                                      {drawn.left, inner.top, inner.left, inner.bottom},
                                      {inner.right, inner.top, drawn.right, inner.bottom}}};
    for (const RECT& strip : strips) {
        if (strip.left < strip.right && strip.top < strip.bottom) {
            BitBlt(m_dcCompose, strip.left, strip.top, strip.right - strip.left,
                   strip.bottom - strip.top, m_dcImage, strip.left - at.left, strip.top - at.top,
                   SRCCOPY);
        }
    }
}

void CPlayerDlg::FlushToWindow(const RECT& area) {
    BitBlt(m_pDC, area.left, area.top, area.right - area.left, area.bottom - area.top, m_dcCompose,
           area.left, area.top, SRCCOPY);
}

void CPlayerDlg::FillBlack(HDC dc, const RECT& area) {
    HBRUSH brush = CreateSolidBrush(kBlack);
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

// Eight DrawTextW passes, the text laid out once for all of them; the
// context is left with the text's colour as after the last of them.
void CPlayerDlg::DrawOutlinedText(const std::u16string& text, const RECT& area, UINT flags,
                                  COLORREF colour) {
    const auto passes = OutlinePasses(colour);
    DrawTextPassesW(m_dcCompose, text.c_str(), static_cast<int>(text.size()), area, flags, passes);
    SetTextColor(m_dcCompose, colour);
}

void CPlayerDlg::ForgetScaledSlide() {
    m_bSlideScaled = false;
}

void CPlayerDlg::ClearSlideSurface() {
    // Every screen but the radio screen clears it. A new bitmap is black and
    // takes no memory until drawn on: swapping one in gives back the pages a
    // slide made resident (all 750 KB after a PIP window's) and costs less
    // than blackening them. Without one, the surface is blackened in place.
    if (!m_bSlideBlack) {
        HBITMAP blank = CreateCompatibleBitmap(m_pDC, layout::kScreenWidth, layout::kScreenHeight);
        if (blank != nullptr && SelectObject(m_dcSlide, blank) != nullptr) {
            DeleteObject(m_bmpSlide);
            m_bmpSlide = blank;
        } else {
            if (blank != nullptr) {
                DeleteObject(blank);
            }
            FillBlack(m_dcSlide, RECT{0, 0, layout::kScreenWidth, layout::kScreenHeight});
        }
        m_bSlideBlack = true;
    }
    ForgetScaledSlide();
}

void CPlayerDlg::DrawSlideImage(int w, int h) {
    // Every composition of the radio screen asks for the slide; it changes
    // only when a new one is read.
    if (m_bSlideScaled && w == m_iSlideScaledWidth && h == m_iSlideScaledHeight) {
        return;
    }
    // The slide arrives with packed rows; the platform's 24-bit bitmaps want
    // rows padded to 16 bits, so an odd width is repacked first.
    const int width = iSlideWidth;
    const int height = iSlideHeight;
    if (width <= 0 || height <= 0 ||
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 >
            abSlideBuffer.size()) {
        return;
    }
    const std::size_t packedRow = static_cast<std::size_t>(width) * 3;
    const std::size_t paddedRow = (packedRow + 1) & ~static_cast<std::size_t>(1);
    std::vector<BYTE> rows;
    const void* bits = abSlideBuffer.data();
    if (paddedRow != packedRow) {
        rows.assign(paddedRow * static_cast<std::size_t>(height), 0);
        for (int y = 0; y < height; ++y) {
            std::copy_n(abSlideBuffer.data() + packedRow * static_cast<std::size_t>(y), packedRow,
                        rows.data() + paddedRow * static_cast<std::size_t>(y));
        }
        bits = rows.data();
    }
    HBITMAP bitmap = CreateBitmap(width, height, 1, kSlideBitsPerPixel, bits);
    HDC source = CreateCompatibleDC(m_pDC);
    BITMAP description{};
    GetObjectW(bitmap, sizeof(description), &description);
    HGDIOBJ previous = SelectObject(source, bitmap);
    SetStretchBltMode(m_dcSlide, COLORONCOLOR);
    StretchBlt(m_dcSlide, 0, 0, w, h, source, 0, 0, description.bmWidth, description.bmHeight,
               SRCCOPY);
    SelectObject(source, previous);
    DeleteObject(bitmap);
    DeleteDC(source);
    m_bSlideScaled = true;
    m_bSlideBlack = false;
    m_iSlideScaledWidth = w;
    m_iSlideScaledHeight = h;
}
