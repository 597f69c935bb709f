#include <gtest/gtest.h>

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

// Builds a region the way the touch dial's sectors are built: a start
// rectangle (or nothing), then strips 3 pixels high OR-ed in one by one.
struct Strips {
    int count;
    int left, leftStep, top, topStep, right, rightStep;
};

HRGN BuildRegion(const RECT* start, std::initializer_list<Strips> strips) {
    HRGN region = start ? CreateRectRgn(start->left, start->top, start->right, start->bottom)
                        : CreateRectRgn(0, 0, 0, 0);
    for (const Strips& s : strips) {
        for (int i = 0; i < s.count; ++i) {
            const int top = s.top + s.topStep * i;
            HRGN strip = CreateRectRgn(s.left + s.leftStep * i, top, s.right + s.rightStep * i,
                                       top + 3);
            EXPECT_NE(CombineRgn(region, region, strip, RGN_OR), RGN_ERROR);
            DeleteObject(strip);
        }
    }
    return region;
}

TEST(Region, AreaAndBoxOfOverlappingStripsMatchPointTests) {
    // Strips that step one pixel while three high overlap; known areas.
    const RECT volUpStart{182, 168, 266, 202};
    struct {
        HRGN region;
        RECT box;
        long long area;
    } cases[] = {
        {BuildRegion(nullptr, {{22, 176, -1, 70, 3, 206, 2}, {10, 152, 3, 135, 3, 254, -6}}),
         {152, 70, 254, 165}, 5811},
        {BuildRegion(&volUpStart, {{22, 245, -3, 145, 1, 262, 0}, {22, 187, 3, 200, 1, 263, 0}}),
         {182, 145, 266, 224}, 4982},
        {BuildRegion(nullptr, {{23, 82, -3, 204, 1, 90, 1}, {22, 12, 1, 229, 3, 114, -1}}),
         {12, 204, 114, 295}, 6734},
    };
    for (auto& c : cases) {
        RECT box{};
        EXPECT_EQ(GetRgnBox(c.region, &box), COMPLEXREGION);
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.bottom, c.box.bottom);
        EXPECT_EQ(CountByPoints(c.region), c.area);
        DeleteObject(c.region);
    }
}

TEST(Region, RectangleExcludesRightAndBottomEdges) {
    HRGN region = CreateRectRgn(10, 20, 30, 25);
    EXPECT_TRUE(PtInRegion(region, 10, 20));
    EXPECT_TRUE(PtInRegion(region, 29, 24));
    EXPECT_FALSE(PtInRegion(region, 30, 24));
    EXPECT_FALSE(PtInRegion(region, 29, 25));
    EXPECT_EQ(CountByPoints(region), 100);
    DeleteObject(region);
}

TEST(Region, UnionIntoASourceAndEmptyRegions) {
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    HRGN empty = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(b, a, b, RGN_OR), COMPLEXREGION);
    EXPECT_EQ(CountByPoints(b), 175);
    EXPECT_EQ(CombineRgn(empty, empty, empty, RGN_OR), NULLREGION);
    // Two rectangles that meet along an edge make one rectangle again.
    HRGN c = CreateRectRgn(10, 0, 20, 10);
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

}  // namespace
