/*
 * Holds the pieces every picture shares: the dot colour for each button look and the square and
 * round button plates. BuildStrip flattens each cell, cuts it to its face when a transparent
 * colour is given, and lays the cells side by side in one picture.
 */
#include "style.h"

namespace skingen {

Colour DotColour(Look look) {
    switch (look) {
        case Look::Normal:
            return palette::kGrey;
        case Look::White:
            return palette::kWhite;
        case Look::Lit:
            return palette::kOrange;
        case Look::Pressed:
            return palette::kBrightOrange;
        case Look::Grey:
            return palette::kDimGrey;
    }
    // Reached only for a value outside the enum, which falls back to white.
    return palette::kWhite;
}

void DrawPlate(Layer& layer, RECT box, float radius, Look look) {
    // Only Pressed changes the plate, to a lit fill and an orange rim; Normal, White, Lit and Grey
    // all draw the same.
    const Colour fill = look == Look::Pressed ? palette::kPlateLit : palette::kPlate;
    const Colour rim = look == Look::Pressed ? palette::kOrange : palette::kPlateEdge;
    layer.Fill(RoundRect(box, radius), box, fill);
    // The highlight covers the upper half, inset by one pixel, at 0.35 strength. For box
    // {0,0,60,48} it is {1,1,59,24}.
    const RECT inner{box.left + 1, box.top + 1, box.right - 1, (box.top + box.bottom) / 2};
    layer.Fill(RoundRect(inner, radius - 1), inner, palette::kBarTop, 0.35f);
    layer.Fill(RoundFrame(box, radius, 1.5f), box, rim);
}

void DrawRoundPlate(Layer& layer, float cx, float cy, float radius, Look look) {
    // The box reaches one pixel past the radius on the left and top and two on the right and
    // bottom, then truncates. For example, cx 41 and radius 39.5 give 0 to 82, exactly one
    // 82-pixel round cell.
    const RECT box{static_cast<LONG>(cx - radius - 1), static_cast<LONG>(cy - radius - 1),
                   static_cast<LONG>(cx + radius + 2), static_cast<LONG>(cy + radius + 2)};
    const Colour fill = look == Look::Pressed ? palette::kPlateLit : palette::kPlate;
    const Colour rim = look == Look::Pressed ? palette::kOrange : palette::kPlateEdge;
    layer.Fill(Circle(cx, cy, radius), box, fill);
    // A soft highlight circle, 0.6 of the radius across, raised 0.35 of the radius above the
    // centre.
    layer.Fill(Circle(cx, cy - radius * 0.35f, radius * 0.6f), box, palette::kBarTop, 0.3f);
    layer.Fill(Ring(cx, cy, radius - 2, radius), box, rim);
}

Picture BuildStrip(int cellWidth, int cellHeight, const std::vector<CellFace>& cells,
                   std::optional<COLORREF> transparent) {
    // The width is cellWidth times the cell count, and pixels start at zero, so an empty list
    // gives a zero-width strip.
    Picture strip{
        cellWidth * static_cast<int>(cells.size()), cellHeight,
        std::vector<COLORREF>(static_cast<std::size_t>(cellWidth) * cells.size() * cellHeight)};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Picture cell = Flatten(cells[i].picture);
        if (transparent) {
            CutOut(cell, cells[i].face, *transparent);
        }
        // Cell i lands at x = i * cellWidth; with 60-wide cells, cell 3 starts at 180.
        Paste(strip, cell, static_cast<int>(i) * cellWidth, 0);
    }
    return strip;
}

}  // namespace skingen
