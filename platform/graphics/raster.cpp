// Block copies, stretched and transparent copies and solid fills.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/graphics/gdi.h"
#include "platform/graphics/gdi_objects.h"
#include "platform/graphics/pixel565.h"
#include "platform/kernel/last_error.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace platform::gdi;

namespace {

// A copy of equal size after clipping to both surfaces: destination origin,
// source origin and size.
struct ClippedCopy {
    int x, y, sourceX, sourceY, width, height;
};

bool ClipCopy(const Surface& dest, const Surface& source, int x, int y, int width, int height,
              int sourceX, int sourceY, ClippedCopy& out) {
    long long left = std::max({0LL, -static_cast<long long>(x), -static_cast<long long>(sourceX)});
    long long top = std::max({0LL, -static_cast<long long>(y), -static_cast<long long>(sourceY)});
    long long right =
        std::min({static_cast<long long>(width), static_cast<long long>(dest.width) - x,
                  static_cast<long long>(source.width) - sourceX});
    long long bottom =
        std::min({static_cast<long long>(height), static_cast<long long>(dest.height) - y,
                  static_cast<long long>(source.height) - sourceY});
    if (left >= right || top >= bottom) {
        return false;
    }
    out = {static_cast<int>(x + left),       static_cast<int>(y + top),
           static_cast<int>(sourceX + left), static_cast<int>(sourceY + top),
           static_cast<int>(right - left),   static_cast<int>(bottom - top)};
    return true;
}

// Source position of each destination position along one axis: the ends map
// onto the ends, the rest to the nearest position on that scale.
int ScaledIndex(long long index, long long destSize, long long sourceSize) {
    if (destSize <= 1) {
        return 0;
    }
    return static_cast<int>((index * (sourceSize - 1) * 2 + (destSize - 1)) / (2 * (destSize - 1)));
}

// For the destination positions [from, to) of an axis starting at `origin`,
// the source positions, and the sub-range whose source lies inside
// [0, sourceLimit).
struct AxisMap {
    int first = 0;  // first destination position kept
    std::vector<int> source;
};

AxisMap MapAxis(int origin, int size, int destLimit, int sourceOrigin, int sourceSize,
                int sourceLimit) {
    AxisMap map;
    const int from = std::max(0, -origin);
    const int to = std::min(size, destLimit - origin);
    for (int i = from; i < to; ++i) {
        const int s = sourceOrigin + ScaledIndex(i, size, sourceSize);
        if (s < 0 || s >= sourceLimit) {
            if (map.source.empty()) {
                continue;  // before the source starts
            }
            break;  // past its end: the mapping only grows
        }
        if (map.source.empty()) {
            map.first = origin + i;
        }
        map.source.push_back(s);
    }
    return map;
}

// One row of a stretch: every destination pixel from its mapped source column.
void CopyMapped(std::uint16_t* __restrict out, const std::uint16_t* __restrict in,
                const int* __restrict map, int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::uint16_t a = in[map[i]];
        const std::uint16_t b = in[map[i + 1]];
        const std::uint16_t c = in[map[i + 2]];
        const std::uint16_t d = in[map[i + 3]];
        out[i] = a;
        out[i + 1] = b;
        out[i + 2] = c;
        out[i + 3] = d;
    }
    for (; i < count; ++i) {
        out[i] = in[map[i]];
    }
}

// One row of a transparent copy without scaling: every source pixel but the
// key colour replaces the one under it. Kept free of branches and of
// aliasing (the caller snapshots a shared source) so that it vectorises.
// Returns whether any pixel was copied.
bool CopyUnkeyed(std::uint16_t* __restrict out, const std::uint16_t* __restrict in,
                 std::size_t count, std::uint16_t key) {
    std::uint16_t copied = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t pixel = in[i];
        const std::uint16_t copy = pixel != key ? 0xFFFF : 0;
        copied |= copy;
        out[i] = static_cast<std::uint16_t>((pixel & copy) | (out[i] & ~copy));
    }
    return copied != 0;
}

// A stretch's column map cut into blocks of eight destination pixels whose
// sources lie among the sixteen source pixels from the block's first: such a
// block is two loads and two byte shuffles, whether it enlarges (the skin
// panels in the wide PIP window) or shrinks (the narrow one) by less than
// half. The columns after the last such block go pixel by pixel.
struct ShufflePlan {
    static constexpr int kBlock = 8;
    static constexpr int kReach = 16;  // source pixels a block may draw from
    struct Block {
        int first = 0;                        // first source column
        std::array<std::uint8_t, 16> low{};   // bytes from the first eight pixels
        std::array<std::uint8_t, 16> high{};  // bytes from the next eight
    };
    std::vector<Block> blocks;
    int Covered() const { return static_cast<int>(blocks.size()) * kBlock; }
};

ShufflePlan PlanShuffles(const int* map, std::size_t count, int sourceWidth) {
    constexpr std::uint8_t kZero = 0x80;  // a shuffle index giving a zero byte
    constexpr std::size_t kBlock = ShufflePlan::kBlock;
    ShufflePlan plan;
    for (std::size_t b = 0; b + kBlock <= count; b += kBlock) {
        const int first = map[b];
        // The loads read sixteen pixels from the first: inside the row.
        if (map[b + kBlock - 1] - first >= ShufflePlan::kReach ||
            first + ShufflePlan::kReach > sourceWidth) {
            break;
        }
        ShufflePlan::Block block;
        block.first = first;
        block.low.fill(kZero);
        block.high.fill(kZero);
        for (std::size_t k = 0; k < kBlock; ++k) {
            const int offset = map[b + k] - first;
            auto& half = offset < ShufflePlan::kBlock ? block.low : block.high;
            const auto byte = static_cast<std::uint8_t>(2 * (offset % ShufflePlan::kBlock));
            half[2 * k] = byte;
            half[2 * k + 1] = static_cast<std::uint8_t>(byte + 1);
        }
        plan.blocks.push_back(block);
    }
    return plan;
}

// The same for processors with AVX-512BW: blocks of 32 destination pixels
// whose sources lie among the 64 from the block's first, each one word
// permutation across two registers. The columns after them go through the
// eight-pixel blocks, then pixel by pixel.
struct WidePlan {
    static constexpr int kBlock = 32;
    static constexpr int kReach = 64;
    struct Block {
        int first = 0;
        std::array<std::uint16_t, kBlock> index{};  // source pixel from `first`
    };
    std::vector<Block> blocks;
    int Covered() const { return static_cast<int>(blocks.size()) * kBlock; }
};

WidePlan PlanWide(const std::vector<int>& map, int sourceWidth) {
    constexpr std::size_t kBlock = WidePlan::kBlock;
    WidePlan plan;
    for (std::size_t b = 0; b + kBlock <= map.size(); b += kBlock) {
        const int first = map[b];
        if (map[b + kBlock - 1] - first >= WidePlan::kReach ||
            first + WidePlan::kReach > sourceWidth) {
            break;
        }
        WidePlan::Block block;
        block.first = first;
        for (std::size_t k = 0; k < kBlock; ++k) {
            block.index[k] = static_cast<std::uint16_t>(map[b + k] - first);
        }
        plan.blocks.push_back(block);
    }
    return plan;
}

#if defined(__x86_64__)
__attribute__((target("ssse3"))) void CopyShuffled(std::uint16_t* __restrict out,
                                                   const std::uint16_t* __restrict in,
                                                   const ShufflePlan& plan) {
    auto load = [](const void* from) { return _mm_loadu_si128(static_cast<const __m128i*>(from)); };
    for (std::size_t b = 0; b < plan.blocks.size(); ++b) {
        const ShufflePlan::Block& block = plan.blocks[b];
        const std::uint16_t* pixels = in + block.first;
        const __m128i low = _mm_shuffle_epi8(load(pixels), load(block.low.data()));
        const __m128i high =
            _mm_shuffle_epi8(load(pixels + ShufflePlan::kBlock), load(block.high.data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b * ShufflePlan::kBlock),
                         _mm_or_si128(low, high));
    }
}

bool CanShuffle() {
    static const bool can = __builtin_cpu_supports("ssse3") != 0;
    return can;
}

__attribute__((target("avx512bw"))) void CopyWide(std::uint16_t* __restrict out,
                                                  const std::uint16_t* __restrict in,
                                                  const WidePlan& plan) {
    for (std::size_t b = 0; b < plan.blocks.size(); ++b) {
        const WidePlan::Block& block = plan.blocks[b];
        const std::uint16_t* pixels = in + block.first;
        const __m512i low = _mm512_loadu_si512(pixels);
        const __m512i high = _mm512_loadu_si512(pixels + WidePlan::kBlock);
        const __m512i index = _mm512_loadu_si512(block.index.data());
        _mm512_storeu_si512(out + b * WidePlan::kBlock,
                            _mm512_permutex2var_epi16(low, index, high));
    }
}

bool CanCopyWide() {
    static const bool can = __builtin_cpu_supports("avx512bw") != 0;
    return can;
}
#else
void CopyShuffled(std::uint16_t*, const std::uint16_t*, const ShufflePlan&) {}
bool CanShuffle() {
    return false;
}
void CopyWide(std::uint16_t*, const std::uint16_t*, const WidePlan&) {}
bool CanCopyWide() {
    return false;
}
#endif

std::shared_ptr<DcObject> DestDc(HDC hdc) {
    auto dc = Find<DcObject>(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return dc;
}

constexpr int kNarrowCopy = 16;  // pixels

void CopyNarrow(std::uint16_t* __restrict out, const std::uint16_t* __restrict in, int count) {
    for (int i = 0; i < count; ++i) {
        out[i] = in[i];
    }
}

// The two contexts of a copy; false with the error set when either handle is
// not a context or the operation is not a plain copy.
bool CopyContexts(HDC dest, HDC source, DWORD rop, std::shared_ptr<DcObject>& destDc,
                  std::shared_ptr<DcObject>& sourceDc) {
    destDc = Find<DcObject>(dest);
    sourceDc = Find<DcObject>(source);
    if (!destDc || !sourceDc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (rop != SRCCOPY) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    return true;
}

// Copies of the source rows when source and destination share pixels, so a
// stretch never reads what it has just written.
std::vector<std::uint16_t> SnapshotIfShared(const Surface& dest, Surface& source) {
    std::vector<std::uint16_t> copy;
    if (dest.pixels != source.pixels) {
        return copy;
    }
    copy.resize(static_cast<std::size_t>(source.stride) * source.height);
    std::memcpy(copy.data(), source.pixels, copy.size() * sizeof(std::uint16_t));
    source.pixels = copy.data();
    return copy;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop) {
    std::shared_ptr<DcObject> destDc;
    std::shared_ptr<DcObject> sourceDc;
    if (!CopyContexts(dest, source, rop, destDc, sourceDc)) {
        return FALSE;
    }
    const Surface to = destDc->View();
    const Surface from = sourceDc->ReadView();
    ClippedCopy copy{};
    if (width <= 0 || height <= 0 ||
        !ClipCopy(to, from, x, y, width, height, sourceX, sourceY, copy)) {
        return TRUE;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(copy.width) * sizeof(std::uint16_t);
    const bool shared = to.pixels == from.pixels;
    // Whole rows of two surfaces of the same width are one block of memory.
    if (!shared && copy.width == to.width && to.stride == to.width && copy.width == from.width &&
        from.stride == from.width) {
        if (copy.height == to.height && !destDc->external) {
            destDc->bitmap->PrepareWhole();
        }
        std::memcpy(to.Row(copy.y), from.Row(copy.sourceY), rowBytes * copy.height);
        destDc->Damage({copy.x, copy.y, copy.x + copy.width, copy.y + copy.height});
        return TRUE;
    }
    // Narrow columns (the edges left around a hole) are copied in place: a
    // library call per row of a few pixels costs more than its copy.
    if (!shared && copy.width <= kNarrowCopy) {
        for (int i = 0; i < copy.height; ++i) {
            CopyNarrow(to.Row(copy.y + i) + copy.x, from.Row(copy.sourceY + i) + copy.sourceX,
                       copy.width);
        }
        destDc->Damage({copy.x, copy.y, copy.x + copy.width, copy.y + copy.height});
        return TRUE;
    }
    // Overlapping copies within one surface go bottom-up when moving down.
    const bool upwards = shared && copy.y > copy.sourceY;
    for (int i = 0; i < copy.height; ++i) {
        const int row = upwards ? copy.height - 1 - i : i;
        std::memmove(to.Row(copy.y + row) + copy.x, from.Row(copy.sourceY + row) + copy.sourceX,
                     rowBytes);
    }
    destDc->Damage({copy.x, copy.y, copy.x + copy.width, copy.y + copy.height});
    return TRUE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop) {
    if (width == sourceWidth && height == sourceHeight) {
        return BitBlt(dest, x, y, width, height, source, sourceX, sourceY, rop);
    }
    std::shared_ptr<DcObject> destDc;
    std::shared_ptr<DcObject> sourceDc;
    if (!CopyContexts(dest, source, rop, destDc, sourceDc)) {
        return FALSE;
    }
    // Mirroring through negative sizes is not something the player does.
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Surface to = destDc->View();
    Surface from = sourceDc->ReadView();
    const auto snapshot = SnapshotIfShared(to, from);
    const AxisMap columns = MapAxis(x, width, to.width, sourceX, sourceWidth, from.width);
    const AxisMap rows = MapAxis(y, height, to.height, sourceY, sourceHeight, from.height);
    if (columns.source.empty() || rows.source.empty()) {
        return TRUE;
    }
    const int count = static_cast<int>(columns.source.size());
    const int* map = columns.source.data();
    const WidePlan wide = CanCopyWide() ? PlanWide(columns.source, from.width) : WidePlan{};
    const int widened = wide.Covered();
    const ShufflePlan plan =
        CanShuffle()
            ? PlanShuffles(map + widened, static_cast<std::size_t>(count - widened), from.width)
            : ShufflePlan{};
    const int shuffled = widened + plan.Covered();
    for (std::size_t r = 0; r < rows.source.size(); ++r) {
        const std::uint16_t* in = from.Row(rows.source[r]);
        std::uint16_t* out = to.Row(rows.first + static_cast<int>(r)) + columns.first;
        // Consecutive rows often take the same source row when enlarging.
        if (r > 0 && rows.source[r] == rows.source[r - 1]) {
            std::memcpy(out, out - to.stride, static_cast<std::size_t>(count) * 2);
            continue;
        }
        CopyWide(out, in, wide);
        CopyShuffled(out + widened, in, plan);
        CopyMapped(out + shuffled, in, map + shuffled, count - shuffled);
    }
    destDc->Damage({columns.first, rows.first, columns.first + count,
                    rows.first + static_cast<LONG>(rows.source.size())});
    return TRUE;
}

BOOL TransparentImage(HDC dest, LONG x, LONG y, LONG width, LONG height, HANDLE source,
                      LONG sourceX, LONG sourceY, LONG sourceWidth, LONG sourceHeight,
                      COLORREF transparent) {
    auto destDc = DestDc(dest);
    Surface from;
    std::shared_ptr<void> keepAlive;
    if (!destDc || !SourceView(source, from, keepAlive)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Surface to = destDc->View();
    const auto snapshot = SnapshotIfShared(to, from);
    const std::uint16_t key = platform::ToRgb565(transparent);
    const AxisMap columns = MapAxis(x, width, to.width, sourceX, sourceWidth, from.width);
    const AxisMap rows = MapAxis(y, height, to.height, sourceY, sourceHeight, from.height);
    RECT changed{0, 0, 0, 0};
    bool any = false;
    // Equal widths (the usual case: a skin cell onto the composition) map
    // columns one to one: each row is then a plain select that the compiler
    // vectorises, and the damage is the rows' span of the copied columns.
    const std::size_t count = columns.source.size();
    const bool oneToOne =
        count > 0 && columns.source.back() - columns.source.front() == static_cast<int>(count) - 1;
    if (oneToOne) {
        for (std::size_t r = 0; r < rows.source.size(); ++r) {
            const std::uint16_t* in = from.Row(rows.source[r]) + columns.source.front();
            const int destY = rows.first + static_cast<int>(r);
            std::uint16_t* out = to.Row(destY) + columns.first;
            if (CopyUnkeyed(out, in, count, key)) {
                if (!any) {
                    changed = {columns.first, destY, columns.first + static_cast<LONG>(count),
                               destY + 1};
                    any = true;
                } else {
                    changed.bottom = destY + 1;
                }
            }
        }
        if (any) {
            destDc->Damage(changed);
        }
        return TRUE;
    }
    for (std::size_t r = 0; r < rows.source.size(); ++r) {
        const std::uint16_t* in = from.Row(rows.source[r]);
        const int destY = rows.first + static_cast<int>(r);
        std::uint16_t* out = to.Row(destY);
        for (std::size_t i = 0; i < columns.source.size(); ++i) {
            const std::uint16_t pixel = in[columns.source[i]];
            if (pixel == key) {
                continue;
            }
            const int destX = columns.first + static_cast<int>(i);
            out[destX] = pixel;
            if (!any) {
                changed = {destX, destY, destX + 1, destY + 1};
                any = true;
            } else {
                changed.left = std::min<LONG>(changed.left, destX);
                changed.right = std::max<LONG>(changed.right, destX + 1);
                changed.bottom = destY + 1;
            }
        }
    }
    if (any) {
        destDc->Damage(changed);
    }
    return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brushHandle) {
    auto dc = DestDc(hdc);
    auto brush = Find<BrushObject>(brushHandle);
    if (!dc || !brush || rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const Surface to = dc->View();
    const int left = std::max<LONG>(rect->left, 0);
    const int top = std::max<LONG>(rect->top, 0);
    const int right = std::min<LONG>(rect->right, to.width);
    const int bottom = std::min<LONG>(rect->bottom, to.height);
    if (left >= right || top >= bottom) {
        return 1;
    }
    const std::uint16_t pixel = platform::ToRgb565(brush->colour);
    const auto width = static_cast<std::size_t>(right - left);
    // Black and white fill with the library's memset, in the widest stores
    // the processor has.
    const bool sameBytes = (pixel >> 8) == (pixel & 0xFF);
    for (int row = top; row < bottom; ++row) {
        if (sameBytes) {
            std::memset(to.Row(row) + left, pixel & 0xFF, width * sizeof(std::uint16_t));
        } else {
            std::fill_n(to.Row(row) + left, width, pixel);
        }
    }
    dc->Damage({left, top, right, bottom});
    return 1;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    auto dc = Find<DcObject>(hdc);
    if (!dc) {
        return CLR_INVALID;
    }
    const Surface surface = dc->ReadView();
    if (x < 0 || y < 0 || x >= surface.width || y >= surface.height) {
        return CLR_INVALID;
    }
    return platform::FromRgb565(surface.Row(y)[x]);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) {
    auto dc = Find<DcObject>(hdc);
    if (!dc) {
        return CLR_INVALID;
    }
    const Surface surface = dc->View();
    if (x < 0 || y < 0 || x >= surface.width || y >= surface.height) {
        return CLR_INVALID;
    }
    surface.Row(y)[x] = platform::ToRgb565(colour);
    dc->Damage({x, y, x + 1, y + 1});
    return platform::FromRgb565(surface.Row(y)[x]);
}
