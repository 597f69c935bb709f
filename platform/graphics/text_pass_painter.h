// Several passes of one text, each shifted and in its own colour, painted in
// one sweep: the text's glyphs are gathered once into a coverage mask, and
// each run of 8 pixels (16 or 32 where the processor has AVX2 or AVX-512) is
// read once, blended by every pass in the passes' order and written once.
// Every pixel goes through the same blends in the same order as with one
// painting per pass, so the outcome is the same to the bit; only the sweeps
// over memory are fewer. Internal to the library.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/graphics/font_engine.h"
#include "platform/graphics/gdi_objects.h"

namespace platform::gdi {

// The widest run of pixels the sweep blends at once.
constexpr int kMaxSweepLanes = 32;

// Keeps the sweep to runs of at most `lanes` pixels (8, 16 or 32; 0: the widest
// the processor runs), so that tests can check each width on one machine.
void LimitTextSweepLanes(int lanes);

// A glyph at its place for a pass without shift.
struct PlacedGlyph {
    const Glyph* glyph = nullptr;
    int x = 0;  // the glyph's origin
    int baseline = 0;
};

// A pass: its shift, colour and the rectangle it is clipped to (already
// within the surface).
struct PaintPass {
    int dx = 0;
    int dy = 0;
    COLORREF colour = 0;
    RECT clip{};
};

class TextPassPainter {
public:
    // Gathers the glyphs and works out what each pass changes. False when
    // two glyphs' ink meets on a pixel: one painting per pass blends such a
    // pixel twice in a pass, which a mask cannot say; the caller then paints
    // pass by pass.
    bool Prepare(std::span<const PlacedGlyph> glyphs, std::span<const PaintPass> passes);

    // What each pass changes, in the passes' order (empty when nothing),
    // as one painting per pass reports it.
    const std::vector<RECT>& Changed() const { return changed_; }
    // The rectangle holding every pass's change (empty when none).
    RECT ChangedUnion() const;

    void Paint(const Surface& surface) const;

private:
    struct Span {
        int first = 0;
        int last = 0;
    };
    RECT PassChange(const PaintPass& pass) const;
    template <int N>
    void Sweep(const Surface& surface) const;
    void SweepSixteen(const Surface& surface) const;
    void SweepThirtyTwo(const Surface& surface) const;
    const std::uint8_t* MaskRow(int row) const {
        return mask_.data() + static_cast<std::size_t>(row) * stride_ + margin_;
    }

    std::span<const PaintPass> passes_;
    // The mask covers [left_, left_ + width_) x [top_, top_ + height_) of a
    // pass without shift, with `margin_` blank bytes either side of each row
    // so that a run read beside the ink stays inside.
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    int margin_ = 0;
    int stride_ = 0;
    std::vector<std::uint8_t> mask_;
    std::vector<Span> ink_;  // per mask row, the columns holding coverage
    std::vector<RECT> changed_;
};

}  // namespace platform::gdi
