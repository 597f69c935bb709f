// Text from the system's font engine: the Korean face is there, a Hangul
// syllable has ink, coverage spans our 0 to 255, and the stock font stays
// ours (NanumGothic, Korean character set) whatever the system's is.
#include <algorithm>
#include <string>

#include "platform/graphics/font_engine.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/win32/native_glyphs.h"
#include "tests/win32/check.h"

namespace {

// Each face must open at height 20 in both plain and bold, while a face the system lacks must
// yield nullptr.
void TheKoreanFacesAreInstalled() {
    // The system would substitute another face for a missing one: Open
    // refuses that.
    for (const char16_t* face : {u"NanumGothic", u"NanumBarunGothic"}) {
        for (const bool bold : {false, true}) {
            CHECK(platform::native::SystemFont::Open(face, 20, bold) != nullptr);
        }
    }
    CHECK(platform::native::SystemFont::Open(u"No Such Face", 20, false) == nullptr);
}

void HangulGlyphsHaveInk() {
    LOGFONTW description{};
    // The stock SYSTEM_FONT is described, then reused at height 23 and weight 700, so a bold face
    // is opened.
    GetObjectW(GetStockObject(SYSTEM_FONT), sizeof description, &description);
    CHECK(std::u16string(description.lfFaceName) == u"NanumGothic");
    CHECK_EQ(description.lfCharSet, HANGEUL_CHARSET);
    description.lfHeight = 23;
    description.lfWeight = 700;
    const auto face = platform::gdi::FontFace::Open(description);
    CHECK(face != nullptr);
    if (face == nullptr) {
        return;
    }
    // The ascent must lie inside the 23-pixel line, and the line height must equal the requested
    // lfHeight.
    CHECK(face->Ascent() > 0 && face->Ascent() < 23);
    CHECK_EQ(face->LineHeight(), 23);
    // These are the first, a middle and the last Hangul syllable, from U+AC00 to U+D7A3.
    for (const char32_t syllable : {U'\uAC00', U'\uD55C', U'\uD7A3'}) {
        const platform::gdi::Glyph& glyph = face->GlyphOf(syllable);
        CHECK(glyph.width > 4 && glyph.height > 4 && glyph.advance >= glyph.width);
        CHECK(glyph.top > 0 && glyph.top <= face->Ascent() + 1);
        const auto ink = std::count_if(glyph.coverage.begin(), glyph.coverage.end(),
                                       [](std::uint8_t c) { return c != 0; });
        // More inked coverage cells than the glyph is wide means the ink covers more than a single
        // row.
        CHECK(ink > glyph.width);
        // The system's 64 is our 255: a bold stroke is solid somewhere.
        CHECK(*std::max_element(glyph.coverage.begin(), glyph.coverage.end()) == 255);
        // The glyph holds one ink entry for each of its rows.
        CHECK(glyph.ink.size() == static_cast<std::size_t>(glyph.height));
    }
    const platform::gdi::Glyph& space = face->GlyphOf(U' ');
    // A space moves the pen forward but has no bitmap.
    CHECK(space.advance > 0 && space.width == 0);
}

void DrawnTextLandsInItsRectangle() {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 100, 40);
    SelectObject(dc, bitmap);
    RECT all{0, 0, 100, 40};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    // Black text is drawn on a transparent background over a white 100 by 40 bitmap, so every
    // non-white pixel is ink, and all of it must fall inside this rectangle.
    RECT text{10, 5, 90, 35};
    DrawTextW(dc, u"\uD55C\uAE00", -1, &text, DT_LEFT | DT_TOP | DT_SINGLELINE);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (GetPixel(dc, x, y) != RGB(255, 255, 255)) {
                const bool within = x >= 10 && x < 90 && y >= 5 && y < 35;
                ++(within ? inside : outside);
            }
        }
    }
    CHECK(inside > 20);
    CHECK_EQ(outside, 0);
    // The DC is deleted first, so the bitmap is no longer selected into any DC when it is deleted.
    DeleteDC(dc);
    DeleteObject(bitmap);
}

}  // namespace

int main() {
    TheKoreanFacesAreInstalled();
    HangulGlyphsHaveInk();
    DrawnTextLandsInItsRectangle();
    return wintest::Finish("glyphs_test");
}
