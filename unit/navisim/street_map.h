// The navigation application's world: an endless grid of named streets and a
// car driving round a loop of blocks, one step per frame.
#pragma once

#include <string_view>

enum class Heading { kEast, kSouth, kWest, kNorth };

struct MapPoint {
    int x = 0;
    int y = 0;
};

// Streets run every kBlockSize map units in both directions.
constexpr int kBlockSize = 320;
// The loop the car drives, clockwise from its start at (0, 0).
constexpr int kLoopWidth = 3 * kBlockSize;
constexpr int kLoopHeight = 2 * kBlockSize;
constexpr int kLoopLength = 2 * (kLoopWidth + kLoopHeight);
// Map units per frame (80 a second at five frames a second); it divides the
// sides of the loop, so the car turns exactly at the corners.
constexpr int kCarStep = 16;

class StreetMap {
public:
    // One frame on: the car moves kCarStep along the loop.
    void Step();

    MapPoint car() const;
    Heading heading() const;
    int travelled() const { return travelled_; }

    // The name of the east-west street at y = index * kBlockSize, and of the
    // north-south street at x = index * kBlockSize (any integer index).
    static std::u16string_view EastWestName(int index);
    static std::u16string_view NorthSouthName(int index);
    // Main streets are drawn wider and in the main-road colour.
    static bool IsMainStreet(int index);
    // The street the car is on now.
    std::u16string_view CurrentStreet() const;

private:
    int travelled_ = 0;  // along the loop, 0 to kLoopLength - 1
};

// Index of the street line at or below a map coordinate (floor division).
int StreetIndexBelow(int coordinate);
