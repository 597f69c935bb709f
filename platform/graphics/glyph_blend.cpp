// Glyph rows are only a few pixels wide, so a row's short tail goes through
// the same lanes with the lanes past its end given no coverage, which leaves
// their pixels as they were.
#include "platform/graphics/glyph_blend.h"

#include <cstring>

namespace platform::gdi {

template <>
void CoverageBlender::Blend(std::uint16_t* pixels, const std::uint8_t* coverage, int count,
                            int room) const {
    auto blend = [this](Lanes under, Lanes alpha) {
        Channels channels = Widen(under);
        BlendWide(channels, alpha);
        return Narrow(channels);
    };
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        Lanes under;
        std::memcpy(&under, pixels + i, sizeof(under));
        const Lanes out = blend(under, LoadCoverage(coverage + i));
        std::memcpy(pixels + i, &out, sizeof(out));
    }
    const int rest = count - i;
    if (rest == 0) {
        return;
    }
    const Lanes alpha =
        LoadCoverage(coverage + i) & Lanes(LaneIndex() < static_cast<std::uint16_t>(rest));
    if (room - i >= kLanes) {
        Lanes under;
        std::memcpy(&under, pixels + i, sizeof(under));
        const Lanes out = blend(under, alpha);
        std::memcpy(pixels + i, &out, sizeof(out));
        return;
    }
    // At the row's right end: only the row's own pixels are read and written.
    Lanes under{};
    for (int k = 0; k < rest; ++k) {
        under[k] = pixels[i + k];
    }
    const Lanes out = blend(under, alpha);
    for (int k = 0; k < rest; ++k) {
        pixels[i + k] = out[k];
    }
}

}  // namespace platform::gdi
