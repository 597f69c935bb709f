/*
 * Paints the two full-screen backgrounds, main and list, in two passes each. A base holds the
 * backdrop, bars, frames and empty button plates, and a screen starts from a copy of the base with
 * each button's resting face painted on top. The bases are kept apart because they are what the
 * button cells are laid over, so a cell matches the pixels beneath it. Shared helpers lay the
 * gradient and dot texture, the top bar with its volume track, and the opaque black video window,
 * which goes on last so nothing drawn before it shows through.
 */
#include "screens.h"

#include <cmath>

#include "screens/layout_rects.h"

namespace skingen {

using namespace layout;

namespace {

// Y of the top bar's lower edge: the bar gradient ends here and the hairline sits on this row.
constexpr int kTopBarBottom = 48;
// Y where the control bar starts: the dot texture stops above it, and the bar gradient and
// hairline begin here.
constexpr int kControlBarTop = 394;

// Draws a one-pixel line on row y at full strength, then a five-row band from y-2 to y+2 at 0.12,
// which gives the line a soft glow. The always-true shape covers every pixel of the box.
void Hairline(Layer& layer, int y, int left, int right, Colour colour) {
    layer.Fill([](float, float) { return true; }, {left, y, right, y + 1}, colour);
    layer.Fill([](float, float) { return true; }, {left, y - 2, right, y + 3}, colour, 0.12f);
}

// A faint grid of dots over the background: the lamp panel the icons sit on.
void Texture(Layer& layer, RECT box) {
    // Dots fall every 6 pixels, starting 3 in from the box corner. For the background's box, which
    // starts at y 49, the rows are at 52, 58, 64 and so on. Each dot is clipped to a 5-by-5 box
    // around its centre.
    for (int y = box.top + 3; y < box.bottom; y += 6) {
        for (int x = box.left + 3; x < box.right; x += 6) {
            layer.Fill(Circle(x + 0.5f, y + 0.5f, 0.9f), {x - 2, y - 2, x + 3, y + 3},
                       palette::kUnlitDot, 0.6f);
        }
    }
}

void Background(Layer& layer) {
    // The top-bar gradient is laid over this full-screen one afterwards. The texture covers only
    // the band between the bars, from one row below the top bar's edge down to the control bar.
    layer.Gradient({0, 0, kScreenWidth, kScreenHeight}, palette::kBackTop, palette::kBackBottom);
    Texture(layer, {0, kTopBarBottom + 1, kScreenWidth, kControlBarTop});
    layer.Gradient({0, 0, kScreenWidth, kTopBarBottom}, palette::kBarTop, palette::kBarBottom);
    Hairline(layer, kTopBarBottom, 0, kScreenWidth, palette::kDarkOrange);
}

// When muteSlot is false, the plate at rcTop1 is left out; the list screen has no button there and
// moves its top buttons to rcTop2 and rcTop3.
void TopBar(Layer& layer, bool muteSlot) {
    // Logo.
    DrawDotText(layer, u"T-DMB", {128, 6, 336, 44}, 3.0f, 1.1f, 11, palette::kOrange, 0.8f,
                palette::kUnlitDot, true);
    // Volume slider: a dark track the bar and knob ride on, in a frame.
    const RECT track{399, 13, 553, 35};
    // The frame is two stacked rounded fills, dark orange 4 pixels out and the panel colour 3
    // pixels out. This leaves a thin orange rim around the square-cornered track.
    layer.Fill(RoundRect(Inflate(track, 3), 6), Inflate(track, 4), palette::kDarkOrange);
    layer.Fill(RoundRect(Inflate(track, 2), 5), Inflate(track, 3), palette::kPanel);
    layer.Fill([](float, float) { return true; }, track, palette::kTrack);
    // 17.5 is half of a 35-pixel volume button, so the 16.5 plate is centred with a pixel to
    // spare.
    DrawRoundPlate(layer, rcVolumeDown.left + 17.5f, rcVolumeDown.top + 17.5f, 16.5f, Look::Normal);
    DrawRoundPlate(layer, rcVolumeUp.left + 17.5f, rcVolumeUp.top + 17.5f, 16.5f, Look::Normal);
    if (muteSlot) {
        DrawPlate(layer, Inflate(rcTop1, -1), 7, Look::Normal);
    }
    DrawPlate(layer, Inflate(rcTop2, -1), 7, Look::Normal);
    DrawPlate(layer, Inflate(rcTop3, -1), 7, Look::Normal);
}

// Writes opaque black straight into every pixel of kVideoWindow and replaces whatever lay there,
// so callers run it after all other painting.
void BlackVideoWindow(Layer& layer) {
    for (int y = kVideoWindow.top; y < kVideoWindow.bottom; ++y) {
        for (int x = kVideoWindow.left; x < kVideoWindow.right; ++x) {
            layer.At(x, y) = {Hex(0x000000), 1.0f};
        }
    }
}

}  // namespace

Layer MainBase() {
    Layer layer = Layer::Filled(kScreenWidth, kScreenHeight, palette::kBackTop);
    Background(layer);
    TopBar(layer, true);
    // Side arrows: a touch plate each, the arrow's own plate inside.
    for (const RECT& r : {rcPrevTouch, rcNextTouch}) {
        // The touch area gets only a rim at 0.7, while the icon inside it gets a full plate.
        layer.Fill(RoundFrame(r, 12, 1.5f), r, palette::kPlateEdge, 0.7f);
    }
    for (const RECT& r : {rcPrevIcon, rcNextIcon}) {
        // Inset by one pixel with radius 8, the same radius the arrow cells are rounded to when
        // they are cut.
        DrawPlate(layer, Inflate(r, -1), 8, Look::Normal);
    }
    // Video window in its frame.
    const RECT frame = Inflate(kVideoWindow, 6);
    // A dark orange rounded rect, then the panel colour two pixels in. The result is a 2-pixel rim
    // around a 6-pixel margin, which the black window fill leaves untouched.
    layer.Fill(RoundRect(frame, 10), Inflate(frame, 1), palette::kDarkOrange);
    layer.Fill(RoundRect(Inflate(frame, -2), 8), frame, palette::kPanel);
    // FMT button and the control bar.
    DrawRoundPlate(layer, rcFMT.left + 41.0f, rcFMT.top + 41.0f, 39.5f, Look::Normal);
    // The control bar runs from the top bar's lower colour down to the background's bottom colour.
    layer.Gradient({0, kControlBarTop, kScreenWidth, kScreenHeight}, palette::kBarBottom,
                   palette::kBackBottom);
    Hairline(layer, kControlBarTop, 0, kScreenWidth, palette::kDarkOrange);
    // Plates use radius 9, the same radius the control-bar cells are cut to.
    for (const RECT& r : {rcDmbButton, rcDabButton, rcScanButton, rcListButton, rcPipButton}) {
        DrawPlate(layer, Inflate(r, -1), 9, Look::Normal);
    }
    BlackVideoWindow(layer);
    return layer;
}

// Works on a copy of the base and paints every button in its resting look; the control bar uses
// White rather than Normal. The video window is blacked again at the end so it stays pure black
// whatever the buttons painted.
Layer MainScreen(const Layer& base) {
    Layer layer = base;
    TopButton(icons::kSpeaker, Look::Normal)(layer, rcTop1);
    TopButton(icons::kBack, Look::Normal)(layer, rcTop2);
    TopButton(icons::kExit, Look::Normal)(layer, rcTop3);
    VolumeButton(icons::kMinus, Look::Normal)(layer, rcVolumeDown);
    VolumeButton(icons::kPlus, Look::Normal)(layer, rcVolumeUp);
    ArrowButton(icons::kArrowUp, Look::Normal, 4)(layer, rcPrevIcon);
    ArrowButton(icons::kArrowDown, Look::Normal, 4)(layer, rcNextIcon);
    RoundTextButton(u"FMT", u"OFF", Look::Normal, palette::kGrey)(layer, rcFMT);
    const DotPattern* bar[] = {&icons::kTelevision, &icons::kRadio, &icons::kScan, &icons::kList,
                               &icons::kPip};
    const RECT rects[] = {rcDmbButton, rcDabButton, rcScanButton, rcListButton, rcPipButton};
    // bar and rects pair up by index, so both arrays must keep the same order and length.
    for (int i = 0; i < 5; ++i) {
        ControlButton(*bar[i], Look::White)(layer, rects[i]);
    }
    BlackVideoWindow(layer);
    return layer;
}

// Same backdrop as MainBase, but with no mute slot and no video window, and with the channel list
// pane in the middle.
Layer ListBase() {
    Layer layer = Layer::Filled(kScreenWidth, kScreenHeight, palette::kBackTop);
    Background(layer);
    TopBar(layer, false);
    // The list in a framed pane, with its rows.
    const RECT pane{256, 56, 666, 374};
    layer.Fill(RoundRect(pane, 12), Inflate(pane, 1), palette::kDarkOrange);
    layer.Fill(RoundRect(Inflate(pane, -2), 10), pane, palette::kPanel);
    // Each row gets a dark rounded plate one pixel beyond the row and a half-strength separator
    // two pixels below it, inset 6 on each side. It also gets a lamp 12.5 pixels in from its left
    // edge.
    for (int i = 0; i < kListRows; ++i) {
        const RECT row = ListRowRect(i);
        layer.Fill(RoundRect(Inflate(row, 1), 5), Inflate(row, 2), Hex(0x2C0B08));
        layer.Fill([](float, float) { return true; },
                   {row.left + 6, row.bottom + 2, row.right - 6, row.bottom + 3},
                   palette::kPlateEdge, 0.5f);
        // A lamp at the start of each row.
        layer.Fill(Circle(row.left + 12.5f, (row.top + row.bottom) / 2.0f, 2.2f), Inflate(row, 0),
                   palette::kDarkOrange);
    }
    // Band switch, page arrows and the scroll track between them.
    layer.Fill(RoundFrame(Inflate(rcListBand, 3), 10, 1.5f), Inflate(rcListBand, 4),
               palette::kPlateEdge);
    for (const RECT& r : {rcListPageUp, rcListPageDown}) {
        DrawPlate(layer, Inflate(r, -1), 8, Look::Normal);
    }
    // The track is 16 pixels wide to match the thumb bitmap, and it ends one pixel above the
    // page-down button.
    const RECT track{kListThumbX, kListThumbTop, kListThumbX + 16, rcListPageDown.top - 1};
    layer.Fill(RoundRect(Inflate(track, 2), 4), Inflate(track, 3), palette::kPlateEdge);
    layer.Fill([](float, float) { return true; }, track, palette::kTrack);
    DrawRoundPlate(layer, rcListOK.left + 41.0f, rcListOK.top + 41.0f, 39.5f, Look::Normal);
    return layer;
}

// Top buttons move one slot right here: the speaker is at rcTop2, back is at rcTop3, and there is
// no exit.
Layer ListScreen(const Layer& base) {
    Layer layer = base;
    TopButton(icons::kSpeaker, Look::Normal)(layer, rcTop2);
    TopButton(icons::kBack, Look::Normal)(layer, rcTop3);
    VolumeButton(icons::kMinus, Look::Normal)(layer, rcVolumeDown);
    VolumeButton(icons::kPlus, Look::Normal)(layer, rcVolumeUp);
    DrawDotText(layer, u"CHANNEL LIST", {262, 66, 660, 110}, 3.0f, 1.15f, 12, palette::kOrange,
                0.9f, palette::kUnlitDot, true);
    ArrowButton(icons::kSmallArrowUp, Look::Normal, 3)(layer, rcListPageUp);
    ArrowButton(icons::kSmallArrowDown, Look::Normal, 3)(layer, rcListPageDown);
    RoundTextButton(u"OK", u"", Look::Normal, palette::kGrey)(layer, rcListOK);
    // The left column: a large dim list lamp picture.
    DrawDots(layer, icons::kList, 150, 236, 12, 4.2f, Hex(0x4A160D));
    return layer;
}

}  // namespace skingen
