#include "platform/graphics/bmp_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/graphics/pixel565.h"

namespace platform {

namespace {

constexpr std::uint16_t kBmpMagic = 0x4D42;  // "BM"
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kRed565 = 0xF800;
constexpr std::uint32_t kGreen565 = 0x07E0;
constexpr std::uint32_t kBlue565 = 0x001F;
// Larger than any skin bitmap; keeps every size computation far from overflow.
constexpr long long kMaxPixels = 16LL * 1024 * 1024;
constexpr double kPixelsPerMetre = 2835;  // 72 dots per inch

std::uint32_t Read32(const std::vector<std::uint8_t>& data, std::size_t at) {
    return static_cast<std::uint32_t>(data[at]) | (static_cast<std::uint32_t>(data[at + 1]) << 8) |
           (static_cast<std::uint32_t>(data[at + 2]) << 16) |
           (static_cast<std::uint32_t>(data[at + 3]) << 24);
}
std::uint16_t Read16(const std::vector<std::uint8_t>& data, std::size_t at) {
    return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::size_t RowBytes(int width, int bits) {
    return ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
}

// Widens a masked field (for example 5 bits of a 5-5-5 pixel) to 8 bits.
BYTE Widen(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    int bits = 0;
    // A field may reach the top bit: stop there rather than shift by 32.
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1) != 0) {
        ++bits;
    }
    const std::uint32_t value = (pixel & mask) >> shift;
    if (bits >= 8) {
        return static_cast<BYTE>(value >> (bits - 8));
    }
    // Repeat the field's bits until eight are filled.
    std::uint32_t wide = 0;
    int filled = 0;
    while (filled < 8) {
        wide = (wide << bits) | value;
        filled += bits;
    }
    return static_cast<BYTE>(wide >> (filled - 8));
}

bool Write(const std::filesystem::path& path, int width, int height, int bits,
           std::uint32_t compression, const std::vector<std::uint8_t>& extra,
           const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> out;
    const std::uint32_t offset =
        kFileHeaderSize + kInfoHeaderSize + static_cast<std::uint32_t>(extra.size());
    Put16(out, kBmpMagic);
    Put32(out, offset + static_cast<std::uint32_t>(rows.size()));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, kInfoHeaderSize);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));  // positive: bottom row first
    Put16(out, 1);
    Put16(out, static_cast<std::uint16_t>(bits));
    Put32(out, compression);
    Put32(out, static_cast<std::uint32_t>(rows.size()));
    Put32(out, static_cast<std::uint32_t>(kPixelsPerMetre));
    Put32(out, static_cast<std::uint32_t>(kPixelsPerMetre));
    Put32(out, bits == 8 ? static_cast<std::uint32_t>(extra.size() / 4) : 0);
    Put32(out, 0);
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), rows.begin(), rows.end());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

// Rows of `bytesPerRow` from the top-first pixel function, stored bottom first.
template <typename EmitRow>
std::vector<std::uint8_t> BottomUp(int width, int height, int bits, EmitRow emit) {
    const std::size_t rowBytes = RowBytes(width, bits);
    std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        emit(y, rows.data() + rowBytes * static_cast<std::size_t>(height - 1 - y));
    }
    return rows;
}

bool SizeOk(int width, int height, std::size_t pixelCount) {
    return width > 0 && height > 0 && static_cast<long long>(width) * height <= kMaxPixels &&
           pixelCount == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

bool ReadBmp(const std::filesystem::path& path, BmpImage& image) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
    if (data.size() < kFileHeaderSize + kInfoHeaderSize || Read16(data, 0) != kBmpMagic) {
        return false;
    }
    const std::uint32_t offset = Read32(data, 10);
    const std::uint32_t headerSize = Read32(data, 14);
    const auto width = static_cast<std::int32_t>(Read32(data, 18));
    const auto rawHeight = static_cast<std::int32_t>(Read32(data, 22));
    const int bits = Read16(data, 28);
    const std::uint32_t compression = Read32(data, 30);
    std::uint32_t colours = Read32(data, 46);
    if (headerSize < kInfoHeaderSize || headerSize > data.size() - kFileHeaderSize ||
        rawHeight == INT32_MIN) {
        return false;
    }
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxPixels) {
        return false;
    }
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    const std::size_t afterHeader = kFileHeaderSize + headerSize;
    if (bits == 16 && compression == kBiBitfields) {
        // The masks follow a plain info header, or sit inside a longer one.
        const std::size_t at = headerSize == kInfoHeaderSize ? afterHeader : kFileHeaderSize + 40;
        if (at + 12 > data.size()) {
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            masks[i] = Read32(data, at + 4 * i);
        }
    } else if (compression != kBiRgb || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        return false;
    }
    image = BmpImage{};
    image.width = width;
    image.height = height;
    image.bitsPerPixel = bits;
    if (bits == 8) {
        if (colours == 0 || colours > 256) {
            colours = 256;
        }
        const std::size_t at = afterHeader;
        if (at + 4ULL * colours > data.size()) {
            return false;
        }
        for (std::uint32_t i = 0; i < colours; ++i) {
            const std::size_t entry = at + 4ULL * i;
            image.palette.push_back(RGB(data[entry + 2], data[entry + 1], data[entry]));
        }
    }
    const std::size_t rowBytes = RowBytes(width, bits);
    if (offset > data.size() ||
        rowBytes * static_cast<std::size_t>(height) > data.size() - offset) {
        return false;
    }
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const std::size_t stored = topDown ? y : height - 1 - y;
        const std::uint8_t* row = data.data() + offset + rowBytes * stored;
        COLORREF* out = image.pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            switch (bits) {
                case 8: {
                    const std::uint8_t index = row[x];
                    // An index past the palette reads as black rather than out of bounds.
                    out[x] = index < image.palette.size() ? image.palette[index] : 0;
                    break;
                }
                case 16: {
                    const std::uint32_t p = row[2 * x] | (row[2 * x + 1] << 8);
                    out[x] = RGB(Widen(p, masks[0]), Widen(p, masks[1]), Widen(p, masks[2]));
                    break;
                }
                default: {
                    const std::uint8_t* p = row + static_cast<std::size_t>(x) * (bits / 8);
                    out[x] = RGB(p[2], p[1], p[0]);
                }
            }
        }
    }
    return true;
}

bool WriteBmp24(const std::filesystem::path& path, int width, int height,
                const std::vector<COLORREF>& pixels) {
    if (!SizeOk(width, height, pixels.size())) {
        return false;
    }
    auto rows = BottomUp(width, height, 24, [&](int y, std::uint8_t* out) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = pixels[static_cast<std::size_t>(y) * width + x];
            out[3 * x] = GetBValue(c);
            out[3 * x + 1] = GetGValue(c);
            out[3 * x + 2] = GetRValue(c);
        }
    });
    return Write(path, width, height, 24, kBiRgb, {}, rows);
}

bool WriteBmp16(const std::filesystem::path& path, int width, int height,
                const std::vector<std::uint16_t>& pixels565) {
    if (!SizeOk(width, height, pixels565.size())) {
        return false;
    }
    auto rows = BottomUp(width, height, 16, [&](int y, std::uint8_t* out) {
        for (int x = 0; x < width; ++x) {
            const std::uint16_t p = pixels565[static_cast<std::size_t>(y) * width + x];
            out[2 * x] = static_cast<std::uint8_t>(p);
            out[2 * x + 1] = static_cast<std::uint8_t>(p >> 8);
        }
    });
    std::vector<std::uint8_t> masks;
    Put32(masks, kRed565);
    Put32(masks, kGreen565);
    Put32(masks, kBlue565);
    return Write(path, width, height, 16, kBiBitfields, masks, rows);
}

bool WriteBmp8(const std::filesystem::path& path, int width, int height,
               const std::vector<std::uint8_t>& indices, const std::vector<COLORREF>& palette) {
    if (!SizeOk(width, height, indices.size()) || palette.empty() || palette.size() > 256) {
        return false;
    }
    for (std::uint8_t index : indices) {
        if (index >= palette.size()) {
            return false;
        }
    }
    auto rows = BottomUp(width, height, 8, [&](int y, std::uint8_t* out) {
        std::memcpy(out, indices.data() + static_cast<std::size_t>(y) * width,
                    static_cast<std::size_t>(width));
    });
    std::vector<std::uint8_t> table;
    for (COLORREF c : palette) {
        table.push_back(GetBValue(c));
        table.push_back(GetGValue(c));
        table.push_back(GetRValue(c));
        table.push_back(0);
    }
    return Write(path, width, height, 8, kBiRgb, table, rows);
}

}  // namespace platform
