/*
 * Serialises a list of square images into the bytes of a Windows icon (.ico) file and writes them
 * in one go. WriteIcon first turns every image into its own block with ImageData, so each block's
 * size is known before the directory is written. The directory entries then point at the blocks by
 * running byte offset, and the blocks follow in the same order. All multi-byte numbers go through
 * Put16 and Put32, low byte first.
 */
#include "icon_file.h"

#include <algorithm>
#include <fstream>

namespace skingen {

namespace {

// Low byte first; the uint8 casts drop anything above 16 bits, so 0x12345 writes 0x45, 0x23.
void Put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Two little-endian halves, low half first: 40 becomes 28 00 00 00.
void Put32(std::vector<std::uint8_t>& out, unsigned v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Byte sizes of the file header (reserved, type, count), of one directory entry, and of the bitmap
// header that starts each image.
constexpr unsigned kDirectorySize = 6;
constexpr unsigned kEntrySize = 16;
constexpr unsigned kInfoHeaderSize = 40;

// One image: a bitmap header with doubled height, the colour rows bottom
// first as blue, green, red, alpha, then the 1-bit AND mask.
std::vector<std::uint8_t> ImageData(const IconImage& image) {
    const int n = image.size;
    std::vector<std::uint8_t> out;
    Put32(out, kInfoHeaderSize);
    Put32(out, n);
    // Icon bitmaps count colour rows and mask rows together, so a 32-pixel image declares a height
    // of 64.
    Put32(out, 2 * n);
    Put16(out, 1);
    Put16(out, 32);
    // Compression, image size, both resolutions and both palette counts stay zero: uncompressed,
    // no palette.
    for (int i = 0; i < 6; ++i) {
        Put32(out, 0);
    }
    // Rounds to nearest and clamps: 254.6 becomes 255, a negative value 0.
    auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
    };
    for (int y = n - 1; y >= 0; --y) {
        for (int x = 0; x < n; ++x) {
            const Pixel& p = image.picture.At(x, y);
            out.push_back(byte(p.colour.b));
            out.push_back(byte(p.colour.g));
            out.push_back(byte(p.colour.r));
            out.push_back(byte(p.cover * 255));
        }
    }
    // Mask rows are padded to whole 32-bit words: n = 48 gives ((48 + 31) / 32) * 4 = 8 bytes, of
    // which 6 carry bits.
    const int maskRow = ((n + 31) / 32) * 4;
    for (int y = n - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(maskRow), 0);
        for (int x = 0; x < n; ++x) {
            // A set bit marks a pixel transparent; pixels less than half covered get one, leftmost
            // pixel in the byte's top bit.
            if (image.picture.At(x, y).cover < 0.5f) {
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

bool WriteIcon(const std::filesystem::path& path, const std::vector<IconImage>& images) {
    std::vector<std::uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);  // icon
    Put16(out, static_cast<unsigned>(images.size()));
    std::vector<std::vector<std::uint8_t>> data;
    for (const auto& image : images) {
        data.push_back(ImageData(image));
    }
    // The first image starts after the header and every entry: with 3 images, 6 + 3 * 16 = 54.
    unsigned offset = kDirectorySize + kEntrySize * static_cast<unsigned>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Width and height bytes; the cast wraps a size of 256 to 0, which the format reads as
        // 256.
        out.push_back(static_cast<std::uint8_t>(images[i].size));
        out.push_back(static_cast<std::uint8_t>(images[i].size));
        out.push_back(0);  // no palette
        out.push_back(0);
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<unsigned>(data[i].size()));
        Put32(out, offset);
        offset += static_cast<unsigned>(data[i].size());
    }
    for (const auto& d : data) {
        out.insert(out.end(), d.begin(), d.end());
    }
    // The stream state covers both opening and writing, so a failure in either gives false.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

}  // namespace skingen
