// Device contexts, object selection and lifetime, and the simple objects.
#include "platform/graphics/gdi_objects.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "platform/graphics/gdi.h"
#include "platform/graphics/pixel565.h"
#include "platform/graphics/pixel_vector.h"
#include "platform/graphics/surface_changes.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/memory_pages.h"

namespace platform::gdi {

namespace {

// What a fresh memory context holds, as on the unit: a one-pixel bitmap, so
// drawing before a bitmap is selected changes nothing that matters.
std::shared_ptr<BitmapObject> StockBitmap() {
    // The shared pointer is made on the heap and never deleted, so the stock bitmap outlives
    // static destruction; it is created and registered on the first call, and every fresh memory
    // context then shares this one object.
    static auto* stock = [] {
        auto bitmap = std::make_shared<BitmapObject>(1, 1, 16);
        // Being stock lets it be selected into any number of contexts, since SelectObject skips
        // the selected test for stock bitmaps, and makes DeleteObject report success without
        // removing its handle.
        bitmap->stock = true;
        Register(bitmap);
        return new std::shared_ptr<BitmapObject>(bitmap);
    }();
    return *stock;
}

// A memory context starts with the stock bitmap, the system font and no brush; DrawTextW-style
// callers therefore always find a font, and SelectObject always finds a previous bitmap to hand
// back.
std::shared_ptr<DcObject> NewDc() {
    auto dc = std::make_shared<DcObject>();
    dc->bitmap = StockBitmap();
    dc->font = SystemFont();
    Register(dc);
    return dc;
}

// The stride must cover a whole row: a width of 320 with a stride of 300 is refused, since its
// rows would overlap.
bool UsableTarget(const SurfaceTarget& target) {
    return target.pixels != nullptr && target.width > 0 && target.height > 0 &&
           target.stridePixels >= target.width;
}

// A context's new surface gets a stamp no other surface has had: its
// owner's stamp if it was never given one, else the context's own.
void StampNewTarget(DcObject& dc) {
    // NextWriteStamp never returns zero, so a shared stamp still at zero has never been given one;
    // a shared stamp already set is left alone so that the owner's own writes and this context's
    // keep one sequence.
    if (dc.target.writeStamp == nullptr) {
        dc.ownStamp = NextWriteStamp();
    } else if (*dc.target.writeStamp == 0) {
        *dc.target.writeStamp = NextWriteStamp();
    }
}

// Large enough for any screen or strip, small enough that sizes never overflow.
constexpr long long kMaxBitmapPixels = 64LL * 1024 * 1024;

// The product is taken in long long so it cannot overflow int: 8192 x 8192 is exactly 67,108,864
// pixels and allowed, 8192 x 8193 is refused.
bool SizeAllowed(int width, int height) {
    return width > 0 && height > 0 &&
           static_cast<long long>(width) * static_cast<long long>(height) <= kMaxBitmapPixels;
}

}  // namespace

// Made once and never freed, like the stock bitmap; the value-initialised record leaves every
// other field zero, including the array after the name, so the face name stays zero-terminated.
std::shared_ptr<FontObject> SystemFont() {
    static auto* system = [] {
        LOGFONTW logFont{};
        logFont.lfHeight = kSystemFontHeight;
        logFont.lfWeight = FW_NORMAL;
        logFont.lfCharSet = HANGEUL_CHARSET;
        const std::u16string_view name = u"NanumGothic";
        std::copy(name.begin(), name.end(), logFont.lfFaceName);
        auto font = std::make_shared<FontObject>(logFont);
        font->stock = true;
        Register(font);
        return new std::shared_ptr<FontObject>(font);
    }();
    return *system;
}

// The face is opened on first use only; when FontFace::Open gives null, face_ stays null and the
// next call tries again.
std::shared_ptr<FontFace> FontObject::Face() {
    if (!face_) {
        face_ = FontFace::Open(logFont);
    }
    return face_;
}

// Pixels are always 16-bit with a stride equal to the width; bitsPixel only records the depth that
// was asked for (16, 24 or 32), which GetObjectW reports back. The vector is moved into the Bmp565
// so the rows live as long as the shared pixels.
BitmapObject::BitmapObject(int w, int h, int bits) : width(w), height(h), bitsPixel(bits) {
    auto blank = std::make_shared<PixelVector>(PixelCount(w, h));
    std::uint16_t* rows = blank->data();
    pixels_ = std::make_shared<SharedPixels>(Bmp565{w, h, w, rows, std::move(blank)});
}

// Runs once per bitmap over every row including stride padding: a 320 x 240 bitmap prepares 320 *
// 240 * 2 = 153,600 bytes.
void BitmapObject::PrepareWhole() {
    if (!prepared_) {
        prepared_ = true;
        const Surface whole = View();
        PrepareForWriting(whole.pixels, static_cast<std::size_t>(whole.stride) *
                                            static_cast<std::size_t>(height) *
                                            sizeof(std::uint16_t));
    }
}

// Copy-on-write: while another holder shares the pixels, each row is copied into a private vector
// with the stride equal to the width, so drawing here never changes the cells an image list took
// from this bitmap.
Surface BitmapObject::WriteView() {
    // Shared only with image lists, which hold the pixels too.
    if (pixels_.use_count() > 1) {
        const Surface shared = View();
        auto own = std::make_shared<PixelVector>(PixelCount(width, height));
        for (int y = 0; y < height; ++y) {
            std::copy_n(shared.Row(y), width, own->data() + static_cast<std::ptrdiff_t>(y) * width);
        }
        std::uint16_t* rows = own->data();
        pixels_ =
            std::make_shared<SharedPixels>(Bmp565{width, height, width, rows, std::move(own)});
        // A fresh private vector counts as prepared, so PrepareWhole never runs over it.
        prepared_ = true;
    }
    return View();
}

// The view used for drawing: an external target is written in place, a bitmap goes through
// WriteView and may be copied first. ReadView never copies, so reading a source keeps its pixels
// shared.
Surface DcObject::View() {
    if (external) {
        return {target.pixels, target.width, target.height, target.stridePixels};
    }
    return bitmap->WriteView();
}

Surface DcObject::ReadView() const {
    if (external) {
        return {target.pixels, target.width, target.height, target.stridePixels};
    }
    return bitmap->View();
}

// The stamp is advanced on every change, logged or not, and goes to the same place WriteStamp
// reads: the bitmap, the target's shared stamp, or ownStamp.
void DcObject::Damage(const RECT& changed) {
    const std::uint64_t stamp = NextWriteStamp();
    if (!external) {
        bitmap->writeStamp = stamp;
    } else if (target.writeStamp != nullptr) {
        *target.writeStamp = stamp;
    } else {
        ownStamp = stamp;
    }
    // With neither a change log nor a damage callback there is nothing to report beyond the stamp.
    if (changeLog == nullptr && (!external || !target.onDamage)) {
        return;
    }
    const Surface view = ReadView();
    // Clipped to the surface: a change of {-5, 10, 400, 20} on a 320 x 240 surface is reported as
    // {0, 10, 320, 20}.
    const RECT clipped{std::max<LONG>(changed.left, 0), std::max<LONG>(changed.top, 0),
                       std::min<LONG>(changed.right, view.width),
                       std::min<LONG>(changed.bottom, view.height)};
    // A change lying wholly outside the surface is stamped but not reported.
    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) {
        return;
    }
    if (changeLog != nullptr) {
        changeLog->push_back(clipped);
    }
    if (external && target.onDamage) {
        target.onDamage(clipped);
    }
}

std::uint64_t DcObject::WriteStamp() const {
    if (!external) {
        return bitmap->writeStamp;
    }
    return target.writeStamp != nullptr ? target.writeStamp->load() : ownStamp;
}

// One counter for the process, pre-incremented, so the first stamp is 1 and zero can mark a
// surface never stamped; atomic because different threads draw with different contexts.
std::uint64_t NextWriteStamp() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// A context is tried before a bitmap; keepAlive holds the object the view came from, so the pixels
// stay alive while the caller copies even if the handle is deleted meanwhile.
bool SourceView(HANDLE source, Surface& view, std::shared_ptr<void>& keepAlive) {
    if (auto dc = Find<DcObject>(source)) {
        view = dc->ReadView();
        keepAlive = dc;
        return true;
    }
    if (auto bitmap = Find<BitmapObject>(source)) {
        view = bitmap->View();
        keepAlive = bitmap;
        return true;
    }
    return false;
}

}  // namespace platform::gdi

using namespace platform::gdi;

HDC CreateCompatibleDC(HDC hdc) {
    // Every context draws in the display format, so the model context only
    // has to be valid when one is given.
    if (hdc != nullptr && !Find<DcObject>(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<HDC>(NewDc()->handle);
}

// The handle goes first, then the bitmap's selected flag is cleared so another context may select
// it; objects whose handles were already deleted are released here once nothing else holds them.
BOOL DeleteDC(HDC hdc) {
    auto dc = std::dynamic_pointer_cast<DcObject>(platform::FindHandle(hdc));
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    platform::RemoveHandle(hdc);
    dc->bitmap->selected = false;
    dc->bitmap.reset();
    dc->font.reset();
    dc->brush.reset();
    return TRUE;
}

// The object's kind is tried as bitmap, then font, then brush; on success the handle of the object
// it replaced is returned.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    auto dc = Find<DcObject>(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (auto bitmap = Find<BitmapObject>(object)) {
        // An external context draws to its target, so it takes no bitmap.
        if (dc->external) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (bitmap == dc->bitmap) {
            return bitmap->handle;
        }
        // A bitmap can be in one context at a time; selecting the one already there just returns
        // its own handle.
        if (bitmap->selected && !bitmap->stock) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        HGDIOBJ previous = dc->bitmap->handle;
        dc->bitmap->selected = false;
        bitmap->selected = true;
        dc->bitmap = bitmap;
        return previous;
    }
    if (auto font = Find<FontObject>(object)) {
        HGDIOBJ previous = dc->font->handle;
        dc->font = font;
        return previous;
    }
    if (auto brush = Find<BrushObject>(object)) {
        // Null when no brush was selected before, as in a fresh context.
        HGDIOBJ previous = dc->brush ? dc->brush->handle : nullptr;
        dc->brush = brush;
        return previous;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// Contexts, image lists and icons have their own release calls and are refused here. Otherwise
// only the handle is removed; a context that has the object selected keeps it alive until it
// selects something else or is deleted.
BOOL DeleteObject(HGDIOBJ object) {
    auto found = Find<GdiObject>(object);
    if (!found || std::dynamic_pointer_cast<DcObject>(found) ||
        std::dynamic_pointer_cast<ImageListObject>(found) ||
        std::dynamic_pointer_cast<IconObject>(found)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (found->stock) {
        return TRUE;
    }
    platform::RemoveHandle(object);
    return TRUE;
}

// The system font is the only stock object served.
HGDIOBJ GetStockObject(int which) {
    if (which == SYSTEM_FONT) {
        return SystemFont()->handle;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// A null buffer asks for the record's size whatever `size` says; otherwise the copy is clamped to
// [0, record size], so a size of 10 copies only the first 10 bytes.
int GetObjectW(HGDIOBJ object, int size, void* buffer) {
    auto copyOut = [&](const void* record, int recordSize) {
        if (buffer == nullptr) {
            return recordSize;
        }
        const int copied = std::clamp(size, 0, recordSize);
        std::memcpy(buffer, record, static_cast<std::size_t>(copied));
        return copied;
    };
    if (auto font = Find<FontObject>(object)) {
        return copyOut(&font->logFont, sizeof(LOGFONTW));
    }
    if (auto bitmap = Find<BitmapObject>(object)) {
        BITMAP record{};
        record.bmWidth = bitmap->width;
        record.bmHeight = bitmap->height;
        // Rows of the platform's device bitmaps are padded to 16 bits.
        record.bmWidthBytes = ((bitmap->width * bitmap->bitsPixel + 15) / 16) * 2;
        record.bmPlanes = 1;
        record.bmBitsPixel = static_cast<WORD>(bitmap->bitsPixel);
        return copyOut(&record, sizeof(BITMAP));
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    if (!Find<DcObject>(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!SizeAllowed(width, height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Compatible bitmaps are always in the display format, whatever the model context.
    auto bitmap = std::make_shared<BitmapObject>(width, height, 16);
    return static_cast<HBITMAP>(Register(bitmap));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (planes != 1 || (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) ||
        !SizeAllowed(width, height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_shared<BitmapObject>(width, height, static_cast<int>(bitsPerPixel));
    if (bits != nullptr) {
        const Surface pixels = bitmap->View();
        const auto* bytes = static_cast<const std::uint8_t*>(bits);
        // Width 5 at 24 bits: 120 bits, (120 + 15) / 16 = 8 words, 16 bytes, the 15 bytes of
        // pixels padded to an even count.
        const std::size_t rowBytes =
            ((static_cast<std::size_t>(width) * bitsPerPixel + 15) / 16) * 2;
        // One loop per depth, so that each runs without a test per pixel (the
        // slide show converts a 24-bit picture every time it is drawn).
        auto convert = [&](auto pixelOf) {
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* row = bytes + rowBytes * static_cast<std::size_t>(y);
                std::uint16_t* out = pixels.Row(y);
                for (int x = 0; x < width; ++x) {
                    out[x] = pixelOf(row, static_cast<std::size_t>(x));
                }
            }
        };
        // The source bytes are blue, green, red; RGB reorders them before the conversion to
        // RGB565, and a 32-bit pixel's fourth byte is never read.
        auto fromColour = [](const std::uint8_t* p) {
            return platform::ToRgb565(RGB(p[2], p[1], p[0]));
        };
        if (bitsPerPixel == 16) {
            // Two bytes, low one first, taken as RGB565 as they stand.
            convert([](const std::uint8_t* row, std::size_t x) {
                return static_cast<std::uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
            });
        } else if (bitsPerPixel == 24) {
            convert(
                [&](const std::uint8_t* row, std::size_t x) { return fromColour(row + 3 * x); });
        } else {
            convert(
                [&](const std::uint8_t* row, std::size_t x) { return fromColour(row + 4 * x); });
        }
    }
    return static_cast<HBITMAP>(Register(bitmap));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    // Colours are kept to their low 24 bits, as are text and background colours below.
    return static_cast<HBRUSH>(Register(std::make_shared<BrushObject>(colour & 0xFFFFFF)));
}

// The record is copied; the face itself is opened only when the font is first drawn with.
HFONT CreateFontIndirectW(const LOGFONTW* logFont) {
    if (logFont == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HFONT>(Register(std::make_shared<FontObject>(*logFont)));
}

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
    auto dc = Find<DcObject>(hdc);
    if (!dc) {
        // The previous colour is returned on success; this value marks a handle that is not a
        // context.
        return 0xFFFFFFFF;  // CLR_INVALID
    }
    return std::exchange(dc->textColour, colour & 0xFFFFFF);
}

COLORREF SetBkColor(HDC hdc, COLORREF colour) {
    auto dc = Find<DcObject>(hdc);
    if (!dc) {
        return 0xFFFFFFFF;
    }
    return std::exchange(dc->backColour, colour & 0xFFFFFF);
}

int SetBkMode(HDC hdc, int mode) {
    auto dc = Find<DcObject>(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Returns the previous mode, or 0 when the context or the mode is not valid.
    return std::exchange(dc->backMode, mode);
}

int SetStretchBltMode(HDC hdc, int mode) {
    auto dc = Find<DcObject>(hdc);
    // The mode is only range-checked and stored; the previous mode is returned.
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return std::exchange(dc->stretchMode, mode);
}

// The context keeps the stock bitmap, which SelectObject never replaces for an external context,
// and draws straight into the target.
HDC platform::CreateSurfaceDC(SurfaceTarget target) {
    if (!UsableTarget(target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto dc = NewDc();
    dc->external = true;
    dc->target = std::move(target);
    StampNewTarget(*dc);
    return static_cast<HDC>(dc->handle);
}

// Only external contexts can change target; the new one gets a stamp by the same rule as at
// creation.
BOOL platform::RetargetSurfaceDC(HDC hdc, SurfaceTarget target) {
    auto dc = Find<DcObject>(hdc);
    if (!dc || !dc->external || !UsableTarget(target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dc->target = std::move(target);
    StampNewTarget(*dc);
    return TRUE;
}

std::uint64_t platform::SurfaceWriteStamp(HDC hdc) {
    auto dc = Find<DcObject>(hdc);
    // Zero for an unknown handle, a value no real stamp takes.
    return dc ? dc->WriteStamp() : 0;
}

// The vector is not owned; it must outlive the logging, and a null pointer stops it.
bool platform::LogSurfaceChanges(HDC hdc, std::vector<RECT>* log) {
    auto dc = Find<DcObject>(hdc);
    if (!dc) {
        return false;
    }
    dc->changeLog = log;
    return true;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto region = std::make_shared<RegionObject>();
    // Edges given in either order make the same rectangle, as on the unit.
    region->region = Region::FromRect(std::min(left, right), std::min(top, bottom),
                                      std::max(left, right), std::max(top, bottom));
    return static_cast<HRGN>(Register(region));
}

int CombineRgn(HRGN dest, HRGN source1, HRGN source2, int mode) {
    auto target = Find<RegionObject>(dest);
    auto first = Find<RegionObject>(source1);
    if (!target || !first) {
        SetLastError(ERROR_INVALID_HANDLE);
        return RGN_ERROR;
    }
    // RGN_COPY needs no second source, so that handle is only looked up for the other modes.
    if (mode == RGN_COPY) {
        target->region = first->region;
        return target->region.Kind();
    }
    auto second = Find<RegionObject>(source2);
    if (!second || mode < RGN_AND || mode > RGN_DIFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return RGN_ERROR;
    }
    // Computed aside first, so the destination may be one of the sources.
    Region combined = Region::Combine(first->region, second->region, mode);
    target->region = std::move(combined);
    return target->region.Kind();
}

BOOL PtInRegion(HRGN region, int x, int y) {
    auto found = Find<RegionObject>(region);
    return found && found->region.Contains(x, y) ? TRUE : FALSE;
}

int GetRgnBox(HRGN region, RECT* box) {
    auto found = Find<RegionObject>(region);
    if (!found || box == nullptr) {
        return RGN_ERROR;
    }
    *box = found->region.Box();
    return found->region.Kind();
}

// The right and bottom edges are outside: {0, 0, 10, 10} holds (9, 9) but not (10, 5).
BOOL PtInRect(const RECT* rect, POINT point) {
    return rect != nullptr && point.x >= rect->left && point.x < rect->right &&
                   point.y >= rect->top && point.y < rect->bottom
               ? TRUE
               : FALSE;
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (rect == nullptr) {
        return FALSE;
    }
    *rect = {left, top, right, bottom};
    return TRUE;
}

BOOL IsRectEmpty(const RECT* rect) {
    // A null rectangle counts as empty, as does one whose right or bottom edge is not past its
    // left or top.
    return rect == nullptr || rect->left >= rect->right || rect->top >= rect->bottom ? TRUE : FALSE;
}

BOOL IntersectRect(RECT* result, const RECT* a, const RECT* b) {
    if (result == nullptr || a == nullptr || b == nullptr) {
        return FALSE;
    }
    // Computed aside before writing, so `result` may be `a` or `b`; an empty overlap zeroes the
    // result and gives FALSE.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *result = {0, 0, 0, 0};
        return FALSE;
    }
    *result = r;
    return TRUE;
}

BOOL UnionRect(RECT* result, const RECT* a, const RECT* b) {
    if (result == nullptr || a == nullptr || b == nullptr) {
        return FALSE;
    }
    if (IsRectEmpty(a) && IsRectEmpty(b)) {
        *result = {0, 0, 0, 0};
        return FALSE;
    }
    // One empty side is ignored: a = {0, 0, 0, 5} with b = {2, 2, 4, 4} gives b.
    if (IsRectEmpty(a) || IsRectEmpty(b)) {
        *result = IsRectEmpty(a) ? *b : *a;
        return TRUE;
    }
    *result = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                   std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    return TRUE;
}
