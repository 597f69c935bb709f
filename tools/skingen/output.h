// Turning finished pictures into the skin's bitmap files.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "layer.h"
#include "platform/graphics/gdi_types.h"

namespace skingen {

// A finished picture: one exact colour per pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;

    COLORREF& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The layer's colours; pixels it leaves partly uncovered are laid over black.
Picture Flatten(const Layer& layer);
// Makes every pixel that `shape` covers less than half the transparent colour.
void CutOut(Picture& picture, const Layer& shape, COLORREF transparent);
// Places a picture into another at x, y.
void Paste(Picture& into, const Picture& from, int x, int y);

// The picture as it will be stored: palettised or narrowed to RGB565, and
// kept clear of the transparent colour as WriteSkinBitmap does.
Picture StoredForm(const Picture& picture, int bits, std::optional<COLORREF> transparent);

// Writes the picture at 8 (palettised), 16 (RGB565) or 24 bits per pixel.
// With a transparent colour, exactly the pixels of that colour keep it (an
// 8-bit palette holds it as an exact entry), and no other pixel may look
// like it once the display's RGB565 has dropped the low bits: such pixels
// are nudged one step away.
bool WriteSkinBitmap(const std::filesystem::path& path, const Picture& picture, int bits,
                     std::optional<COLORREF> transparent);

}  // namespace skingen
