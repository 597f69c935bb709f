// Reading and writing Windows bitmap files (.bmp) of 8 (palettised), 16
// (RGB565 bit fields or 5-5-5) and 24 bits per pixel; 32-bit files (the
// fourth byte ignored) are read too. Files are untrusted: every size is
// checked against the data before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/gdi_types.h"
#include "platform/graphics/pixel_vector.h"

namespace platform {

struct BmpImage {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    // The palette of an 8-bit file, exactly as stored.
    std::vector<COLORREF> palette;
    // Every pixel as a colour, rows top first. 16-bit pixels are widened by
    // repeating their top bits, so narrowing them again gives them back.
    std::vector<COLORREF> pixels;
};

// An image in the display's format, RGB565: rows top first, `stride` pixels
// apart. A file that holds its rows as the display does (5-6-5, top row
// first) is not copied: the rows are the file's own pages, mapped
// copy-on-write. Other files are converted into pixels of their own.
// `storage` keeps either alive.
struct Bmp565 {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::uint16_t* rows = nullptr;
    std::shared_ptr<void> storage;

    std::uint16_t* Row(int y) const { return rows + static_cast<std::ptrdiff_t>(y) * stride; }
};

// A file read and checked, its rows put in the display format only when
// `make` is called (once): a bitmap loaded but not yet drawn costs no
// conversion and no pixels of its own.
struct LazyBmp565 {
    int width = 0;
    int height = 0;
    std::function<Bmp565()> make;
};

// How a written file stores its rows: bottom first is the common form; top
// first (a negative height) is the one ReadBmp565 uses without a copy.
enum class RowOrder { kBottomFirst, kTopFirst };

// False when the file is missing, truncated or of a kind not listed above.
bool ReadBmp(const std::filesystem::path& path, BmpImage& image);
// The same files, each pixel as ReadBmp gives it narrowed to RGB565; 5-6-5
// files are copied as stored.
bool ReadBmp565(const std::filesystem::path& path, Bmp565& image);
// The same, fails the same way, and leaves the rows to `image.make`.
bool ReadBmp565Lazily(const std::filesystem::path& path, LazyBmp565& image);

bool WriteBmp24(const std::filesystem::path& path, int width, int height,
                const std::vector<COLORREF>& pixels);
bool WriteBmp16(const std::filesystem::path& path, int width, int height,
                const std::vector<std::uint16_t>& pixels565,
                RowOrder order = RowOrder::kBottomFirst);
bool WriteBmp8(const std::filesystem::path& path, int width, int height,
               const std::vector<std::uint8_t>& indices, const std::vector<COLORREF>& palette);

}  // namespace platform
