// Reading icon files (.ico): a directory of images, each a bitmap or a PNG
// stream. The data is untrusted: every entry must lie inside the file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

struct IconImage {
    int width = 0;  // pixels; a stored 0 means 256
    int height = 0;
    int bitsPerPixel = 0;
    std::vector<std::uint8_t> data;  // the image as stored
};

// False when the bytes are not an icon file with at least one whole image.
bool ParseIconFile(std::span<const std::uint8_t> bytes, std::vector<IconImage>& images);

}  // namespace platform
