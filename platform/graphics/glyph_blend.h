// Blending anti-aliased glyph coverage into RGB565 pixels. Internal to the
// library; its own unit so that it can be checked against the plain formula.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/graphics/gdi_types.h"

namespace platform::gdi {

// Mixes one colour over runs of pixels by the coverage bytes beside them:
// each channel of the pixel is widened to eight bits (top bits repeated),
// mixed as (under * (255 - alpha) + colour * alpha + 127) / 255 and narrowed
// again. Coverage 0 leaves a pixel unchanged and 255 gives the colour itself.
class CoverageBlender {
public:
    static constexpr int kLanes = 8;
    using Lanes = std::uint16_t __attribute__((vector_size(kLanes * sizeof(std::uint16_t))));

    explicit CoverageBlender(COLORREF colour);

    // Blends `count` pixels. `room` is how many pixels from `pixels` on
    // belong to the row (at least `count`); the coverage must stay readable
    // kLanes bytes past `count`. Pixels past `count` are left as they are (they may be written back
    // with the value they hold).
    void Blend(std::uint16_t* pixels, const std::uint8_t* coverage, int count, int room) const;

private:
    Lanes red_;
    Lanes green_;
    Lanes blue_;
};

// Zero bytes kept after a glyph's coverage so that the last row's tail can
// be read as whole lanes.
constexpr std::size_t kCoverageSlack = CoverageBlender::kLanes;

}  // namespace platform::gdi
