// Glyphs from FreeType, faces found with fontconfig; on Windows from the
// system's font engine (win32/font_engine.cpp). Internal to the library.
//
// A face at one pixel size renders each character once and keeps the
// anti-aliased coverage, so drawing the same text again (an outline takes
// eight passes) only blends cached glyphs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/graphics/gdi_types.h"
#include "platform/graphics/glyph_blend.h"

namespace platform::gdi {

class SharedFaceFile;

struct Glyph {
    int advance = 0;  // pixels to the next glyph's origin
    int left = 0;     // bitmap's left edge from the origin
    int top = 0;      // bitmap's top edge above the baseline
    int width = 0;
    int height = 0;
    // width x height coverage bytes row after row, followed by kCoverageSlack
    // zero bytes so that blending may read whole lanes past a row's end.
    std::vector<std::uint8_t> coverage;
    // Per row, the columns [first, last) that hold any coverage; first ==
    // last for a blank row. Painting skips what lies outside.
    struct Ink {
        int first = 0;
        int last = 0;
    };
    std::vector<Ink> ink;
};

class FontFace {
public:
    ~FontFace();
    // The face that fontconfig picks for the description: its face name (an
    // empty name or a name it does not know gives our system face), bold for
    // a weight of 600 and above. A positive height is the cell height, a
    // negative one the character height. Null when no face can be loaded.
    static std::shared_ptr<FontFace> Open(const LOGFONTW& logFont);

    const Glyph& GlyphOf(char32_t character);
    int Ascent() const { return ascent_; }
    int LineHeight() const { return lineHeight_; }
    std::mutex& Mutex() { return mutex_; }

private:
    FontFace() = default;

    // The face file, shared with the fonts of other sizes drawn from it, and
    // this font's size on it (an FT_Size, made active for each glyph load).
    std::shared_ptr<SharedFaceFile> file_;
    void* size_ = nullptr;
    int ascent_ = 0;
    int lineHeight_ = 0;
    std::mutex mutex_;
    std::unordered_map<char32_t, Glyph> glyphs_;
};

// Our system face when the description names none.
constexpr const char* kSystemFaceName = "NanumGothic";
constexpr LONG kSystemFontHeight = 16;

}  // namespace platform::gdi
