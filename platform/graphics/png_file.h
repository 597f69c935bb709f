// Saving frames as PNG (screenshots, contact sheets, test evidence).
#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

// Writes an RGB565 frame as an 8-bit RGB PNG. Returns false when the file
// cannot be written.
bool SavePngRgb565(const std::filesystem::path& path, const std::uint16_t* pixels, int width,
                   int height, int stridePixels);

}  // namespace platform
