// The skin's colours and the pieces every picture shares.
#pragma once

#include "dots.h"
#include "layer.h"
#include "output.h"

namespace skingen {

namespace palette {
constexpr Colour kBackTop = Hex(0x2A0C09);
constexpr Colour kBackBottom = Hex(0x120403);
constexpr Colour kBarTop = Hex(0x3A120C);
constexpr Colour kBarBottom = Hex(0x1E0806);
constexpr Colour kPlate = Hex(0x3C130D);
constexpr Colour kPlateEdge = Hex(0x7A2614);
constexpr Colour kPlateLit = Hex(0x6A240F);
constexpr Colour kPanel = Hex(0x1E0706);
constexpr Colour kTrack = Hex(0x0E0403);
constexpr Colour kDarkOrange = Hex(0xA8400E);
constexpr Colour kOrange = Hex(0xFF7A1A);
constexpr Colour kBrightOrange = Hex(0xFFB040);
constexpr Colour kYellow = Hex(0xFFE04A);
constexpr Colour kWhite = Hex(0xF6EEE8);
constexpr Colour kGrey = Hex(0xA89C98);
constexpr Colour kDimGrey = Hex(0x6A5E5A);
constexpr Colour kUnlitDot = Hex(0x341009);
constexpr Colour kGreen = Hex(0x62F23A);
constexpr Colour kDimGreen = Hex(0x3C6A30);
}  // namespace palette

// Transparent colours, as the player passes them.
constexpr COLORREF kMagenta = 0xFF00FF;
constexpr COLORREF kBoxMagenta = 0xFF00FE;
constexpr COLORREF kDialOutside = 0xD200FE;
constexpr COLORREF kDialPressed = 0xD200FF;
constexpr COLORREF kControlBarMask = 0xFF0000;
constexpr COLORREF kBlackMask = 0x000000;

// The state of a button picture.
enum class Look { Normal, White, Lit, Pressed, Grey };

Colour DotColour(Look look);

// A button face: rounded plate with a thin rim; pressed and lit faces glow.
void DrawPlate(Layer& layer, RECT box, float radius, Look look);
void DrawRoundPlate(Layer& layer, float cx, float cy, float radius, Look look);

// A strip of cells, each painted by `paint` into a layer that already holds
// the backdrop (the picture beneath the cell where it is shown), then cut to
// the cell's face: pixels outside it get the transparent colour.
struct CellFace {
    Layer picture;
    Layer face;  // coverage of what the cell shows
};
Picture BuildStrip(int cellWidth, int cellHeight, const std::vector<CellFace>& cells,
                   std::optional<COLORREF> transparent);

}  // namespace skingen
