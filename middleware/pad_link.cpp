/*
 * Maps the two programme-associated-data sections into the player through one shared PadLink and
 * copies the label text and the slide out of them on request. InitPAD fills the handles and views
 * that ReadDLS and ReadSLS read from, and ClosePAD empties them. A read before InitPAD, or after
 * ClosePAD, finds a null view and returns FALSE. Slide sizes in the header come from the other
 * process and are checked before any copy.
 */
#include "middleware/pad_link.h"

#include <cstdint>
#include <cstring>

#include "middleware/section_view.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/objects.h"

using namespace link_protocol;

namespace {

// A section whose mapping fails stays in `section`, so that ClosePAD can close it.
BOOL CreateAndMap(const char16_t* name, DWORD size, HANDLE& section, BYTE*& view) {
    section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
    if (section == nullptr) {
        return FALSE;
    }
    // By its expected size: a smaller section of that name fails the mapping.
    view = static_cast<BYTE*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, size));
    return view != nullptr ? TRUE : FALSE;
}

// Copied byte by byte, so a header field need not be aligned in the view.
std::int32_t ReadS32(const BYTE* at) {
    std::int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

// One PadLink per process, built on first use.
PadLink& ThePadLink() {
    static PadLink link;
    return link;
}

BOOL InitPAD() {
    // A second start must not leak the first start's mappings.
    ClosePAD();
    PadLink& pad = ThePadLink();
    if (!CreateAndMap(kSlideSectionName, kSlideSectionSize, pad.slideSection, pad.slideView)) {
        return FALSE;
    }
    if (!CreateAndMap(kLabelSectionName, kLabelSectionSize, pad.labelSection, pad.labelView)) {
        return FALSE;
    }
    // Set only once both views exist; TDMB_Close checks it before calling ClosePAD.
    pad.mapped = true;
    return TRUE;
}

BOOL ClosePAD() {
    PadLink& pad = ThePadLink();
    UnmapAndClose(pad.slideSection, pad.slideView);
    UnmapAndClose(pad.labelSection, pad.labelView);
    pad.mapped = false;
    return TRUE;
}

BOOL ReadDLS(BYTE* text) {
    const PadLink& pad = ThePadLink();
    if (pad.labelView == nullptr || text == nullptr) {
        return FALSE;
    }
    // Always the full label size, whatever length of text the middleware wrote; no terminator is
    // added.
    std::memcpy(text, pad.labelView, kLabelTextBytes);
    return TRUE;
}

BOOL ReadSLS(int* width, int* height, BYTE* pixels, std::size_t capacity) {
    const PadLink& pad = ThePadLink();
    if (pad.slideView == nullptr || width == nullptr || height == nullptr) {
        return FALSE;
    }
    const std::int32_t w = ReadS32(pad.slideView + kSlideWidthOffset);
    const std::int32_t h = ReadS32(pad.slideView + kSlideHeightOffset);
    // The smaller of the caller's capacity and the pixel area bounds the slide. Without a buffer
    // only the pixel area does, so a header is checked the same way whether or not pixels are
    // wanted.
    const std::size_t limit =
        pixels != nullptr && capacity < kSlideMaxPixelBytes ? capacity : kSlideMaxPixelBytes;
    // The pixel count of two non-negative 32-bit sizes fits 64 bits; it is
    // compared before it is multiplied by the pixel size, which could wrap.
    const std::uint64_t pixelCount =
        w < 0 || h < 0 ? 0 : static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    // At 3 bytes a pixel and a capacity of 300, a 10 x 10 slide (100 pixels, 100 <= 300 / 3) is
    // copied in full; 10 x 11 is refused.
    if (w < 0 || h < 0 || pixelCount > limit / kSlideBytesPerPixel) {
        NKDbgPrintfW(u"[TDMB_IF] Slide %d x %d refused\r\n", w, h);
        return FALSE;
    }
    const std::uint64_t bytes = pixelCount * kSlideBytesPerPixel;
    *width = w;
    *height = h;
    if (pixels != nullptr) {
        std::memcpy(pixels, pad.slideView + kSlidePixelsOffset, static_cast<std::size_t>(bytes));
    }
    return TRUE;
}
