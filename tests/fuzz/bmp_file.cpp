// Reading bitmap files: any bytes on disk either give a whole image of a
// depth the reader knows, with as many pixels as width x height, or are
// refused; read straight into the display format they give the same image.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/graphics/bmp_file.h"
#include "platform/graphics/pixel565.h"
#include "platform/kernel/unit.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::QuietUnit();
    static const std::filesystem::path file = platform::UnitRoot() / "fuzz.bmp";
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) {
        abort();
    }
    platform::BmpImage image;
    platform::Bmp565 display;
    const bool read = platform::ReadBmp(file, image);
    if (read != platform::ReadBmp565(file, display)) {
        abort();
    }
    if (!read) {
        return 0;
    }
    if (display.width != image.width || display.height != image.height ||
        display.stride < display.width) {
        abort();
    }
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const COLORREF colour = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            if (display.Row(y)[x] != platform::ToRgb565(colour)) {
                abort();
            }
        }
    }
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        abort();
    }
    if (image.bitsPerPixel != 8 && image.bitsPerPixel != 16 && image.bitsPerPixel != 24 &&
        image.bitsPerPixel != 32) {
        abort();
    }
    return 0;
}
