/*
 * Turns floating-point layers into exact-colour Pictures and writes them as 8-, 16- or 24-bit
 * bitmaps while keeping an optional transparent key colour distinct. Flatten, CutOut and Paste
 * build and combine Pictures. WriteSkinBitmap first nudges every non-key colour away from the key
 * with AwayFromKey, then palettises it through ToPalette and MedianCut, packs it to RGB565, or
 * writes it at 24 bits. StoredForm repeats the same nudging and reduction but returns the colours
 * a file would hold instead of writing them.
 */
#include "output.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/graphics/bmp_file.h"
#include "platform/graphics/pixel565.h"

namespace skingen {

namespace {

constexpr int kPaletteSize = 256;

// Rounds to nearest and clamps to 0..255.
BYTE Clamp8(float v) {
    return static_cast<BYTE>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// A colour that is not the transparent one but would become it in RGB565
// gets the next blue step, or the previous when blue is already full.
COLORREF AwayFromKey(COLORREF colour, std::optional<COLORREF> key) {
    // Nothing to do with no key, for the key itself, or when the RGB565 forms already differ.
    if (!key || colour == *key || platform::ToRgb565(colour) != platform::ToRgb565(*key)) {
        return colour;
    }
    const int blue = GetBValue(colour);
    // Moves blue by 8 (down unless blue is below 8, then up), which changes the top five bits of
    // blue: blue 250 becomes 242, blue 3 becomes 11.
    const int moved = blue >= 8 ? blue - 8 : blue + 8;
    return RGB(GetRValue(colour), GetGValue(colour), static_cast<BYTE>(moved));
}

struct Box {
    // One box of the cut: its colours with how many pixels use each.
    std::vector<std::pair<COLORREF, long>> colours;  // colour and pixel count
};

int Channel(COLORREF c, int channel) {
    // COLORREF holds red in the low byte, so channel 0 is red, 1 green and 2 blue.
    return (c >> (8 * channel)) & 0xFF;
}

// Median cut over the picture's colours, weighted by how often they occur.
std::vector<COLORREF> MedianCut(const std::map<COLORREF, long>& histogram, int wanted) {
    std::vector<Box> boxes(1);
    for (const auto& entry : histogram) {
        boxes[0].colours.push_back(entry);
    }
    while (static_cast<int>(boxes.size()) < wanted) {
        // Split the box with the widest channel range.
        int best = -1, bestChannel = 0, bestRange = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].colours.size() < 2) {
                continue;
            }
            for (int ch = 0; ch < 3; ++ch) {
                int lo = 255, hi = 0;
                for (const auto& [c, n] : boxes[i].colours) {
                    lo = std::min(lo, Channel(c, ch));
                    hi = std::max(hi, Channel(c, ch));
                }
                if (hi - lo > bestRange) {
                    best = static_cast<int>(i);
                    bestChannel = ch;
                    bestRange = hi - lo;
                }
            }
        }
        // No box can be split any more; the palette ends up with fewer than wanted entries.
        if (best < 0) {
            break;
        }
        auto& colours = boxes[best].colours;
        // Ties fall back to the whole colour value, so the order, and with it the palette, is the
        // same on every run.
        std::sort(colours.begin(), colours.end(), [&](const auto& a, const auto& b) {
            return Channel(a.first, bestChannel) != Channel(b.first, bestChannel)
                       ? Channel(a.first, bestChannel) < Channel(b.first, bestChannel)
                       : a.first < b.first;
        });
        long total = 0;
        for (const auto& [c, n] : colours) {
            total += n;
        }
        long running = 0;
        std::size_t cut = 1;
        // The cut goes at the weighted median: counts 5, 1, 1, 1 give running 5 of 8 at cut 1, so
        // the lower box keeps one colour. The loop keeps the cut within 1 .. size - 1, so both
        // halves stay non-empty.
        for (; cut < colours.size() - 1; ++cut) {
            running += colours[cut - 1].second;
            if (running * 2 >= total) {
                break;
            }
        }
        Box upper;
        upper.colours.assign(colours.begin() + static_cast<long>(cut), colours.end());
        colours.erase(colours.begin() + static_cast<long>(cut), colours.end());
        boxes.push_back(std::move(upper));
    }
    std::vector<COLORREF> palette;
    for (const auto& box : boxes) {
        double r = 0, g = 0, b = 0, n = 0;
        for (const auto& [c, count] : box.colours) {
            r += GetRValue(c) * double(count);
            g += GetGValue(c) * double(count);
            b += GetBValue(c) * double(count);
            n += double(count);
        }
        // Each entry is the pixel-count-weighted mean of its box's colours.
        palette.push_back(RGB(Clamp8(float(r / n)), Clamp8(float(g / n)), Clamp8(float(b / n))));
    }
    return palette;
}

long Distance(COLORREF a, COLORREF b) {
    const long dr = GetRValue(a) - GetRValue(b);
    const long dg = GetGValue(a) - GetGValue(b);
    const long db = GetBValue(a) - GetBValue(b);
    // Squared distance weighted green 4, red 3, blue 2, so green differences count most.
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

struct Palettised {
    std::vector<std::uint8_t> indices;
    std::vector<COLORREF> palette;
};

Palettised ToPalette(const Picture& picture, std::optional<COLORREF> key) {
    std::map<COLORREF, long> histogram;
    for (COLORREF c : picture.pixels) {
        if (!key || c != *key) {
            ++histogram[c];
        }
    }
    // One slot is held back for the key, which goes last, at index keyIndex, after the colour
    // entries.
    const int room = kPaletteSize - (key ? 1 : 0);
    std::vector<COLORREF> palette;
    if (static_cast<int>(histogram.size()) <= room) {
        for (const auto& [c, n] : histogram) {
            palette.push_back(c);
        }
    } else {
        palette = MedianCut(histogram, room);
    }
    for (COLORREF& c : palette) {
        // Median-cut means can land on a colour that looks like the key in RGB565, so the palette
        // entries are nudged as well.
        c = AwayFromKey(c, key);
    }
    const std::size_t keyIndex = palette.size();
    if (key) {
        palette.push_back(*key);
    }
    if (palette.empty()) {
        // Without a key and without pixels the palette would be empty; one black entry keeps it
        // non-empty.
        palette.push_back(0);
    }
    // Caches the nearest palette index per distinct colour, so each colour is searched once.
    std::map<COLORREF, std::uint8_t> lookup;
    std::vector<std::uint8_t> indices(picture.pixels.size());
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const COLORREF c = picture.pixels[i];
        if (key && c == *key) {
            indices[i] = static_cast<std::uint8_t>(keyIndex);
            continue;
        }
        auto found = lookup.find(c);
        if (found == lookup.end()) {
            std::size_t best = 0;
            // Only the colour entries are searched, never the key slot, so only key pixels get the
            // key's index.
            for (std::size_t p = 1; p < keyIndex; ++p) {
                if (Distance(palette[p], c) < Distance(palette[best], c)) {
                    best = p;
                }
            }
            found = lookup.emplace(c, static_cast<std::uint8_t>(best)).first;
        }
        indices[i] = found->second;
    }
    return {std::move(indices), std::move(palette)};
}

}  // namespace

Picture Flatten(const Layer& layer) {
    Picture picture{layer.width(), layer.height(), {}};
    picture.pixels.reserve(static_cast<std::size_t>(layer.width()) * layer.height());
    for (int y = 0; y < layer.height(); ++y) {
        for (int x = 0; x < layer.width(); ++x) {
            const Pixel& p = layer.At(x, y);
            // Colour is multiplied by coverage, which lays it over black: red 200 at cover 0.5
            // becomes 100.
            const float k = std::clamp(p.cover, 0.0f, 1.0f);
            picture.pixels.push_back(
                RGB(Clamp8(p.colour.r * k), Clamp8(p.colour.g * k), Clamp8(p.colour.b * k)));
        }
    }
    return picture;
}

void CutOut(Picture& picture, const Layer& shape, COLORREF transparent) {
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // The shape layer is read at the picture's coordinates without a bounds check, so it
            // must be at least as wide and as high as the picture.
            if (shape.At(x, y).cover < 0.5f) {
                picture.At(x, y) = transparent;
            }
        }
    }
}

void Paste(Picture& into, const Picture& from, int x, int y) {
    for (int py = 0; py < from.height; ++py) {
        for (int px = 0; px < from.width; ++px) {
            const int tx = x + px;
            const int ty = y + py;
            // Pixels of from falling outside into are skipped.
            if (tx >= 0 && ty >= 0 && tx < into.width && ty < into.height) {
                into.At(tx, ty) = from.pixels[static_cast<std::size_t>(py) * from.width + px];
            }
        }
    }
}

Picture StoredForm(const Picture& picture, int bits, std::optional<COLORREF> transparent) {
    Picture stored = picture;
    for (COLORREF& c : stored.pixels) {
        c = AwayFromKey(c, transparent);
    }
    // At 8 bits each pixel becomes the colour of its palette entry, as the file will show it.
    if (bits == 8) {
        const Palettised p = ToPalette(stored, transparent);
        for (std::size_t i = 0; i < stored.pixels.size(); ++i) {
            stored.pixels[i] = p.palette[p.indices[i]];
        }
    } else if (bits == 16) {
        for (COLORREF& c : stored.pixels) {
            if (!transparent || c != *transparent) {
                // A round trip through RGB565 drops the low bits; the key is left exact.
                c = platform::FromRgb565(platform::ToRgb565(c));
            }
        }
    }
    return stored;
}

bool WriteSkinBitmap(const std::filesystem::path& path, const Picture& picture, int bits,
                     std::optional<COLORREF> transparent) {
    // A nudged copy, so the caller's picture stays as it was.
    Picture safe = picture;
    for (COLORREF& c : safe.pixels) {
        c = AwayFromKey(c, transparent);
    }
    switch (bits) {
        case 8: {
            const Palettised p = ToPalette(safe, transparent);
            // The palette keeps the key as its own exact entry, written with the index map.
            return platform::WriteBmp8(path, safe.width, safe.height, p.indices, p.palette);
        }
        case 16: {
            std::vector<std::uint16_t> wide(safe.pixels.size());
            std::transform(safe.pixels.begin(), safe.pixels.end(), wide.begin(),
                           [](COLORREF c) { return platform::ToRgb565(c); });
            // Top row first, as the display holds it: the player draws
            // from the file's pages without a copy.
            return platform::WriteBmp16(path, safe.width, safe.height, wide,
                                        platform::RowOrder::kTopFirst);
        }
        case 24:
            // At 24 bits the nudged colours are written unchanged.
            return platform::WriteBmp24(path, safe.width, safe.height, safe.pixels);
        default:
            // Any other depth writes nothing and reports failure.
            return false;
    }
}

}  // namespace skingen
