/*
 * Implements the floating-point painting layer and the shapes, text coverage and blur it is drawn
 * with. Most drawing ends in Blend, which lays a colour with a coverage over one pixel: Fill feeds
 * it shape coverage sampled 4 x 4 per pixel, Draw feeds it another layer's pixels, and
 * PaintCoverage feeds it text or glow maps made by TextCoverage and Blur. Gradient and Crop write
 * pixels directly instead. Shapes are inside-test closures, so they combine by wrapping one
 * another, as RoundFrame does.
 */
#include "layer.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/gdi.h"
#include "platform/graphics/surface_dc.h"

namespace skingen {

namespace {
// Samples per axis, 16 per pixel, so Fill's coverage moves in steps of 1/16.
constexpr int kSamples = 4;
}

// t = 0 gives a, t = 1 gives b; mixing 0 and 255 at t = 0.25 gives 63.75 per channel.
Colour Mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Layer::Layer(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {}

Layer Layer::Filled(int width, int height, Colour colour) {
    Layer layer(width, height);
    for (auto& p : layer.pixels_) {
        p = {colour, 1.0f};
    }
    return layer;
}

void Layer::Blend(int x, int y, Colour colour, float cover) {
    // Pixels outside the layer are silently dropped, so callers may paint past the edges.
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || cover <= 0) {
        return;
    }
    // Coverage above 1, as from opacities multiplied together, is capped so the result never
    // overshoots opaque.
    cover = std::min(cover, 1.0f);
    Pixel& p = At(x, y);
    // Colour over whatever lies below; an empty pixel takes the colour as is.
    const float total = cover + p.cover * (1 - cover);
    if (total <= 0) {
        return;
    }
    // The old colour's share of the result: cover 0.5 over an opaque pixel gives total 1 and keep
    // 0.5; over an empty pixel keep is 0 and the colour is taken as is.
    const float keep = p.cover * (1 - cover) / total;
    p.colour = Mix(colour, p.colour, keep);
    p.cover = total;
}

void Layer::Fill(const Shape& shape, RECT box, Colour colour, float opacity) {
    // The box is clipped to the layer, and the shape is tested only inside it, so a box smaller
    // than the shape cuts the shape off.
    const int left = std::max<int>(0, box.left);
    const int top = std::max<int>(0, box.top);
    const int right = std::min<int>(width_, box.right);
    const int bottom = std::min<int>(height_, box.bottom);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            int inside = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit at the centres of a 4 x 4 sub-grid, offsets 0.125, 0.375, 0.625
                    // and 0.875 into the pixel.
                    inside += shape(x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples) ? 1 : 0;
                }
            }
            if (inside > 0) {
                // With 6 of 16 samples inside at opacity 0.5, the pixel gets cover 0.1875.
                Blend(x, y, colour, opacity * inside / float(kSamples * kSamples));
            }
        }
    }
}

void Layer::Gradient(RECT box, Colour top, Colour bottom) {
    // Dividing by rows minus one gives the last row exactly the bottom colour: top 0, bottom 11
    // gives divisor 10 and row 10 t = 1; the floor of 1 avoids dividing by zero for a one-row box.
    const int height = std::max<int>(1, box.bottom - box.top - 1);
    for (int y = std::max<int>(0, box.top); y < std::min<int>(height_, box.bottom); ++y) {
        const Colour c = Mix(top, bottom, float(y - box.top) / height);
        for (int x = std::max<int>(0, box.left); x < std::min<int>(width_, box.right); ++x) {
            // Overwrites opaquely rather than blending, so anything drawn here before is lost.
            At(x, y) = {c, 1.0f};
        }
    }
}

void Layer::Draw(const Layer& other, int x, int y, float opacity) {
    for (int oy = 0; oy < other.height(); ++oy) {
        for (int ox = 0; ox < other.width(); ++ox) {
            const Pixel& p = other.At(ox, oy);
            // Empty pixels of other add nothing, since Blend ignores zero cover; pixels landing
            // outside this layer are dropped.
            Blend(x + ox, y + oy, p.colour, p.cover * opacity);
        }
    }
}

Layer Layer::Crop(RECT box) const {
    Layer out(box.right - box.left, box.bottom - box.top);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const int sx = box.left + x;
            const int sy = box.top + y;
            if (sx >= 0 && sy >= 0 && sx < width_ && sy < height_) {
                // Parts of the box outside this layer stay empty (cover 0) in the copy.
                out.At(x, y) = At(sx, sy);
            }
        }
    }
    return out;
}

Shape Circle(float cx, float cy, float radius) {
    return [=](float x, float y) {
        // Squared distances, no square root; the edge counts as inside.
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

Shape Ring(float cx, float cy, float inner, float outer) {
    return [=](float x, float y) {
        const float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        // Both radii are inclusive, so the band runs from inner to outer.
        return d <= outer * outer && d >= inner * inner;
    };
}

Shape RoundRect(RECT box, float radius) {
    return [=](float x, float y) {
        if (x < box.left || y < box.top || x > box.right || y > box.bottom) {
            return false;
        }
        // Clamping the point into the rectangle shrunk by the radius finds the nearest
        // corner-circle centre; along the straight sides it equals the point, so the distance is 0
        // and the point is inside.
        const float cx = std::clamp(x, box.left + radius, box.right - radius);
        const float cy = std::clamp(y, box.top + radius, box.bottom - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

Shape RoundFrame(RECT box, float radius, float thickness) {
    const Shape outer = RoundRect(box, radius);
    // The inner box is shrunk by the thickness truncated to whole pixels, while the inner radius
    // uses the exact value.
    const RECT in{box.left + static_cast<LONG>(thickness), box.top + static_cast<LONG>(thickness),
                  box.right - static_cast<LONG>(thickness),
                  box.bottom - static_cast<LONG>(thickness)};
    const Shape inner = RoundRect(in, std::max(0.0f, radius - thickness));
    return [=](float x, float y) { return outer(x, y) && !inner(x, y); };
}

Shape Polygon(std::vector<std::pair<float, float>> points) {
    return [points = std::move(points)](float x, float y) {
        bool inside = false;
        // Even-odd ray test: each edge crossing a horizontal ray to the right of the point flips
        // the result; j trails i, so the closing edge from the last point to the first comes
        // first.
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const auto [xi, yi] = points[i];
            const auto [xj, yj] = points[j];
            // The first condition needs yi and yj on different sides of y, so the division never
            // meets yj == yi.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
                inside = !inside;
            }
        }
        return inside;
    };
}

RECT Inflate(RECT box, int by) {
    return {box.left - by, box.top - by, box.right + by, box.bottom + by};
}

std::vector<float> TextCoverage(const std::u16string& text, int width, int height, int cellHeight,
                                bool bold, unsigned flags, const char16_t* face) {
    // The surface starts at zero, so untouched pixels read back as no coverage.
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * height, 0);
    HDC dc = platform::CreateSurfaceDC({pixels.data(), width, height, width, nullptr});
    LOGFONTW logFont{};
    logFont.lfHeight = cellHeight;
    logFont.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    // At most LF_FACESIZE - 1 characters are copied, and the zeroed rest of the font keeps the
    // name terminated.
    for (int i = 0; face[i] != 0 && i < LF_FACESIZE - 1; ++i) {
        logFont.lfFaceName[i] = face[i];
    }
    HFONT font = CreateFontIndirectW(&logFont);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT box{0, 0, width, height};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, flags | DT_NOPREFIX);
    // The old font goes back in before the new one is deleted, since GDI must not delete a font
    // still selected.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    std::vector<float> coverage(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // White text is read back through the 6-bit field at bits 5 to 10 of each 16-bit pixel
        // (green in RGB565): 63 gives 1.0, 0 gives 0.
        coverage[i] = ((pixels[i] >> 5) & 0x3F) / 63.0f;
    }
    return coverage;
}

void PaintCoverage(Layer& layer, const std::vector<float>& coverage, int width, int height, int x,
                   int y, Colour colour, float opacity) {
    for (int cy = 0; cy < height; ++cy) {
        for (int cx = 0; cx < width; ++cx) {
            layer.Blend(x + cx, y + cy, colour,
                        coverage[static_cast<std::size_t>(cy) * width + cx] * opacity);
        }
    }
}

// A separable box blur: a horizontal pass, then a vertical one, each averaging 2 * radius + 1
// values with edge pixels repeated; radius 1 makes each output the plain mean of a 3 x 3 square.
std::vector<float> Blur(const std::vector<float>& coverage, int width, int height, int radius) {
    std::vector<float> pass(coverage.size()), out(coverage.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int sx = std::clamp(x + k, 0, width - 1);
                sum += coverage[static_cast<std::size_t>(y) * width + sx];
            }
            pass[static_cast<std::size_t>(y) * width + x] = sum / (2 * radius + 1);
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int sy = std::clamp(y + k, 0, height - 1);
                sum += pass[static_cast<std::size_t>(sy) * width + x];
            }
            out[static_cast<std::size_t>(y) * width + x] = sum / (2 * radius + 1);
        }
    }
    return out;
}

}  // namespace skingen
