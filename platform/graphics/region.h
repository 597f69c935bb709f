// A set of pixels made of rectangles, kept as horizontal bands of disjoint
// spans, the way regions of the platform are. Internal to the library.
#pragma once

#include <utility>
#include <vector>

#include "platform/graphics/gdi_types.h"

namespace platform::gdi {

class Region {
public:
    struct Band {
        int top;
        int bottom;
        std::vector<std::pair<int, int>> spans;  // [left, right), sorted, apart
    };

    static Region FromRect(int left, int top, int right, int bottom);
    // mode is RGN_AND, RGN_OR, RGN_XOR or RGN_DIFF.
    static Region Combine(const Region& a, const Region& b, int mode);

    bool Contains(int x, int y) const;
    RECT Box() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Kind() const;
    long long Area() const;
    const std::vector<Band>& Bands() const { return bands_; }

private:
    std::vector<Band> bands_;
};

}  // namespace platform::gdi
