// A picture being painted: colour with coverage per pixel, in floating point,
// and the anti-aliased shapes the skin is drawn with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/gdi_types.h"

namespace skingen {

struct Colour {
    float r = 0, g = 0, b = 0;
};

constexpr Colour Hex(std::uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF), static_cast<float>((rgb >> 8) & 0xFF),
            static_cast<float>(rgb & 0xFF)};
}
Colour Mix(Colour a, Colour b, float t);

struct Pixel {
    Colour colour;
    float cover = 0;  // 0 transparent .. 1 opaque
};

// Inside-test of a shape at a point, in pixel coordinates (pixel centres at
// +0.5).
using Shape = std::function<bool(float x, float y)>;

class Layer {
public:
    Layer(int width, int height);
    // A layer whose pixels are already opaque in `colour`.
    static Layer Filled(int width, int height, Colour colour);

    int width() const { return width_; }
    int height() const { return height_; }
    Pixel& At(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    const Pixel& At(int x, int y) const {
        return pixels_[static_cast<std::size_t>(y) * width_ + x];
    }

    // Paints `colour` through a shape, anti-aliased by 4 x 4 samples a pixel,
    // within the box left, top, right, bottom; `opacity` scales the coverage.
    void Fill(const Shape& shape, RECT box, Colour colour, float opacity = 1.0f);
    // Paints a colour at one pixel with a given coverage.
    void Blend(int x, int y, Colour colour, float cover);
    // Vertical gradient over a box, fully opaque.
    void Gradient(RECT box, Colour top, Colour bottom);
    // Lays `other` over this layer at x, y.
    void Draw(const Layer& other, int x, int y, float opacity = 1.0f);
    // A copy of part of this layer.
    Layer Crop(RECT box) const;

private:
    int width_;
    int height_;
    std::vector<Pixel> pixels_;
};

// Shapes.
Shape Circle(float cx, float cy, float radius);
Shape Ring(float cx, float cy, float inner, float outer);
Shape RoundRect(RECT box, float radius);
Shape RoundFrame(RECT box, float radius, float thickness);
Shape Polygon(std::vector<std::pair<float, float>> points);
RECT Inflate(RECT box, int by);

// Coverage of a text drawn with the project's graphics library (FreeType
// through DrawTextW): one value 0..1 per pixel of a width x height box.
std::vector<float> TextCoverage(const std::u16string& text, int width, int height, int cellHeight,
                                bool bold, unsigned flags, const char16_t* face = u"NanumGothic");
// Paints a coverage map in one colour at x, y.
void PaintCoverage(Layer& layer, const std::vector<float>& coverage, int width, int height, int x,
                   int y, Colour colour, float opacity = 1.0f);
// Softens a coverage map with a box blur of the given radius (for glows).
std::vector<float> Blur(const std::vector<float>& coverage, int width, int height, int radius);

}  // namespace skingen
