// A test canvas: a device context over pixels the test owns (through the
// window system's surface hook), so every pixel can be inspected directly
// and every reported change collected.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/graphics/gdi.h"
#include "platform/graphics/pixel565.h"
#include "platform/graphics/surface_dc.h"

// Found by lookup for the global RECT.
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace gfxtest {

class Canvas {
public:
    Canvas(int width, int height, std::uint16_t fill = 0)
        : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {
        platform::SurfaceTarget target{pixels_.data(), width, height, width,
                                       [this](const RECT& r) { damage_.push_back(r); }};
        dc_ = platform::CreateSurfaceDC(target);
    }
    ~Canvas() { DeleteDC(dc_); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    std::uint16_t& At(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    std::vector<std::uint16_t>& Pixels() { return pixels_; }
    std::vector<RECT>& Damage() { return damage_; }

    // The smallest rectangle holding every pixel that differs from `before`.
    RECT ChangedSince(const std::vector<std::uint16_t>& before) const {
        RECT box{width_, height_, 0, 0};
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
                if (pixels_[i] != before[i]) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
            }
        }
        return box.left < box.right ? box : RECT{0, 0, 0, 0};
    }

private:
    int width_;
    int height_;
    std::vector<std::uint16_t> pixels_;
    std::vector<RECT> damage_;
    HDC dc_;
};

// A memory context with its own bitmap, filled with a pattern in which every
// pixel differs from its neighbours.
class MemoryBitmap {
public:
    MemoryBitmap(int width, int height) : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(dc_, width, height);
        old_ = SelectObject(dc_, bitmap_);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                SetPixel(dc_, x, y, Pattern(x, y));
            }
        }
    }
    ~MemoryBitmap() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;

    static COLORREF Pattern(int x, int y) {
        return platform::FromRgb565(
            platform::ToRgb565(RGB(static_cast<BYTE>(8 * (x % 32)), static_cast<BYTE>(4 * (y % 64)),
                                   static_cast<BYTE>(128 + 8 * ((x + y) % 16)))));
    }
    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }

private:
    int width_;
    int height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

}  // namespace gfxtest
