/*
 * Writes an RGB565 frame as an 8-bit RGB PNG through libpng. Each row of pixels is widened into
 * one reused byte buffer and then written. The file handle is closed by its unique_ptr on every
 * return path, including after a libpng error.
 */
#include "platform/graphics/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/graphics/pixel565.h"

namespace platform {

bool SavePngRgb565(const std::filesystem::path& path, const std::uint16_t* pixels, int width,
                   int height, int stridePixels) {
    // The stride is in pixels and may exceed the width: row y starts at pixels + y * stridePixels.
    if (pixels == nullptr || width <= 0 || height <= 0 || stridePixels < width) {
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // This buffer is declared before setjmp, so a jump back to that point never skips its
    // construction.
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    // libpng reports errors by jumping back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const std::uint16_t* in = pixels + static_cast<std::size_t>(y) * stridePixels;
        for (int x = 0; x < width; ++x) {
            // The pixel 0xFFFF widens to 255, 255, 255, so full white stays full white.
            const COLORREF colour = FromRgb565(in[x]);
            row[3 * x] = GetRValue(colour);
            row[3 * x + 1] = GetGValue(colour);
            row[3 * x + 2] = GetBValue(colour);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Success depends on the buffered bytes reaching the file; the close itself happens when file
    // goes out of scope.
    return std::fflush(file.get()) == 0;
}

}  // namespace platform
