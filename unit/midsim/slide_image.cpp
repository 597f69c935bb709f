/*
 * Builds slides as rows of three bytes per pixel in blue, green, red order, either drawn from one
 * of three patterns or read from a file. GenerateSlide and the bitmap path of ReadSlideFile both
 * size the byte vector to width x height x 3 and then write every pixel through PutPixel, which
 * splits a 0x00RRGGBB colour into those bytes. SlideFits bounds a size by the largest width and
 * height and by the link protocol's and the player's byte limits. Bitmaps are checked with it
 * here, while JPEG and PNG names go to ReadPictureFile.
 */
#include "unit/midsim/slide_image.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "middleware/link_protocol.h"
#include "platform/graphics/bmp_file.h"
#include "unit/midsim/slide_picture.h"

namespace midsim {

namespace {

constexpr int kStripeWidth = 24;
constexpr int kCheckSize = 32;
constexpr int kRingWidth = 20;

void PutPixel(SlideImage& slide, int x, int y, std::uint32_t rgb) {
    // The offset of pixel (x, y) when each row holds width pixels of three bytes. For a 400-wide
    // slide, (2, 1) starts at (1 * 400 + 2) * 3 = 1206. Nothing is bounds-checked, so callers keep
    // x and y inside the slide.
    const std::size_t at = (static_cast<std::size_t>(y) * slide.width + x) * 3;
    slide.bgr[at] = static_cast<std::uint8_t>(rgb & 0xFF);
    slide.bgr[at + 1] = static_cast<std::uint8_t>((rgb >> 8) & 0xFF);
    slide.bgr[at + 2] = static_cast<std::uint8_t>((rgb >> 16) & 0xFF);
}

}  // namespace

bool SlideFits(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSlideWidth || height > kMaxSlideHeight) {
        return false;
    }
    // The dimension check runs first, so this product stays small. The byte count must then fit
    // both the protocol's pixel area and the player's buffer.
    const std::size_t bytes =
        static_cast<std::size_t>(width) * height * link_protocol::kSlideBytesPerPixel;
    return bytes <= link_protocol::kSlideMaxPixelBytes &&
           bytes <= link_protocol::kPlayerSlideBufferBytes;
}

SlideImage GenerateSlide(int width, int height, SlidePattern pattern, std::uint32_t background,
                         std::uint32_t foreground) {
    SlideImage slide;
    slide.width = width;
    slide.height = height;
    // Zero-filled here; the loops below overwrite every pixel.
    slide.bgr.assign(static_cast<std::size_t>(width) * height * 3, 0);
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool front = false;
            switch (pattern) {
                case SlidePattern::kStripes:
                    // Diagonal bands kStripeWidth wide: pixels with x + y from 0 to 23 take the
                    // foreground, and 24 to 47 the background.
                    front = ((x + y) / kStripeWidth) % 2 == 0;
                    break;
                case SlidePattern::kChecks:
                    // Squares alternate by the parity of their column plus row. Pixel (40, 10)
                    // lies in square (1, 0), whose sum is odd, so it takes the background.
                    front = ((x / kCheckSize) + (y / kCheckSize)) % 2 == 0;
                    break;
                case SlidePattern::kRings:
                    // The distance from the centre is truncated, then divided into rings. A pixel
                    // 45 away lands in ring 45 / 20 = 2, which is even, so it takes the
                    // foreground.
                    front = static_cast<int>(std::hypot(x - cx, y - cy)) / kRingWidth % 2 == 0;
                    break;
            }
            PutPixel(slide, x, y, front ? foreground : background);
        }
    }
    return slide;
}

namespace {

// Lowercases the extension before comparing, so `names` must be given in lower case with their
// dot; ".PNG" then matches ".png".
bool HasExtension(const std::filesystem::path& path, std::initializer_list<const char*> names) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(names.begin(), names.end(),
                       [&](const char* name) { return extension == name; });
}

}  // namespace

bool ReadSlideFile(const std::filesystem::path& path, SlideImage& slide, std::string& error) {
    if (HasExtension(path, {".jpg", ".jpeg", ".png"})) {
        return ReadPictureFile(path, slide, error);
    }
    platform::BmpImage image;
    if (!platform::ReadBmp(path, image)) {
        error = "cannot read the bitmap " + path.string();
        return false;
    }
    if (!SlideFits(image.width, image.height)) {
        error = "the bitmap " + path.string() + " is larger than a slide may be";
        return false;
    }
    slide.width = image.width;
    slide.height = image.height;
    slide.bgr.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // COLORREF is 0x00BBGGRR.
            const std::uint32_t c = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            // Swaps the low and high bytes to get 0x00RRGGBB: 0x00112233 becomes 0x00332211.
            const std::uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
            PutPixel(slide, x, y, rgb);
        }
    }
    return true;
}

}  // namespace midsim
