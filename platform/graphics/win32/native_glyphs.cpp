/*
 * Renders single characters through GDI for the font engine. Open builds a font in the Korean
 * character set, selects it into a memory context of its own and refuses any face the system would
 * substitute. Render asks GetGlyphOutlineW for an 8-bit grey bitmap, strips the row padding and
 * widens the levels to 0 to 255. Handles are kept as plain integers.
 */
#include "platform/graphics/win32/native_glyphs.h"

#include <windows.h>

#include <algorithm>

namespace platform::native {

namespace {

constexpr int kBoldWeight = FW_BOLD;
// GGO_GRAY8_BITMAP gives 0 to 64.
constexpr unsigned kSystemLevels = 64;
constexpr unsigned kOurLevels = 255;
// GetGlyphOutlineW takes a single UTF-16 unit, so any character above this gets an empty image
// with no advance.
constexpr char32_t kLastOfFirstPlane = 0xFFFF;

HDC Dc(std::uintptr_t value) {
    return reinterpret_cast<HDC>(value);
}

// Handles travel as integers so the header can stay free of Windows types.
template <typename T>
std::uintptr_t Number(T handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace

std::unique_ptr<SystemFont> SystemFont::Open(const std::u16string& face, int height, bool bold) {
    // The name and its terminating zero must fit in LF_FACESIZE units; the zero-initialised
    // description supplies that zero.
    if (face.size() >= LF_FACESIZE) {
        return nullptr;
    }
    LOGFONTW description{};
    description.lfHeight = height;
    description.lfWeight = bold ? kBoldWeight : FW_NORMAL;
    description.lfCharSet = HANGUL_CHARSET;
    description.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    description.lfQuality = ANTIALIASED_QUALITY;
    std::copy(face.begin(), face.end(), description.lfFaceName);
    HFONT font = CreateFontIndirectW(&description);
    HDC dc = CreateCompatibleDC(nullptr);
    // It is built before the checks so that, on any failure, its destructor frees whichever of the
    // context and the font were created.
    std::unique_ptr<SystemFont> opened(new SystemFont());
    opened->dc_ = Number(dc);
    opened->font_ = Number(font);
    if (font == nullptr || dc == nullptr) {
        return nullptr;
    }
    opened->previous_ = Number(SelectObject(dc, font));
    // The system substitutes another face for one it does not have.
    wchar_t chosen[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, chosen);
    // A case-insensitive mismatch means the system substituted another face; null lets the caller
    // fall back to its system face.
    if (lstrcmpiW(chosen, description.lfFaceName) != 0) {
        return nullptr;
    }
    TEXTMETRICW metrics{};
    if (!GetTextMetricsW(dc, &metrics)) {
        return nullptr;
    }
    opened->ascent_ = metrics.tmAscent;
    opened->descent_ = metrics.tmDescent;
    return opened;
}

SystemFont::~SystemFont() {
    if (dc_ != 0) {
        // The original font is selected back first, because a font still selected into a context
        // must not be deleted.
        if (previous_ != 0) {
            SelectObject(Dc(dc_), reinterpret_cast<HGDIOBJ>(previous_));
        }
        DeleteDC(Dc(dc_));
    }
    if (font_ != 0) {
        DeleteObject(reinterpret_cast<HGDIOBJ>(font_));
    }
}

GlyphImage SystemFont::Render(char32_t character) {
    GlyphImage image;
    if (character > kLastOfFirstPlane) {
        return image;
    }
    // FIXED values are fraction then whole part, so {0, 1} is 1.0 and this matrix is the identity.
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS metrics{};
    // The first call passes no buffer and only returns the bitmap's size in bytes.
    const DWORD bytes = GetGlyphOutlineW(Dc(dc_), static_cast<UINT>(character), GGO_GRAY8_BITMAP,
                                         &metrics, 0, nullptr, &identity);
    if (bytes == GDI_ERROR) {
        return image;
    }
    image.advance = metrics.gmCellIncX;
    if (bytes == 0) {
        return image;  // blank: only its advance
    }
    std::vector<std::uint8_t> rows(bytes);
    if (GetGlyphOutlineW(Dc(dc_), static_cast<UINT>(character), GGO_GRAY8_BITMAP, &metrics, bytes,
                         rows.data(), &identity) == GDI_ERROR) {
        return image;
    }
    image.left = metrics.gmptGlyphOrigin.x;
    image.top = metrics.gmptGlyphOrigin.y;
    image.width = static_cast<int>(metrics.gmBlackBoxX);
    image.height = static_cast<int>(metrics.gmBlackBoxY);
    // Rows are padded to four bytes.
    const std::size_t pitch = (static_cast<std::size_t>(image.width) + 3) & ~std::size_t{3};
    // Example: a width of 5 gives a pitch of 8; a buffer shorter than pitch times height yields a
    // blank glyph that keeps its advance.
    if (pitch * static_cast<std::size_t>(image.height) > rows.size()) {
        GlyphImage blank;
        blank.advance = image.advance;
        return blank;
    }
    image.coverage.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Levels are clamped to 64 and rounded: 64 becomes (64*255+32)/64 = 255, 32 becomes
            // 128, and 1 becomes 4.
            const unsigned level = std::min<unsigned>(rows[y * pitch + x], kSystemLevels);
            image.coverage[static_cast<std::size_t>(y) * image.width + x] =
                static_cast<std::uint8_t>((level * kOurLevels + kSystemLevels / 2) / kSystemLevels);
        }
    }
    return image;
}

}  // namespace platform::native
