// Blending anti-aliased glyph coverage into RGB565 pixels. Internal to the
// library; its own unit so that it can be checked against the plain formula.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/graphics/gdi_types.h"

// The wide lanes are only used inside functions built for them and always
// inlined there, so the calling convention of wide vectors never applies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace platform::gdi {

// Inlined everywhere, so that a wider instantiation compiled inside a
// function built for wider registers (target attribute) uses them.
#define KV_BLEND_INLINE [[gnu::always_inline]] inline

// Vector types of N lanes (a template's dependent vector size is not taken).
template <int N>
struct LaneTypes;
template <>
struct LaneTypes<8> {
    typedef std::uint16_t Lanes __attribute__((vector_size(16)));
    typedef std::uint8_t Bytes __attribute__((vector_size(8)));
};
template <>
struct LaneTypes<16> {
    typedef std::uint16_t Lanes __attribute__((vector_size(32)));
    typedef std::uint8_t Bytes __attribute__((vector_size(16)));
};
template <>
struct LaneTypes<32> {
    typedef std::uint16_t Lanes __attribute__((vector_size(64)));
    typedef std::uint8_t Bytes __attribute__((vector_size(32)));
};

// Mixes one colour over runs of N pixels by the coverage bytes beside them:
// each channel of the pixel is widened to eight bits (top bits repeated),
// mixed as (under * (255 - alpha) + colour * alpha + 127) / 255 and narrowed
// again. Coverage 0 leaves a pixel unchanged and 255 gives the colour itself.
template <int N>
class BasicCoverageBlender {
public:
    static constexpr int kLanes = N;
    using Lanes = typename LaneTypes<N>::Lanes;

    // A pixel's channels widened to eight bits, one lane per pixel.
    struct Channels {
        Lanes red;
        Lanes green;
        Lanes blue;
    };

    KV_BLEND_INLINE explicit BasicCoverageBlender(COLORREF colour)
        : red_(GetRValue(colour)),
          green_(GetGValue(colour)),
          blue_(GetBValue(colour)),
          grey_(red_ == green_ && green_ == blue_) {}

    KV_BLEND_INLINE static Channels Widen(Lanes pixels) {
        const Lanes r5 = (pixels >> 11) & 0x1F;
        const Lanes g6 = (pixels >> 5) & 0x3F;
        const Lanes b5 = pixels & 0x1F;
        return {(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)};
    }
    KV_BLEND_INLINE static Lanes Narrow(const Channels& channels) {
        return ((channels.red >> 3) << 11) | ((channels.green >> 2) << 5) | (channels.blue >> 3);
    }
    // One blend of the colour over widened channels, by `alpha` (0 to 255)
    // per lane, left widened from 5-6-5 again: Narrow of the outcome is the
    // pixel that Blend writes, so passes may follow one another without
    // packing the pixel between them.
    KV_BLEND_INLINE void BlendWide(Channels& channels, Lanes alpha) const {
        const Lanes inverse = kOpaque - alpha;
        Lanes r;
        Lanes g;
        Lanes b;
        if (grey_) {
            // Outlines and white text: one colour term for all three.
            const Lanes fore = Fore(alpha, red_);
            r = Mix(channels.red, fore, inverse);
            g = Mix(channels.green, fore, inverse);
            b = Mix(channels.blue, fore, inverse);
        } else {
            r = Mix(channels.red, Fore(alpha, red_), inverse);
            g = Mix(channels.green, Fore(alpha, green_), inverse);
            b = Mix(channels.blue, Fore(alpha, blue_), inverse);
        }
        r &= 0xF8;
        g &= 0xFC;
        b &= 0xF8;
        channels = {r | (r >> 5), g | (g >> 6), b | (b >> 5)};
    }
    // N coverage bytes as lanes.
    KV_BLEND_INLINE static Lanes LoadCoverage(const std::uint8_t* coverage) {
        typename LaneTypes<N>::Bytes bytes;
        std::memcpy(&bytes, coverage, sizeof(bytes));
        return __builtin_convertvector(bytes, Lanes);
    }
    // 0, 1, ... N - 1.
    KV_BLEND_INLINE static Lanes LaneIndex() {
        Lanes index{};
        for (int i = 0; i < N; ++i) {
            index[i] = static_cast<std::uint16_t>(i);
        }
        return index;
    }

    // Blends `count` pixels. `room` is how many pixels from `pixels` on
    // belong to the row (at least `count`); the coverage must stay readable
    // kLanes bytes past `count`. Pixels past `count` are left as they are
    // (they may be written back with the value they hold).
    void Blend(std::uint16_t* pixels, const std::uint8_t* coverage, int count, int room) const;

private:
    static constexpr std::uint16_t kOpaque = 255;

    // (under * (255 - alpha) + colour * alpha + 127) / 255 as
    // (v + (v >> 8)) >> 8 with v the same sum plus 128, equal for every sum
    // up to 255 * 255 (checked for all of them); every intermediate fits in
    // sixteen bits (v + (v >> 8) is at most 65407). The colour's term
    // (colour * alpha + 128) comes from Fore.
    KV_BLEND_INLINE static Lanes Fore(Lanes alpha, std::uint16_t colour) {
        return alpha * colour + kRoundUp;
    }
    KV_BLEND_INLINE static Lanes Mix(Lanes back, Lanes fore, Lanes inverse) {
        const Lanes v = back * inverse + fore;
        return (v + (v >> 8)) >> 8;
    }
    static constexpr std::uint16_t kRoundUp = 128;
    // Scalars, broadcast where used: the blender is kept in vectors of the
    // heap, which need not be aligned for the widest lanes.
    std::uint16_t red_;
    std::uint16_t green_;
    std::uint16_t blue_;
    bool grey_;
};

// Eight lanes: what every x86-64 processor has (SSE2). Glyph rows are
// painted so; the text sweep also in 16 (AVX2) or 32 (AVX-512BW) where the
// processor has them.
using CoverageBlender = BasicCoverageBlender<8>;

template <>
void BasicCoverageBlender<8>::Blend(std::uint16_t* pixels, const std::uint8_t* coverage, int count,
                                    int room) const;

#pragma GCC diagnostic pop

// Zero bytes kept after a glyph's coverage so that the last row's tail can
// be read as whole lanes.
constexpr std::size_t kCoverageSlack = CoverageBlender::kLanes;

}  // namespace platform::gdi
