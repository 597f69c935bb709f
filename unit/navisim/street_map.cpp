/*
 * Keeps the car as one distance along a 3200-unit clockwise loop. car, heading and CurrentStreet
 * are all worked out from that value. Street names come from two fixed tables read with
 * wrap-around, so every index, negative ones too, has a name.
 */
#include "unit/navisim/street_map.h"

#include <array>

namespace {

constexpr std::array<std::u16string_view, 6> kEastWest{u"세종대로", u"테헤란로", u"올림픽로",
                                                       u"퇴계로",   u"율곡로",   u"남부순환로"};
constexpr std::array<std::u16string_view, 6> kNorthSouth{u"강남대로", u"한강대로", u"중앙로",
                                                         u"동일로",   u"논현로",   u"도산대로"};

// Turns C++'s truncating remainder into 0..size-1: Wrap(-1, 6) = ((-1 % 6) + 6) % 6 = 5.
int Wrap(int index, int size) {
    return ((index % size) + size) % size;
}

}  // namespace

// Negatives round down, not toward zero: -1 gives -1, -320 gives -1 and -321 gives -2.
int StreetIndexBelow(int coordinate) {
    return coordinate >= 0 ? coordinate / kBlockSize
                           : -((-coordinate + kBlockSize - 1) / kBlockSize);
}

void StreetMap::Step() {
    travelled_ = (travelled_ + kCarStep) % kLoopLength;
}

// Works through the sides in order. For example, travelled 1000 is past the 960-unit top side, so
// the car is 40 units down the right side at (960, 40).
MapPoint StreetMap::car() const {
    int s = travelled_;
    if (s < kLoopWidth) {
        return {s, 0};
    }
    s -= kLoopWidth;
    if (s < kLoopHeight) {
        return {kLoopWidth, s};
    }
    s -= kLoopHeight;
    if (s < kLoopWidth) {
        return {kLoopWidth - s, kLoopHeight};
    }
    s -= kLoopWidth;
    return {0, kLoopHeight - s};
}

Heading StreetMap::heading() const {
    if (travelled_ < kLoopWidth) {
        return Heading::kEast;
    }
    if (travelled_ < kLoopWidth + kLoopHeight) {
        return Heading::kSouth;
    }
    if (travelled_ < 2 * kLoopWidth + kLoopHeight) {
        return Heading::kWest;
    }
    return Heading::kNorth;
}

std::u16string_view StreetMap::EastWestName(int index) {
    return kEastWest[Wrap(index, static_cast<int>(kEastWest.size()))];
}

std::u16string_view StreetMap::NorthSouthName(int index) {
    return kNorthSouth[Wrap(index, static_cast<int>(kNorthSouth.size()))];
}

bool StreetMap::IsMainStreet(int index) {
    return Wrap(index, 2) == 0;
}

std::u16string_view StreetMap::CurrentStreet() const {
    const MapPoint at = car();
    const Heading h = heading();
    if (h == Heading::kEast || h == Heading::kWest) {
        // The car's coordinates stay between 0 and 960, so plain division is enough. East uses y 0
        // (index 0) and west uses y 640 (index 2).
        return EastWestName(at.y / kBlockSize);
    }
    return NorthSouthName(at.x / kBlockSize);
}
