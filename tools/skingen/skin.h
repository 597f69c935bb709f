// The whole skin: every bitmap resource by id, and the icon.
#pragma once

#include <optional>
#include <vector>

#include "output.h"

namespace skingen {

struct SkinBitmap {
    int id;
    int bits;
    std::optional<COLORREF> transparent;
    Picture picture;
};

std::vector<SkinBitmap> BuildSkin();
// The application icon at the given sizes, as 32-bit pictures with coverage.
struct IconImage {
    int size;
    Layer picture;
};
std::vector<IconImage> BuildIcon();

}  // namespace skingen
