/*
 * Reads and writes Windows bitmap files, turning their pixels into colours or into the display's
 * RGB565 form. Every reader first loads the whole file, then Parse checks the headers against the
 * data size and fills a Layout. Layout::Row then gives each top-first row's bytes, and PixelAt or
 * ConvertRows decodes them. Writers build all stored rows with StoredRows, then Write prepends the
 * two headers plus any masks or palette and replaces the target through a ".part" file.
 * ReadBmp565Lazily defers conversion into a closure that keeps the loaded file alive.
 */
#include "platform/graphics/bmp_file.h"

#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <span>
#include <utility>

#include "platform/graphics/pixel565.h"
#include "platform/kernel/file_bytes.h"
#include "platform/kernel/memory_pages.h"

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

using Bytes = std::span<const std::uint8_t>;

// Little-endian read; callers must have checked that at+3 lies inside data, as Parse's 54-byte
// minimum does for every fixed header field.
std::uint32_t Read32(Bytes data, std::size_t at) {
    return static_cast<std::uint32_t>(data[at]) | (static_cast<std::uint32_t>(data[at + 1]) << 8) |
           (static_cast<std::uint32_t>(data[at + 2]) << 16) |
           (static_cast<std::uint32_t>(data[at + 3]) << 24);
}
std::uint16_t Read16(Bytes data, std::size_t at) {
    return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
}

// Appends little-endian bytes, the order every BMP field uses.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Rows are padded to whole 32-bit words: a 3-pixel 24-bit row needs (72+31)/32 = 3 words, 12
// bytes, and 5 pixels at 16 bits also take 12 (10 bytes plus 2 padding).
std::size_t RowBytes(int width, int bits) {
    return ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
}

// A colour field of a 16-bit pixel: its mask, where it starts and how wide
// it is, worked out once per file.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

// Finds the lowest set bit, then counts the contiguous set bits above it; for 0x07E0 that gives
// shift 5 and bits 6. Bits above a gap in the mask are not counted.
Field FieldOf(std::uint32_t mask) {
    Field field{mask, 0, 0};
    if (mask == 0) {
        return field;
    }
    while (((mask >> field.shift) & 1) == 0) {
        ++field.shift;
    }
    // A field may reach the top bit: stop there rather than shift by 32.
    while (field.shift + field.bits < 32 && ((mask >> (field.shift + field.bits)) & 1) != 0) {
        ++field.bits;
    }
    return field;
}

// Widens a masked field (for example 5 bits of a 5-5-5 pixel) to 8 bits.
BYTE Widen(std::uint32_t pixel, const Field& field) {
    // A zero mask means the channel is absent and always reads as 0.
    if (field.mask == 0) {
        return 0;
    }
    // Fields of 8 bits or more keep only their top eight bits.
    const std::uint32_t value = (pixel & field.mask) >> field.shift;
    if (field.bits >= 8) {
        return static_cast<BYTE>(value >> (field.bits - 8));
    }
    // Repeat the field's bits until eight are filled.
    std::uint32_t wide = 0;
    int filled = 0;
    // For the 5-bit value 22 (10110): 22, then 22<<5|22 = 726 with 10 bits filled, and 726>>2 =
    // 181 (10110101), so narrowing back to 5 bits returns 22.
    while (filled < 8) {
        wide = (wide << field.bits) | value;
        filled += field.bits;
    }
    return static_cast<BYTE>(wide >> (filled - 8));
}

// Lays out the 14-byte file header and the 40-byte info header, then `extra` (masks or palette),
// then `rows`; the pixel offset therefore counts `extra`.
bool Write(const std::filesystem::path& path, int width, int height, int bits,
           std::uint32_t compression, const std::vector<std::uint8_t>& extra,
           const std::vector<std::uint8_t>& rows, RowOrder order) {
    std::vector<std::uint8_t> out;
    const std::uint32_t offset =
        kFileHeaderSize + kInfoHeaderSize + static_cast<std::uint32_t>(extra.size());
    Put16(out, kBmpMagic);
    // Total file size, followed by the reserved word and the pixel data offset.
    Put32(out, offset + static_cast<std::uint32_t>(rows.size()));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, kInfoHeaderSize);
    Put32(out, static_cast<std::uint32_t>(width));
    // A negative height says the top row comes first.
    Put32(out, static_cast<std::uint32_t>(order == RowOrder::kTopFirst ? -height : height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint16_t>(bits));
    Put32(out, compression);
    // Size of the pixel data, then the horizontal and vertical resolution.
    Put32(out, static_cast<std::uint32_t>(rows.size()));
    Put32(out, static_cast<std::uint32_t>(kPixelsPerMetre));
    Put32(out, static_cast<std::uint32_t>(kPixelsPerMetre));
    // Colours used: one per 4-byte palette entry in 8-bit files, 0 otherwise.
    Put32(out, bits == 8 ? static_cast<std::uint32_t>(extra.size() / 4) : 0);
    Put32(out, 0);
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), rows.begin(), rows.end());
    // Written beside and renamed over the old file, never cut short in
    // place: a program may have the old one mapped (ReadBmp565).
    auto partial = path;
    partial += ".part";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.data()),
                   static_cast<std::streamsize>(out.size()));
        // The stream's error state persists, so a failed write also makes the flush fail.
        if (!file.flush()) {
            file.close();
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return false;
        }
    }
    std::error_code error;
    // The same error_code is reused by the cleanup remove, so any failure there is not reported
    // separately.
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return false;
    }
    return true;
}

// Rows of `bytesPerRow` from the top-first pixel function, stored in `order`.
template <typename EmitRow>
std::vector<std::uint8_t> StoredRows(int width, int height, int bits, RowOrder order,
                                     EmitRow emit) {
    // The buffer starts zeroed, so row padding bytes are written as zero; emit only fills the
    // pixel bytes.
    const std::size_t rowBytes = RowBytes(width, bits);
    std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        // `y` counts from the top; bottom-first storage puts top row 0 at the last stored slot.
        const int stored = order == RowOrder::kTopFirst ? y : height - 1 - y;
        emit(y, rows.data() + rowBytes * static_cast<std::size_t>(stored));
    }
    return rows;
}

bool SizeOk(int width, int height, std::size_t pixelCount) {
    // The product is checked against kMaxPixels in long long before the size_t product is compared
    // with the caller's count.
    return width > 0 && height > 0 && static_cast<long long>(width) * height <= kMaxPixels &&
           pixelCount == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Where a file's pixels are and how they are stored, every size checked
// against the data.
struct Layout {
    int width = 0;
    int height = 0;
    int bits = 0;
    bool topDown = false;
    std::size_t offset = 0;
    std::size_t rowBytes = 0;
    std::array<Field, 3> fields{};
    std::vector<COLORREF> palette;

    // Takes a top-first y and maps it to the stored row for bottom-up files.
    const std::uint8_t* Row(Bytes data, int y) const {
        const std::size_t stored = static_cast<std::size_t>(topDown ? y : height - 1 - y);
        return data.data() + offset + rowBytes * stored;
    }
    // 16-bit pixels stored as the display holds them.
    bool Is565() const {
        return bits == 16 && fields[0].mask == kRed565 && fields[1].mask == kGreen565 &&
               fields[2].mask == kBlue565;
    }
};

bool Parse(Bytes data, Layout& layout) {
    // 54 bytes cover every fixed field read below, the furthest being the colour count at byte 46.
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
    // Bounding headerSize keeps afterHeader within the data. INT32_MIN is refused because its
    // negation overflows int.
    if (headerSize < kInfoHeaderSize || headerSize > data.size() - kFileHeaderSize ||
        rawHeight == INT32_MIN) {
        return false;
    }
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxPixels) {
        return false;
    }
    // 5-5-5 masks are the default for plain 16-bit files; with bit fields they are replaced by the
    // file's own.
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    const std::size_t afterHeader = kFileHeaderSize + headerSize;
    if (bits == 16 && compression == kBiBitfields) {
        // The masks follow a plain info header, or sit inside a longer one.
        const std::size_t at = headerSize == kInfoHeaderSize ? afterHeader : kFileHeaderSize + 40;
        if (at + 12 > data.size()) {
            return false;
        }
        for (std::size_t i = 0; i < 3; ++i) {
            masks[i] = Read32(data, at + 4 * i);
        }
    } else if (compression != kBiRgb || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        return false;
    }
    layout = Layout{};
    layout.width = width;
    layout.height = height;
    layout.bits = bits;
    layout.topDown = topDown;
    for (std::size_t i = 0; i < 3; ++i) {
        layout.fields[i] = FieldOf(masks[i]);
    }
    // A zero or oversized colour count means a full 256-entry table, which must then fit in the
    // data.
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
            // Entries are stored blue, green, red, reserved.
            layout.palette.push_back(RGB(data[entry + 2], data[entry + 1], data[entry]));
        }
    }
    layout.offset = offset;
    layout.rowBytes = RowBytes(width, bits);
    // Checking the offset first keeps the subtraction from wrapping. rowBytes*height is at most
    // about 64 MiB (kMaxPixels times 4), so the product cannot overflow.
    return offset <= data.size() &&
           layout.rowBytes * static_cast<std::size_t>(height) <= data.size() - offset;
}

COLORREF PixelAt(const std::uint8_t* row, int x, const Layout& layout) {
    switch (layout.bits) {
        case 8: {
            const std::uint8_t index = row[x];
            // An index past the palette reads as black rather than out of bounds.
            return index < layout.palette.size() ? layout.palette[index] : 0;
        }
        case 16: {
            // Pixels are two little-endian bytes, decoded field by field through the per-file
            // masks.
            const std::uint32_t p = row[2 * x] | (row[2 * x + 1] << 8);
            return RGB(Widen(p, layout.fields[0]), Widen(p, layout.fields[1]),
                       Widen(p, layout.fields[2]));
        }
        // Covers 24- and 32-bit files, stepping 3 or 4 bytes and reading blue, green, red; a
        // 32-bit file's fourth byte is skipped.
        default: {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * (layout.bits / 8);
            return RGB(p[2], p[1], p[0]);
        }
    }
}

// Rows converted to the display format, one loop per kind of file.
void ConvertRows(Bytes data, const Layout& layout, const Bmp565& image) {
    const auto each = [&](auto pixelOf) {
        for (int y = 0; y < layout.height; ++y) {
            const std::uint8_t* row = layout.Row(data, y);
            std::uint16_t* out = image.Row(y);
            for (int x = 0; x < layout.width; ++x) {
                out[x] = pixelOf(row, static_cast<std::size_t>(x));
            }
        }
    };
    // Stored 5-6-5 bytes are little-endian, so only a little-endian host can copy them unchanged;
    // Row still handles either row order.
    if (layout.Is565() && std::endian::native == std::endian::little) {
        for (int y = 0; y < layout.height; ++y) {
            std::memcpy(image.Row(y), layout.Row(data, y),
                        static_cast<std::size_t>(layout.width) * sizeof(std::uint16_t));
        }
    } else if (layout.bits == 8) {
        // An index past the palette reads as black, as in PixelAt.
        std::array<std::uint16_t, 256> palette{};
        // Each palette colour is narrowed once. A uint8 index always lands inside the 256-entry
        // array, and unset entries stay 0.
        for (std::size_t i = 0; i < layout.palette.size(); ++i) {
            palette[i] = ToRgb565(layout.palette[i]);
        }
        each([&](const std::uint8_t* row, std::size_t x) { return palette[row[x]]; });
    } else if (layout.bits == 24 || layout.bits == 32) {
        const std::size_t step = static_cast<std::size_t>(layout.bits / 8);
        each([&](const std::uint8_t* row, std::size_t x) {
            const std::uint8_t* p = row + x * step;
            return ToRgb565(RGB(p[2], p[1], p[0]));
        });
    } else {
        each([&](const std::uint8_t* row, std::size_t x) {
            return ToRgb565(PixelAt(row, static_cast<int>(x), layout));
        });
    }
}

}  // namespace

bool ReadBmp(const std::filesystem::path& path, BmpImage& image) {
    FileBytes file;
    Layout layout;
    if (!file.Load(path) || !Parse(file.data(), layout)) {
        return false;
    }
    // The output is reset only after parsing succeeds, so a failed read leaves `image` as it was.
    image = BmpImage{};
    image.width = layout.width;
    image.height = layout.height;
    image.bitsPerPixel = layout.bits;
    image.palette = layout.palette;
    // One COLORREF per pixel, rows top first and `width` apart with no padding.
    image.pixels.resize(static_cast<std::size_t>(layout.width) * layout.height);
    for (int y = 0; y < layout.height; ++y) {
        const std::uint8_t* row = layout.Row(file.data(), y);
        COLORREF* out = image.pixels.data() + static_cast<std::size_t>(y) * layout.width;
        for (int x = 0; x < layout.width; ++x) {
            out[x] = PixelAt(row, x, layout);
        }
    }
    return true;
}

bool ReadBmp565(const std::filesystem::path& path, Bmp565& image) {
    LazyBmp565 lazy;
    if (!ReadBmp565Lazily(path, lazy)) {
        return false;
    }
    // Runs the conversion at once, so a successful result always holds rows.
    image = lazy.make();
    return true;
}

bool ReadBmp565Lazily(const std::filesystem::path& path, LazyBmp565& image) {
    auto file = std::make_shared<FileBytes>();
    Layout layout;
    if (!file->Load(path) || !Parse(file->data(), layout)) {
        return false;
    }
    // Only the size is set now; `make` owns the loaded file and the parsed layout.
    image = LazyBmp565{};
    image.width = layout.width;
    image.height = layout.height;
    // The closure holds the shared FileBytes, so the file's data stays valid until `make` runs,
    // however late.
    image.make = [file = std::move(file), layout = std::move(layout)] {
        Bmp565 made;
        made.width = layout.width;
        made.height = layout.height;
        // Rows can be used in place only when mapped, 5-6-5, on a little-endian host, stored top
        // first, and starting on a 2-byte boundary so the uint16_t pointer is aligned.
        if (file->mapped() && layout.Is565() && std::endian::native == std::endian::little &&
            layout.topDown && layout.offset % alignof(std::uint16_t) == 0) {
            // The display's own rows, in its order: used where they lie.
            made.rows = reinterpret_cast<std::uint16_t*>(file->mapped()->data() + layout.offset);
            // rowBytes is always a multiple of 4, so the stride in pixels divides exactly and
            // includes any padding.
            made.stride = static_cast<int>(layout.rowBytes / sizeof(std::uint16_t));
            // Holding the mapping in `storage` keeps the rows valid for as long as the Bmp565
            // lives.
            made.storage = file->mapped();
            return made;
        }
        // Otherwise the pixels get their own tightly packed buffer, stride equal to width, filled
        // by ConvertRows.
        auto pixels = std::make_shared<PixelVector>(static_cast<std::size_t>(layout.width) *
                                                    static_cast<std::size_t>(layout.height));
        PrepareForWriting(pixels->data(), pixels->size() * sizeof(std::uint16_t));
        made.rows = pixels->data();
        made.stride = layout.width;
        made.storage = std::move(pixels);
        ConvertRows(file->data(), layout, made);
        return made;
    };
    return true;
}

bool WriteBmp24(const std::filesystem::path& path, int width, int height,
                const std::vector<COLORREF>& pixels) {
    if (!SizeOk(width, height, pixels.size())) {
        return false;
    }
    auto rows =
        StoredRows(width, height, 24, RowOrder::kBottomFirst, [&](int y, std::uint8_t* out) {
            for (int x = 0; x < width; ++x) {
                const COLORREF c = pixels[static_cast<std::size_t>(y) * width + x];
                out[3 * x] = GetBValue(c);
                out[3 * x + 1] = GetGValue(c);
                out[3 * x + 2] = GetRValue(c);
            }
        });
    return Write(path, width, height, 24, kBiRgb, {}, rows, RowOrder::kBottomFirst);
}

bool WriteBmp16(const std::filesystem::path& path, int width, int height,
                const std::vector<std::uint16_t>& pixels565, RowOrder order) {
    if (!SizeOk(width, height, pixels565.size())) {
        return false;
    }
    auto rows = StoredRows(width, height, 16, order, [&](int y, std::uint8_t* out) {
        for (int x = 0; x < width; ++x) {
            const std::uint16_t p = pixels565[static_cast<std::size_t>(y) * width + x];
            // Each pixel is written as two little-endian bytes, the order Parse and ConvertRows
            // expect.
            out[2 * x] = static_cast<std::uint8_t>(p);
            out[2 * x + 1] = static_cast<std::uint8_t>(p >> 8);
        }
    });
    // Red, green and blue masks follow the info header as 12 bytes, where Parse looks for them
    // under BI_BITFIELDS.
    std::vector<std::uint8_t> masks;
    Put32(masks, kRed565);
    Put32(masks, kGreen565);
    Put32(masks, kBlue565);
    return Write(path, width, height, 16, kBiBitfields, masks, rows, order);
}

bool WriteBmp8(const std::filesystem::path& path, int width, int height,
               const std::vector<std::uint8_t>& indices, const std::vector<COLORREF>& palette) {
    if (!SizeOk(width, height, indices.size()) || palette.empty() || palette.size() > 256) {
        return false;
    }
    // Every index must name a palette entry; one out-of-range index fails the whole write before
    // anything is built.
    for (std::uint8_t index : indices) {
        if (index >= palette.size()) {
            return false;
        }
    }
    auto rows = StoredRows(width, height, 8, RowOrder::kBottomFirst, [&](int y, std::uint8_t* out) {
        std::memcpy(out, indices.data() + static_cast<std::size_t>(y) * width,
                    static_cast<std::size_t>(width));
    });
    std::vector<std::uint8_t> table;
    // Entries are written blue, green, red, zero, and Write records their count as the colours
    // used.
    for (COLORREF c : palette) {
        table.push_back(GetBValue(c));
        table.push_back(GetGValue(c));
        table.push_back(GetRValue(c));
        table.push_back(0);
    }
    return Write(path, width, height, 8, kBiRgb, table, rows, RowOrder::kBottomFirst);
}

}  // namespace platform
