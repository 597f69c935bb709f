/*
 * Checks region and rectangle helpers for half-open edges, where left and top are inside and right
 * and bottom are outside. Also checks that CombineRgn returns the resulting region's complexity
 * and that UnionRect skips empty rectangles. CountByPoints measures a region's area by probing
 * every point of its bounding box.
 */
#include <gtest/gtest.h>
#include <tuple>

#include "platform/graphics/gdi.h"

namespace {

long long CountByPoints(HRGN region) {
    RECT box{};
    GetRgnBox(region, &box);
    long long count = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            count += PtInRegion(region, x, y) ? 1 : 0;
        }
    }
    return count;
}

TEST(Region, RectangleExcludesRightAndBottomEdges) {
    HRGN region = CreateRectRgn(10, 20, 30, 25);
    EXPECT_TRUE(PtInRegion(region, 10, 20));
    EXPECT_TRUE(PtInRegion(region, 29, 24));
    EXPECT_FALSE(PtInRegion(region, 30, 24));
    EXPECT_FALSE(PtInRegion(region, 29, 25));
    // 20 by 5 points.
    EXPECT_EQ(CountByPoints(region), 100);
    DeleteObject(region);
}

TEST(Region, UnionIntoASourceAndEmptyRegions) {
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    HRGN empty = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(b, a, b, RGN_OR), COMPLEXREGION);
    // b is both destination and source. Two 10x10 squares overlapping in 5x5 cover 100+100-25=175
    // points.
    EXPECT_EQ(CountByPoints(b), 175);
    EXPECT_EQ(CombineRgn(empty, empty, empty, RGN_OR), NULLREGION);
    // Two rectangles that meet along an edge make one rectangle again.
    HRGN c = CreateRectRgn(10, 0, 20, 10);
    // {10,0,20,10} shares its left edge with a, so the union is the single rectangle {0,0,20,10}.
    EXPECT_EQ(CombineRgn(c, c, a, RGN_OR), SIMPLEREGION);
    EXPECT_EQ(CombineRgn(nullptr, a, b, RGN_OR), RGN_ERROR);
    for (HRGN r : {a, b, c, empty}) {
        DeleteObject(r);
    }
}

TEST(PtInRect, LeftAndTopInsideRightAndBottomOutside) {
    const RECT r{58, 408, 118, 457};
    EXPECT_TRUE(PtInRect(&r, {58, 408}));
    EXPECT_TRUE(PtInRect(&r, {117, 456}));
    EXPECT_FALSE(PtInRect(&r, {118, 430}));
    EXPECT_FALSE(PtInRect(&r, {60, 457}));
    EXPECT_FALSE(PtInRect(&r, {57, 430}));
}

TEST(UnionRect, HoldsBothAndPassesOverEmptyOnes) {
    const RECT a{10, 20, 30, 40};
    const RECT b{25, 5, 50, 35};
    // Zero width makes this rectangle empty despite its height.
    const RECT empty{100, 100, 100, 200};
    RECT r{};
    EXPECT_TRUE(UnionRect(&r, &a, &b));
    EXPECT_EQ(std::tie(r.left, r.top, r.right, r.bottom), std::make_tuple(10, 5, 50, 40));
    EXPECT_TRUE(UnionRect(&r, &empty, &a));
    EXPECT_EQ(std::tie(r.left, r.top, r.right, r.bottom), std::make_tuple(10, 20, 30, 40));
    r = b;
    // The output may also be an input.
    EXPECT_TRUE(UnionRect(&r, &r, &empty));
    EXPECT_EQ(std::tie(r.left, r.top, r.right, r.bottom), std::make_tuple(25, 5, 50, 35));
    // Two empty inputs return false and leave an empty result.
    EXPECT_FALSE(UnionRect(&r, &empty, &empty));
    EXPECT_TRUE(IsRectEmpty(&r));
}

}  // namespace
