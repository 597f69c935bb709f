// Conversions between colours and the display format, RGB565.
#pragma once

#include <cstdint>

#include "platform/graphics/gdi_types.h"

namespace platform {

constexpr std::uint16_t ToRgb565(COLORREF colour) {
    return static_cast<std::uint16_t>(((GetRValue(colour) >> 3) << 11) |
                                      ((GetGValue(colour) >> 2) << 5) | (GetBValue(colour) >> 3));
}

// Widens by repeating the top bits, so that ToRgb565(FromRgb565(p)) == p and
// full white stays full white.
constexpr COLORREF FromRgb565(std::uint16_t pixel) {
    const unsigned r5 = (pixel >> 11) & 0x1F;
    const unsigned g6 = (pixel >> 5) & 0x3F;
    const unsigned b5 = pixel & 0x1F;
    return RGB(static_cast<BYTE>((r5 << 3) | (r5 >> 2)), static_cast<BYTE>((g6 << 2) | (g6 >> 4)),
               static_cast<BYTE>((b5 << 3) | (b5 >> 2)));
}

}  // namespace platform
