/*
 * Checks the blitting and filling calls against a reference pattern. Each test draws from a
 * MemoryBitmap, whose pixel at any coordinate is MemoryBitmap::Pattern of that coordinate, onto a
 * Canvas of 16-bit pixels, so expected colours go through platform::ToRgb565. A test takes a
 * Pixels snapshot before the call, then uses ChangedSince for the bounding box of changed pixels
 * and Damage for the rectangles the call reported. Cases cover clipping against both surfaces,
 * overlapping copies, refused arguments, nearest-pixel stretching, colour-key transparency and
 * solid fills.
 */
#include <gtest/gtest.h>

#include "canvas.h"

using gfxtest::Canvas;
using gfxtest::MemoryBitmap;

namespace {

// No pattern pixel has a blue this low, so every copied pixel shows as changed.
constexpr std::uint16_t kBackground = 0x0001;

// One parameterised BitBlt call: destination origin and size, source origin, and the rectangle
// expected to change when copying from a 20x10 source onto a 40x30 canvas.
struct BlitCase {
    const char* name;
    int x, y, width, height, sourceX, sourceY;
    RECT expected;  // where the destination changes, after clipping

    // PrintTo makes gtest show the case name instead of raw bytes when a case fails.
    friend void PrintTo(const BlitCase& c, std::ostream* out) { *out << c.name; }
};

class BitBltClipping : public ::testing::TestWithParam<BlitCase> {};

// The destination rectangle (clipped to both surfaces) takes the source
// pixels exactly, and nothing outside it changes.
TEST_P(BitBltClipping, CopiesExactlyTheClippedRectangle) {
    const BlitCase& c = GetParam();
    MemoryBitmap source(20, 10);
    Canvas canvas(40, 30, kBackground);
    const auto before = canvas.Pixels();
    ASSERT_TRUE(BitBlt(canvas.dc(), c.x, c.y, c.width, c.height, source.dc(), c.sourceX, c.sourceY,
                       SRCCOPY));
    // The change box must equal the clipped rectangle exactly. In "past the source", source origin
    // 12,4 leaves only 20-12=8 columns and 10-4=6 rows, giving {0,0,8,6}.
    EXPECT_TRUE(canvas.ChangedSince(before) == c.expected) << c.name;
    for (int y = c.expected.top; y < c.expected.bottom; ++y) {
        for (int x = c.expected.left; x < c.expected.right; ++x) {
            // Each changed pixel maps back by the call's offset. In "negative source", destination
            // 12,13 comes from source 12-10-2=0 and 13-10-3=0.
            const COLORREF want = MemoryBitmap::Pattern(x - c.x + c.sourceX, y - c.y + c.sourceY);
            ASSERT_EQ(canvas.At(x, y), platform::ToRgb565(want)) << c.name << " " << x << "," << y;
        }
    }
    // A copy that changes anything reports exactly one damage rectangle, equal to the change box.
    // "wholly outside" at 50,50 misses the 40x30 canvas, so nothing may be reported.
    if (c.expected.right > c.expected.left) {
        ASSERT_EQ(canvas.Damage().size(), 1u);
        EXPECT_TRUE(canvas.Damage()[0] == c.expected) << c.name;
    } else {
        EXPECT_TRUE(canvas.Damage().empty()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BitBltClipping,
    ::testing::Values(BlitCase{"inside", 5, 6, 10, 4, 2, 3, {5, 6, 15, 10}},
                      BlitCase{
                          "past the destination's corner", 35, 25, 10, 10, 0, 0, {35, 25, 40, 30}},
                      BlitCase{"negative destination", -3, -2, 10, 5, 0, 0, {0, 0, 7, 3}},
                      BlitCase{"past the source", 0, 0, 30, 20, 12, 4, {0, 0, 8, 6}},
                      BlitCase{"negative source", 10, 10, 8, 8, -2, -3, {12, 13, 18, 18}},
                      BlitCase{"wholly outside", 50, 50, 10, 10, 0, 0, {0, 0, 0, 0}},
                      BlitCase{"wider than a narrow edge", 3, 2, 20, 6, 0, 1, {3, 2, 23, 8}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(BitBlt, OverlappingCopyWithinOneSurfaceMovesTheOriginal) {
    MemoryBitmap image(30, 30);
    // Source and destination are one bitmap, shifted by 3,4, so the areas overlap. Every copied
    // pixel must still equal the pattern as it was before the copy.
    ASSERT_TRUE(BitBlt(image.dc(), 3, 4, 20, 20, image.dc(), 0, 0, SRCCOPY));
    for (int y = 4; y < 24; ++y) {
        for (int x = 3; x < 23; ++x) {
            ASSERT_EQ(GetPixel(image.dc(), x, y), MemoryBitmap::Pattern(x - 3, y - 4));
        }
    }
}

TEST(BitBlt, OnlySourceCopyIsSupported) {
    MemoryBitmap source(4, 4);
    Canvas canvas(4, 4);
    // A raster operation other than SRCCOPY, and a null source context, each make BitBlt return
    // false.
    EXPECT_FALSE(BitBlt(canvas.dc(), 0, 0, 4, 4, source.dc(), 0, 0, 0x00EE0086));
    EXPECT_FALSE(BitBlt(canvas.dc(), 0, 0, 4, 4, nullptr, 0, 0, SRCCOPY));
}

TEST(StretchBlt, MapsCornersToCornersAndFillsTheWholeDestination) {
    const struct {
        int sourceW, sourceH, destW, destH;
    } sizes[] = {{320, 240, 484, 260}, {486, 265, 400, 480}, {1, 10, 145, 10}, {7, 5, 3, 2}};
    for (const auto& s : sizes) {
        MemoryBitmap source(s.sourceW, s.sourceH);
        // A two-pixel margin on every side lets ChangedSince show that nothing outside the
        // destination changes.
        Canvas canvas(s.destW + 4, s.destH + 4, kBackground);
        const auto before = canvas.Pixels();
        SetStretchBltMode(canvas.dc(), COLORONCOLOR);
        ASSERT_TRUE(StretchBlt(canvas.dc(), 2, 2, s.destW, s.destH, source.dc(), 0, 0, s.sourceW,
                               s.sourceH, SRCCOPY));
        const RECT expected{2, 2, 2 + s.destW, 2 + s.destH};
        EXPECT_TRUE(canvas.ChangedSince(before) == expected);
        const int right = 2 + s.destW - 1;
        const int bottom = 2 + s.destH - 1;
        auto pattern = [](int x, int y) { return platform::ToRgb565(MemoryBitmap::Pattern(x, y)); };
        EXPECT_EQ(canvas.At(2, 2), pattern(0, 0));
        EXPECT_EQ(canvas.At(right, 2), pattern(s.sourceW - 1, 0));
        EXPECT_EQ(canvas.At(2, bottom), pattern(0, s.sourceH - 1));
        EXPECT_EQ(canvas.At(right, bottom), pattern(s.sourceW - 1, s.sourceH - 1));
    }
}

// Every destination pixel takes the source pixel nearest on the scale that
// maps the ends onto the ends, for enlarging and shrinking by various
// factors, from a source offset, wide enough for the block copies.
TEST(StretchBlt, EveryPixelComesFromTheNearestSourcePixel) {
    const struct {
        int sourceX, sourceW, sourceH, destW, destH;
    } cases[] = {{0, 486, 265, 600, 480}, {0, 486, 265, 400, 480}, {3, 40, 6, 77, 5},
                 {5, 100, 4, 61, 4},      {0, 300, 3, 100, 3},     {0, 17, 2, 9, 2}};
    // Rounds i*(source-1)/(dest-1) to nearest by adding half the divisor before dividing. For 17
    // columns into 9, i=1 gives (32+8)/16=2. A one-pixel destination maps to 0, which avoids a
    // zero divisor.
    auto nearest = [](int i, int dest, int source) {
        return dest <= 1 ? 0 : (i * (source - 1) * 2 + (dest - 1)) / (2 * (dest - 1));
    };
    for (const auto& c : cases) {
        // The bitmap is five columns wider than sourceX plus the window, so reads past the
        // window's right edge still land on real columns.
        MemoryBitmap source(c.sourceX + c.sourceW + 5, c.sourceH);
        Canvas canvas(c.destW, c.destH, kBackground);
        ASSERT_TRUE(StretchBlt(canvas.dc(), 0, 0, c.destW, c.destH, source.dc(), c.sourceX, 0,
                               c.sourceW, c.sourceH, SRCCOPY));
        int wrong = 0;
        for (int y = 0; y < c.destH; ++y) {
            for (int x = 0; x < c.destW; ++x) {
                const COLORREF expected = MemoryBitmap::Pattern(
                    c.sourceX + nearest(x, c.destW, c.sourceW), nearest(y, c.destH, c.sourceH));
                wrong += canvas.At(x, y) != platform::ToRgb565(expected);
            }
        }
        EXPECT_EQ(wrong, 0) << c.sourceW << "x" << c.sourceH << " to " << c.destW << "x" << c.destH;
    }
}

TEST(StretchBlt, DoublingRepeatsEveryPixelTwice) {
    MemoryBitmap source(3, 2);
    Canvas canvas(6, 4);
    ASSERT_TRUE(StretchBlt(canvas.dc(), 0, 0, 6, 4, source.dc(), 0, 0, 3, 2, SRCCOPY));
    // Exact ends put the middle column's two copies around the centre.
    const int columns[6] = {0, 0, 1, 1, 2, 2};
    const int rows[4] = {0, 0, 1, 1};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(canvas.At(x, y),
                      platform::ToRgb565(MemoryBitmap::Pattern(columns[x], rows[y])));
        }
    }
}

TEST(StretchBlt, ClipsToTheDestinationAndLeavesTheRest) {
    MemoryBitmap source(10, 10);
    Canvas canvas(20, 20, kBackground);
    const auto before = canvas.Pixels();
    // The 40x20 destination at -10,15 spills past the left, right and bottom of the 20x20 canvas,
    // leaving {0,15,20,20} as a single damage rectangle.
    ASSERT_TRUE(StretchBlt(canvas.dc(), -10, 15, 40, 20, source.dc(), 0, 0, 10, 10, SRCCOPY));
    EXPECT_TRUE(canvas.ChangedSince(before) == (RECT{0, 15, 20, 20}));
    ASSERT_EQ(canvas.Damage().size(), 1u);
    EXPECT_TRUE(canvas.Damage()[0] == (RECT{0, 15, 20, 20}));
    EXPECT_FALSE(StretchBlt(canvas.dc(), 0, 0, -5, 5, source.dc(), 0, 0, 10, 10, SRCCOPY));
}

TEST(TransparentImage, LeavesKeyPixelsUntouchedWhateverTheLowBits) {
    // Each key matches its neighbour that differs only in bits RGB565 drops.
    const struct {
        COLORREF stored, key;
    } keys[] = {{RGB(255, 0, 255), RGB(254, 0, 255)},
                {RGB(255, 0, 255), RGB(255, 0, 255)},
                {RGB(255, 0, 210), RGB(254, 0, 210)},
                {RGB(254, 0, 210), RGB(255, 0, 210)}};
    for (const auto& k : keys) {
        MemoryBitmap source(8, 8);
        for (int i = 0; i < 8; ++i) {
            SetPixel(source.dc(), i, i, k.stored);  // a diagonal of key colour
        }
        Canvas canvas(12, 12, kBackground);
        const auto before = canvas.Pixels();
        ASSERT_TRUE(TransparentImage(canvas.dc(), 2, 3, 8, 8, source.dc(), 0, 0, 8, 8, k.key));
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                const bool inside = x >= 2 && x < 10 && y >= 3 && y < 11;
                // Inside the 8x8 destination at 2,3, key pixels lie where the source diagonal
                // lands, that is where x-2 equals y-3.
                const bool key = inside && x - 2 == y - 3;
                const std::uint16_t want =
                    inside && !key ? platform::ToRgb565(MemoryBitmap::Pattern(x - 2, y - 3))
                                   : kBackground;
                ASSERT_EQ(canvas.At(x, y), want) << x << "," << y;
            }
        }
        // Non-key pixels still reach all four edges, so the change box is the full destination.
        EXPECT_TRUE(canvas.ChangedSince(before) == (RECT{2, 3, 10, 11}));
    }
}

TEST(TransparentImage, TakesABitmapHandleAsSource) {
    MemoryBitmap holder(6, 6);
    // The bitmap is filled through a temporary memory context. The previous object is selected
    // back before the context is deleted, so the bitmap is no longer selected anywhere when passed
    // on.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 6, 6);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, 6, 6, holder.dc(), 0, 0, SRCCOPY);
    SelectObject(dc, old);
    DeleteDC(dc);
    Canvas canvas(6, 6, kBackground);
    // The HBITMAP itself is passed where the other calls pass a source context.
    ASSERT_TRUE(TransparentImage(canvas.dc(), 0, 0, 6, 6, bitmap, 0, 0, 6, 6, RGB(255, 0, 255)));
    EXPECT_EQ(canvas.At(5, 5), platform::ToRgb565(MemoryBitmap::Pattern(5, 5)));
    DeleteObject(bitmap);
}

// Black and white (whose two bytes are equal) go another way than other
// colours; each fills exactly the clipped rectangle.
TEST(FillRect, FillsTheClippedRectangleOnly) {
    for (COLORREF colour : {RGB(0, 0, 0), RGB(255, 255, 255), RGB(200, 40, 90)}) {
        SCOPED_TRACE(colour);
        Canvas canvas(10, 10, kBackground);
        const auto before = canvas.Pixels();
        HBRUSH brush = CreateSolidBrush(colour);
        // The rectangle starts left of and ends below the 10x10 canvas, so the fill clips to
        // {0,4,3,10}.
        const RECT rect{-5, 4, 3, 20};
        ASSERT_TRUE(FillRect(canvas.dc(), &rect, brush));
        DeleteObject(brush);
        EXPECT_TRUE(canvas.ChangedSince(before) == (RECT{0, 4, 3, 10}));
        for (int y = 4; y < 10; ++y) {
            for (int x = 0; x < 3; ++x) {
                ASSERT_EQ(canvas.At(x, y), platform::ToRgb565(colour)) << x << "," << y;
            }
        }
        ASSERT_EQ(canvas.Damage().size(), 1u);
        EXPECT_TRUE(canvas.Damage()[0] == (RECT{0, 4, 3, 10}));
    }
}

}  // namespace
