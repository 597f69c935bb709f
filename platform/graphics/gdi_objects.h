// The objects behind the graphics handles. Internal to the library.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/graphics/font_engine.h"
#include "platform/graphics/gdi_types.h"
#include "platform/graphics/icon_file.h"
#include "platform/graphics/pixel_vector.h"
#include "platform/graphics/region.h"
#include "platform/graphics/surface_dc.h"
#include "platform/kernel/handles.h"

namespace platform::gdi {

// A view of RGB565 pixels that a drawing call works on.
struct Surface {
    std::uint16_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;

    std::uint16_t* Row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }
    bool Empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

class GdiObject : public HandleObject {
public:
    HANDLE handle = nullptr;
    bool stock = false;
};

class BitmapObject final : public GdiObject {
public:
    // Blank pixels of its own, not written when made: blank pages take no
    // memory.
    BitmapObject(int w, int h, int bits)
        : BitmapObject(w, h, bits, std::make_shared<PixelVector>(PixelCount(w, h))) {}
    // Over pixels kept alive by `storage`: rows top first, `stride` apart.
    BitmapObject(int w, int h, int bits, std::shared_ptr<void> storage, std::uint16_t* rows,
                 int stride)
        : width(w),
          height(h),
          bitsPixel(bits),
          storage_(std::move(storage)),
          rows_(rows),
          stride_(stride) {}
    static std::size_t PixelCount(int w, int h) {
        return static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    }
    // The pixels to read.
    Surface View() const { return {rows_, width, height, stride_}; }
    // The pixels to draw into. Pixels an image list shares are copied first,
    // so that the list's cells stay as they were added.
    Surface WriteView();
    // What keeps the pixels alive, for an image list that shares them.
    const std::shared_ptr<void>& Storage() const { return storage_; }
    // Called before a drawing that covers every pixel: a blank bitmap's
    // pages are then made in one call, not one fault each (the first
    // composition of a screen into a new 800 x 480 surface).
    void PrepareWhole();

    int width;
    int height;
    int bitsPixel;  // as created; reported by GetObjectW
    bool selected = false;

private:
    BitmapObject(int w, int h, int bits, const std::shared_ptr<PixelVector>& pixels)
        : BitmapObject(w, h, bits, pixels, pixels->data(), w) {}

    std::shared_ptr<void> storage_;
    std::uint16_t* rows_;
    int stride_;
    bool prepared_ = false;
};

class BrushObject final : public GdiObject {
public:
    explicit BrushObject(COLORREF c) : colour(c) {}
    COLORREF colour;
};

class FontObject final : public GdiObject {
public:
    explicit FontObject(const LOGFONTW& lf) : logFont(lf) {}
    // Looked up on first use, so creating a font never fails for a missing face.
    std::shared_ptr<FontFace> Face();

    LOGFONTW logFont;

private:
    std::shared_ptr<FontFace> face_;
};

class RegionObject final : public GdiObject {
public:
    Region region;
};

class DcObject final : public GdiObject {
public:
    // The surface to draw into (a shared bitmap's pixels copied first).
    Surface View();
    // The surface as a copy's source.
    Surface ReadView() const;
    // Reports a changed rectangle (given in surface coordinates) to the
    // external surface's owner; memory contexts report nothing.
    void Damage(const RECT& changed);

    std::shared_ptr<BitmapObject> bitmap;
    std::shared_ptr<FontObject> font;
    std::shared_ptr<BrushObject> brush;
    bool external = false;
    SurfaceTarget target;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF backColour = RGB(255, 255, 255);
    int backMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
};

class ImageListObject final : public GdiObject {
public:
    int cellWidth = 0;
    int cellHeight = 0;
    bool masked = false;
    // Each cell is read where its strip holds it: the list shares the
    // strip's pixels instead of copying them, and a drawing into the strip
    // copies them away first (BitmapObject::WriteView). A cell's pixels of
    // its mask colour are transparent (masked lists only), and so are its
    // rows below those its strip had.
    struct Cell {
        std::shared_ptr<void> storage;          // the strip's pixels, kept alive
        const std::uint16_t* pixels = nullptr;  // the cell's top left
        int stride = 0;
        std::uint16_t key = 0;  // the mask colour, in the display format
        int rows = 0;
    };
    std::vector<Cell> cells;
};

// An icon file's images, checked when loaded and kept as stored.
class IconObject final : public GdiObject {
public:
    std::vector<IconImage> images;
};

template <typename T>
std::shared_ptr<T> Find(const void* handle) {
    return FindHandleAs<T>(const_cast<void*>(handle));
}

template <typename T>
HANDLE Register(const std::shared_ptr<T>& object) {
    object->handle = AddHandle(object);
    return object->handle;
}

std::shared_ptr<FontObject> SystemFont();

// The pixels a handle stands for when used as a copy source: a device
// context's surface or a bitmap's own pixels.
bool SourceView(HANDLE source, Surface& view, std::shared_ptr<void>& keepAlive);

}  // namespace platform::gdi
