// The objects behind the graphics handles. Internal to the library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/graphics/bmp_file.h"
#include "platform/graphics/font_engine.h"
#include "platform/graphics/gdi_types.h"
#include "platform/graphics/icon_file.h"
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

// A number no earlier drawing in the process was given: what a surface's
// write stamp becomes whenever a drawing call changes its pixels.
std::uint64_t NextWriteStamp();

class GdiObject : public HandleObject {
public:
    HANDLE handle = nullptr;
    bool stock = false;
};

// Pixels in the display format, shared by a bitmap and the image lists cut
// from it. A loaded file's are made (converted, or its rows used where they
// lie) when first drawn or drawn from, so a skin strip the start does not
// show costs nothing until it is shown.
class SharedPixels {
public:
    using Maker = std::function<Bmp565()>;
    explicit SharedPixels(Maker make) : make_(std::move(make)) {}
    explicit SharedPixels(Bmp565 made) : image_(std::move(made)) {}
    std::uint16_t* Rows() {
        Make();
        return image_.rows;
    }
    int Stride() {
        Make();
        return image_.stride;
    }

private:
    void Make() {
        std::call_once(made_, [this] {
            if (make_) {
                image_ = make_();
                make_ = nullptr;
            }
        });
    }

    std::once_flag made_;
    Maker make_;
    Bmp565 image_;
};

class BitmapObject final : public GdiObject {
public:
    // Blank pixels of its own, not written when made: blank pages take no
    // memory.
    BitmapObject(int w, int h, int bits);
    BitmapObject(int w, int h, int bits, std::shared_ptr<SharedPixels> pixels)
        : width(w), height(h), bitsPixel(bits), pixels_(std::move(pixels)) {}
    static std::size_t PixelCount(int w, int h) {
        return static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    }
    // The pixels to read.
    Surface View() const { return {pixels_->Rows(), width, height, pixels_->Stride()}; }
    // The pixels to draw into. Pixels an image list shares are copied first,
    // so that the list's cells stay as they were added.
    Surface WriteView();
    const std::shared_ptr<SharedPixels>& Pixels() const { return pixels_; }
    // Called before a drawing that covers every pixel: a blank bitmap's
    // pages are then made in one call, not one fault each (the first
    // composition of a screen into a new 800 x 480 surface).
    void PrepareWhole();

    int width;
    int height;
    int bitsPixel;  // as created; reported by GetObjectW
    bool selected = false;
    // Changes whenever a drawing call changes the pixels (SurfaceWriteStamp).
    std::uint64_t writeStamp = NextWriteStamp();

private:
    std::shared_ptr<SharedPixels> pixels_;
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
    // Called by every drawing call that changed pixels: stamps the surface
    // (SurfaceWriteStamp) and reports the changed rectangle (given in
    // surface coordinates) to an external surface's owner.
    void Damage(const RECT& changed);
    std::uint64_t WriteStamp() const;

    std::shared_ptr<BitmapObject> bitmap;
    std::shared_ptr<FontObject> font;
    std::shared_ptr<BrushObject> brush;
    bool external = false;
    SurfaceTarget target;
    // An external surface's stamp when its owner keeps none.
    std::uint64_t ownStamp = 0;
    // Where changed rectangles go while logged (LogSurfaceChanges).
    std::vector<RECT>* changeLog = nullptr;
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
        std::shared_ptr<SharedPixels> strip;
        int left = 0;           // the cell's first column in the strip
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
