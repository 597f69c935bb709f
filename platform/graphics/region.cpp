/*
 * Builds and combines pixel regions kept as bands sorted top to bottom, each holding sorted,
 * disjoint [left, right) spans. Combine cuts both regions at every band top and bottom, and each
 * slice between two neighbouring cuts lies wholly inside or outside every band. Its spans are
 * combined once, from the rows at its top, by CombineSpans, which cuts the same way along x. Empty
 * slices are dropped, so every band built here has a span, which Box relies on.
 */
#include "platform/graphics/region.h"

#include <algorithm>
#include <limits>

namespace platform::gdi {

namespace {

using Spans = std::vector<std::pair<int, int>>;

// The spans of the first band holding row y, found by a linear scan; null for a row outside every
// band, which Inside reads as outside.
const Spans* SpansAt(const std::vector<Region::Band>& bands, int y) {
    for (const auto& band : bands) {
        if (y >= band.top && y < band.bottom) {
            return &band.spans;
        }
    }
    return nullptr;
}

bool Inside(const Spans* spans, int x) {
    if (spans == nullptr) {
        return false;
    }
    for (const auto& [left, right] : *spans) {
        if (x >= left && x < right) {
            return true;
        }
    }
    return false;
}

// Any mode other than the four named gives false, so Combine then returns an empty region.
bool Apply(bool a, bool b, int mode) {
    switch (mode) {
        case RGN_AND:
            return a && b;
        case RGN_OR:
            return a || b;
        case RGN_XOR:
            return a != b;
        case RGN_DIFF:
            return a && !b;
        default:
            return false;
    }
}

// Cuts at every span edge of both rows and keeps each piece whose left edge passes Apply. For
// {0,10} with {5,15}, the edges are 0, 5, 10 and 15. RGN_OR keeps all three pieces, merged into
// {0,15}, while RGN_XOR keeps 0-5 and 10-15.
Spans CombineSpans(const Spans* a, const Spans* b, int mode) {
    std::vector<int> edges;
    for (const Spans* spans : {a, b}) {
        if (spans != nullptr) {
            for (const auto& [left, right] : *spans) {
                edges.push_back(left);
                edges.push_back(right);
            }
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    Spans result;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        // Each piece between two edges is wholly in or out of each source.
        if (!Apply(Inside(a, edges[i]), Inside(b, edges[i]), mode)) {
            continue;
        }
        // A piece touching the last kept span extends it, so no two output spans touch.
        if (!result.empty() && result.back().second == edges[i]) {
            result.back().second = edges[i + 1];
        } else {
            result.emplace_back(edges[i], edges[i + 1]);
        }
    }
    return result;
}

}  // namespace

Region Region::FromRect(int left, int top, int right, int bottom) {
    Region region;
    if (left < right && top < bottom) {
        region.bands_.push_back({top, bottom, {{left, right}}});
    }
    return region;
}

Region Region::Combine(const Region& a, const Region& b, int mode) {
    std::vector<int> edges;
    for (const Region* source : {&a, &b}) {
        for (const auto& band : source->bands_) {
            edges.push_back(band.top);
            edges.push_back(band.bottom);
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    Region result;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        Spans spans = CombineSpans(SpansAt(a.bands_, edges[i]), SpansAt(b.bands_, edges[i]), mode);
        if (spans.empty()) {
            continue;
        }
        auto& bands = result.bands_;
        // A slice merges upward only when it touches the band above and has equal spans.
        // FromRect(0,0,10,10) OR FromRect(5,5,15,15) gives three bands: {0,10}, {0,15} and {5,15}.
        if (!bands.empty() && bands.back().bottom == edges[i] && bands.back().spans == spans) {
            bands.back().bottom = edges[i + 1];
        } else {
            bands.push_back({edges[i], edges[i + 1], std::move(spans)});
        }
    }
    return result;
}

bool Region::Contains(int x, int y) const {
    return Inside(SpansAt(bands_, y), x);
}

RECT Region::Box() const {
    if (bands_.empty()) {
        return {0, 0, 0, 0};
    }
    // Left and right start at the extremes, so the first band sets them.
    RECT box{std::numeric_limits<LONG>::max(), bands_.front().top, std::numeric_limits<LONG>::min(),
             bands_.back().bottom};
    for (const auto& band : bands_) {
        box.left = std::min<LONG>(box.left, band.spans.front().first);
        box.right = std::max<LONG>(box.right, band.spans.back().second);
    }
    return box;
}

int Region::Kind() const {
    if (bands_.empty()) {
        return NULLREGION;
    }
    return bands_.size() == 1 && bands_.front().spans.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

long long Region::Area() const {
    long long area = 0;
    for (const auto& band : bands_) {
        for (const auto& [left, right] : band.spans) {
            // The product is taken in long long. That example gives 50 + 75 + 50 = 175.
            area += static_cast<long long>(right - left) * (band.bottom - band.top);
        }
    }
    return area;
}

}  // namespace platform::gdi
