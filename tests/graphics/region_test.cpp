#include <gtest/gtest.h>

#include <optional>
#include <vector>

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

// The eight sectors of the PIP dial, built from their strips, with their
// known bounding boxes and sizes.
struct Sector {
    const char* name;
    std::optional<RECT> start;
    std::vector<Strips> strips;
    RECT box;
    long long area;
};

std::vector<Sector> DialSectors() {
    return {
        {"exit",
         std::nullopt,
         {{22, 176, -1, 70, 3, 206, 2}, {10, 152, 3, 135, 3, 254, -6}},
         {152, 70, 254, 165},
         5811},
        {"channel up",
         RECT{95, 58, 174, 73},
         {{22, 95, 1, 70, 3, 175, -1}},
         {95, 58, 175, 136},
         4842},
        {"channel down",
         RECT{95, 295, 175, 314},
         {{22, 118, -1, 233, 3, 152, 1}},
         {95, 233, 175, 314},
         4848},
        {"zoom",
         std::nullopt,
         {{22, 59, -2, 70, 3, 92, 1}, {10, 16, 7, 135, 3, 114, -3}},
         {16, 70, 114, 165},
         5751},
        {"volume up",
         RECT{182, 168, 266, 202},
         {{22, 245, -3, 145, 1, 262, 0}, {22, 187, 3, 200, 1, 263, 0}},
         {182, 145, 266, 224},
         4982},
        {"volume down",
         RECT{2, 167, 87, 201},
         {{20, 8, 0, 145, 1, 25, 3}, {22, 6, 0, 200, 1, 82, -3}},
         {2, 145, 87, 224},
         5003},
        {"television",
         std::nullopt,
         {{23, 82, -3, 204, 1, 90, 1}, {22, 12, 1, 229, 3, 114, -1}},
         {12, 204, 114, 295},
         6734},
        {"radio",
         std::nullopt,
         {{23, 180, -1, 204, 1, 188, 3}, {22, 154, 1, 229, 3, 256, -2}},
         {154, 204, 256, 295},
         6041},
    };
}

HRGN Build(const Sector& s) {
    HRGN region = s.start
                      ? CreateRectRgn(s.start->left, s.start->top, s.start->right, s.start->bottom)
                      : CreateRectRgn(0, 0, 0, 0);
    for (const Strips& strip : s.strips) {
        for (int i = 0; i < strip.count; ++i) {
            const int top = strip.top + strip.topStep * i;
            HRGN piece = CreateRectRgn(strip.left + strip.leftStep * i, top,
                                       strip.right + strip.rightStep * i, top + 3);
            EXPECT_NE(CombineRgn(region, region, piece, RGN_OR), RGN_ERROR);
            DeleteObject(piece);
        }
    }
    return region;
}

long long Overlap(HRGN a, HRGN b) {
    HRGN both = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(both, a, b, RGN_AND);
    const long long count = CountByPoints(both);
    DeleteObject(both);
    return count;
}

TEST(Region, DialSectorsHaveTheirBoxesAndSizesByPointCount) {
    std::vector<HRGN> regions;
    for (const Sector& s : DialSectors()) {
        SCOPED_TRACE(s.name);
        HRGN region = Build(s);
        RECT box{};
        EXPECT_EQ(GetRgnBox(region, &box), COMPLEXREGION);
        EXPECT_EQ(box.left, s.box.left);
        EXPECT_EQ(box.top, s.box.top);
        EXPECT_EQ(box.right, s.box.right);
        EXPECT_EQ(box.bottom, s.box.bottom);
        EXPECT_EQ(CountByPoints(region), s.area);
        regions.push_back(region);
    }
    // Where neighbouring sectors touch, and where the centre button does.
    enum { kExit, kUp, kDown, kZoom, kVolUp, kVolDown, kTv, kRadio };
    EXPECT_EQ(Overlap(regions[kExit], regions[kVolUp]), 57);
    EXPECT_EQ(Overlap(regions[kExit], regions[kUp]), 2);
    EXPECT_EQ(Overlap(regions[kZoom], regions[kVolDown]), 4);
    HRGN centre = CreateRectRgn(97, 156, 176, 213);
    EXPECT_EQ(Overlap(centre, regions[kExit]), 9);
    EXPECT_EQ(Overlap(centre, regions[kRadio]), 10);
    EXPECT_EQ(Overlap(centre, regions[kTv]), 1);
    DeleteObject(centre);
    for (HRGN r : regions) {
        DeleteObject(r);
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
