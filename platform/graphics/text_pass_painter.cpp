#include "platform/graphics/text_pass_painter.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/gdi.h"
#include "platform/graphics/glyph_blend.h"

// The wide sweeps are only inlined into functions built for their lanes.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace platform::gdi {

namespace {

// The widest sweep the processor runs. Wider runs pay even though more of
// their lanes are blank: the blends are the cost, not the reading.
int WidestLanes() {
    static const int lanes =
        __builtin_cpu_supports("avx512bw") ? 32 : (__builtin_cpu_supports("avx2") ? 16 : 8);
    return lanes;
}

int gLaneLimit = 0;

template <int N>
KV_BLEND_INLINE bool Blank(const std::uint8_t* coverage) {
    std::uint64_t words[N / 8];
    std::memcpy(words, coverage, sizeof(words));
    std::uint64_t any = 0;
    for (std::uint64_t word : words) {
        any |= word;
    }
    return any == 0;
}

// The high bit of every byte of `bytes` that is not zero.
std::uint64_t NonZeroBytes(std::uint64_t bytes) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    return (((bytes & kLow7) + kLow7) | bytes) & kHigh;
}

// ORs a glyph row's coverage into the mask, eight bytes at a time, the last
// word cut to the row's end; false when some pixel has coverage on both
// sides. Both sides stay readable (and the mask writable) seven bytes past
// the row: the glyph's slack or next row, the mask's margin.
bool MergeCoverage(std::uint8_t* __restrict to, const std::uint8_t* __restrict from, int count) {
    std::uint64_t meets = 0;
    for (int c = 0; c < count; c += 8) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, from + c, sizeof(a));
        std::memcpy(&b, to + c, sizeof(b));
        if (count - c < 8) {
            a &= ~std::uint64_t{0} >> (64 - 8 * (count - c));
        }
        meets |= NonZeroBytes(a) & NonZeroBytes(b);
        b |= a;
        std::memcpy(to + c, &b, sizeof(b));
    }
    return meets == 0;
}

}  // namespace

void LimitTextSweepLanes(int lanes) {
    gLaneLimit = lanes;
}

bool TextPassPainter::Prepare(std::span<const PlacedGlyph> glyphs,
                              std::span<const PaintPass> passes) {
    passes_ = passes;
    RECT bounds{0, 0, 0, 0};
    for (const PlacedGlyph& placed : glyphs) {
        const Glyph& glyph = *placed.glyph;
        if (glyph.width > 0 && glyph.height > 0) {
            const int x = placed.x + glyph.left;
            const int y = placed.baseline - glyph.top;
            const RECT box{x, y, x + glyph.width, y + glyph.height};
            UnionRect(&bounds, &bounds, &box);
        }
    }
    left_ = bounds.left;
    top_ = bounds.top;
    width_ = bounds.right - bounds.left;
    height_ = bounds.bottom - bounds.top;
    int spread = 0;
    for (const PaintPass& pass : passes) {
        spread = std::max({spread, std::abs(pass.dx), std::abs(pass.dy)});
    }
    margin_ = kMaxSweepLanes + 2 * spread;
    stride_ = width_ + 2 * margin_;
    mask_.assign(static_cast<std::size_t>(stride_) * height_, 0);
    ink_.assign(static_cast<std::size_t>(height_), Span{width_, 0});

    for (const PlacedGlyph& placed : glyphs) {
        const Glyph& glyph = *placed.glyph;
        const int x = placed.x + glyph.left - left_;
        const int y = placed.baseline - glyph.top - top_;
        for (int row = 0; row < glyph.height; ++row) {
            const Glyph::Ink& ink = glyph.ink[static_cast<std::size_t>(row)];
            if (ink.first >= ink.last) {
                continue;
            }
            const std::uint8_t* __restrict from =
                glyph.coverage.data() + static_cast<std::size_t>(row) * glyph.width;
            std::uint8_t* __restrict to =
                mask_.data() + static_cast<std::size_t>(y + row) * stride_ + margin_ + x;
            if (!MergeCoverage(to + ink.first, from + ink.first, ink.last - ink.first)) {
                return false;
            }
            Span& span = ink_[static_cast<std::size_t>(y + row)];
            span.first = std::min(span.first, x + ink.first);
            span.last = std::max(span.last, x + ink.last);
        }
    }
    changed_.clear();
    for (const PaintPass& pass : passes) {
        changed_.push_back(PassChange(pass));
    }
    return true;
}

// The rows' inked columns within the pass's clip, a clip edge inside the
// ink moved past blank columns, gathered into one rectangle.
RECT TextPassPainter::PassChange(const PaintPass& pass) const {
    // Grown row by row in plain integers: a rectangle union per row was a
    // tenth of a label's preparation.
    int left = INT_MAX;
    int right = INT_MIN;
    int top = 0;
    int bottom = 0;
    const int shiftX = left_ + pass.dx;
    const int y0 = std::max<int>(top_ + pass.dy, pass.clip.top);
    const int y1 = std::min<int>(top_ + pass.dy + height_, pass.clip.bottom);
    for (int y = y0; y < y1; ++y) {
        const int row = y - top_ - pass.dy;
        const Span& span = ink_[static_cast<std::size_t>(row)];
        const std::uint8_t* mask = MaskRow(row);
        int first = std::max<int>(shiftX + span.first, pass.clip.left);
        int last = std::min<int>(shiftX + span.last, pass.clip.right);
        while (first < last && mask[first - shiftX] == 0) {
            ++first;
        }
        while (last > first && mask[last - 1 - shiftX] == 0) {
            --last;
        }
        if (first < last) {
            if (left > right) {
                top = y;
            }
            left = std::min(left, first);
            right = std::max(right, last);
            bottom = y + 1;
        }
    }
    if (left > right) {
        return RECT{0, 0, 0, 0};
    }
    return RECT{left, top, right, bottom};
}

RECT TextPassPainter::ChangedUnion() const {
    RECT all{0, 0, 0, 0};
    for (const RECT& changed : changed_) {
        UnionRect(&all, &all, &changed);
    }
    return all;
}

template <int N>
KV_BLEND_INLINE void TextPassPainter::Sweep(const Surface& surface) const {
    using Blender = BasicCoverageBlender<N>;
    using Lanes = typename Blender::Lanes;
    const Lanes laneIndex = Blender::LaneIndex();
    // A pass at work on one row: the mask row it reads (column x of the
    // surface at `mask + x`), the columns it may change and its clip.
    struct Active {
        const std::uint8_t* maskRow;
        int shift;
        int first;
        int last;
        int clipLeft;
        int clipRight;
        const Blender* blender;
    };
    std::vector<Blender> blenders;
    blenders.reserve(passes_.size());
    for (const PaintPass& pass : passes_) {
        blenders.emplace_back(pass.colour);
    }
    std::vector<Active> active(passes_.size());
    const RECT all = ChangedUnion();
    for (int y = all.top; y < all.bottom; ++y) {
        std::size_t count = 0;
        int xMin = all.right;
        int xMax = all.left;
        for (std::size_t p = 0; p < passes_.size(); ++p) {
            const PaintPass& pass = passes_[p];
            const int row = y - top_ - pass.dy;
            if (row < 0 || row >= height_ || y < pass.clip.top || y >= pass.clip.bottom) {
                continue;
            }
            const Span& span = ink_[static_cast<std::size_t>(row)];
            const int shift = left_ + pass.dx;
            const int first = std::max<int>(shift + span.first, pass.clip.left);
            const int last = std::min<int>(shift + span.last, pass.clip.right);
            if (first >= last) {
                continue;
            }
            active[count++] = {MaskRow(row),   shift,           first,       last,
                               pass.clip.left, pass.clip.right, &blenders[p]};
            xMin = std::min(xMin, first);
            xMax = std::max(xMax, last);
        }
        std::uint16_t* pixels = surface.Row(y);
        for (int x = xMin; x < xMax; x += N) {
            // Lanes past the surface's right edge are never read or written;
            // every pass's clip keeps their coverage at zero.
            const int room = std::min(N, surface.width - x);
            typename Blender::Channels channels{};
            bool blended = false;
            for (std::size_t a = 0; a < count; ++a) {
                const Active& pass = active[a];
                if (x >= pass.last || x + N <= pass.first) {
                    continue;
                }
                const std::uint8_t* coverage = pass.maskRow + (x - pass.shift);
                if (Blank<N>(coverage)) {
                    continue;
                }
                Lanes alpha = Blender::LoadCoverage(coverage);
                if (x < pass.clipLeft || x + N > pass.clipRight) {
                    const Lanes column = laneIndex + static_cast<std::uint16_t>(x);
                    alpha &= Lanes(column >= static_cast<std::uint16_t>(pass.clipLeft)) &
                             Lanes(column < static_cast<std::uint16_t>(pass.clipRight));
                }
                if (!blended) {
                    Lanes under{};
                    if (room == N) {
                        std::memcpy(&under, pixels + x, sizeof(under));
                    } else {
                        std::memcpy(&under, pixels + x, static_cast<std::size_t>(room) * 2);
                    }
                    channels = Blender::Widen(under);
                    blended = true;
                }
                pass.blender->BlendWide(channels, alpha);
            }
            if (blended) {
                const Lanes out = Blender::Narrow(channels);
                if (room == N) {
                    std::memcpy(pixels + x, &out, sizeof(out));
                } else {
                    std::memcpy(pixels + x, &out, static_cast<std::size_t>(room) * 2);
                }
            }
        }
    }
}

void TextPassPainter::Paint(const Surface& surface) const {
    const int lanes = gLaneLimit == 0 ? WidestLanes() : std::min(gLaneLimit, WidestLanes());
    if (lanes == 32) {
        SweepThirtyTwo(surface);
    } else if (lanes == 16) {
        SweepSixteen(surface);
    } else {
        Sweep<8>(surface);
    }
}

__attribute__((target("avx2"))) void TextPassPainter::SweepSixteen(const Surface& surface) const {
    Sweep<16>(surface);
}

__attribute__((target("avx512bw"))) void TextPassPainter::SweepThirtyTwo(
    const Surface& surface) const {
    Sweep<32>(surface);
}

}  // namespace platform::gdi
