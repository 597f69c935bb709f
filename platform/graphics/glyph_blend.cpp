// Glyph blending eight pixels at a time. Every intermediate of the mix fits
// in sixteen bits (the largest sum is 255 * 255 + 127 = 65152), so the whole
// formula runs in 16-bit vector lanes, and the division by 255 is the exact
// shift form (v + 1 + (v >> 8)) >> 8, equal to v / 255 for every v < 65535.
// Glyph rows are only a few pixels wide, so a row's short tail goes through
// the same lanes with the lanes past its end given no coverage, which leaves
// their pixels as they were.
#include "platform/graphics/glyph_blend.h"

#include <cstring>

namespace platform::gdi {

namespace {

using Lanes = CoverageBlender::Lanes;
constexpr int kLanes = CoverageBlender::kLanes;
using ByteLanes = std::uint8_t __attribute__((vector_size(kLanes)));

constexpr std::uint16_t kOpaque = 255;
constexpr Lanes kLaneIndex{0, 1, 2, 3, 4, 5, 6, 7};

Lanes Mix(Lanes back, Lanes fore, Lanes alpha, Lanes inverse) {
    const Lanes v = back * inverse + fore * alpha + kOpaque / 2;
    return (v + 1 + (v >> 8)) >> 8;
}

Lanes LoadCoverage(const std::uint8_t* coverage) {
    ByteLanes bytes;
    std::memcpy(&bytes, coverage, sizeof(bytes));
    return __builtin_convertvector(bytes, Lanes);
}

}  // namespace

CoverageBlender::CoverageBlender(COLORREF colour)
    : red_(Lanes{} + GetRValue(colour)),
      green_(Lanes{} + GetGValue(colour)),
      blue_(Lanes{} + GetBValue(colour)) {}

void CoverageBlender::Blend(std::uint16_t* pixels, const std::uint8_t* coverage, int count,
                            int room) const {
    auto blend = [this](Lanes under, Lanes alpha) {
        const Lanes inverse = kOpaque - alpha;
        const Lanes r5 = (under >> 11) & 0x1F;
        const Lanes g6 = (under >> 5) & 0x3F;
        const Lanes b5 = under & 0x1F;
        const Lanes r = Mix((r5 << 3) | (r5 >> 2), red_, alpha, inverse);
        const Lanes g = Mix((g6 << 2) | (g6 >> 4), green_, alpha, inverse);
        const Lanes b = Mix((b5 << 3) | (b5 >> 2), blue_, alpha, inverse);
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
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
        LoadCoverage(coverage + i) & Lanes(kLaneIndex < static_cast<std::uint16_t>(rest));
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
