// Glyphs on Windows: rendered by the system's font engine (GDI) from the
// same Korean faces as on Linux (fonts-nanum, installed in the system's
// font folder), kept and blended by our library as there. The system gives
// 65 levels of coverage where FreeType gives 256, and hints on its own.
#include "platform/graphics/font_engine.h"

#include <map>
#include <tuple>
#include <utility>

#include "platform/graphics/win32/native_glyphs.h"

namespace platform::gdi {

namespace {

constexpr LONG kBoldFrom = 600;

std::u16string FaceOf(const LOGFONTW& logFont) {
    std::u16string name;
    for (int i = 0; i < LF_FACESIZE && logFont.lfFaceName[i] != 0; ++i) {
        name.push_back(logFont.lfFaceName[i]);
    }
    return name;
}

std::u16string SystemFaceName() {
    const std::string_view name = kSystemFaceName;
    return std::u16string(name.begin(), name.end());
}

}  // namespace

// The system's font behind a FontFace.
class SharedFaceFile {
public:
    explicit SharedFaceFile(std::unique_ptr<native::SystemFont> font) : font_(std::move(font)) {}
    native::SystemFont& Font() { return *font_; }

private:
    std::unique_ptr<native::SystemFont> font_;
};

FontFace::~FontFace() = default;

std::shared_ptr<FontFace> FontFace::Open(const LOGFONTW& logFont) {
    std::u16string face = FaceOf(logFont);
    if (face.empty()) {
        face = SystemFaceName();
    }
    const bool bold = logFont.lfWeight >= kBoldFrom;
    const LONG height = logFont.lfHeight == 0 ? kSystemFontHeight : logFont.lfHeight;

    // Faces are shared between fonts of the same description.
    static std::mutex cacheMutex;
    static auto* cache =
        new std::map<std::tuple<std::u16string, bool, LONG>, std::weak_ptr<FontFace>>();
    std::lock_guard cacheLock(cacheMutex);
    const auto key = std::make_tuple(face, bold, height);
    if (auto existing = (*cache)[key].lock()) {
        return existing;
    }
    // A face the system does not have is our system face, as on Linux.
    std::unique_ptr<native::SystemFont> font = native::SystemFont::Open(face, height, bold);
    if (font == nullptr) {
        font = native::SystemFont::Open(SystemFaceName(), height, bold);
    }
    if (font == nullptr) {
        return nullptr;
    }
    std::shared_ptr<FontFace> opened(new FontFace());
    opened->ascent_ = font->Ascent();
    opened->lineHeight_ = height > 0 ? static_cast<int>(height) : font->Ascent() + font->Descent();
    opened->file_ = std::make_shared<SharedFaceFile>(std::move(font));
    (*cache)[key] = opened;
    return opened;
}

const Glyph& FontFace::GlyphOf(char32_t character) {
    auto found = glyphs_.find(character);
    if (found != glyphs_.end()) {
        return found->second;
    }
    native::GlyphImage image = file_->Font().Render(character);
    Glyph glyph;
    glyph.advance = image.advance;
    glyph.left = image.left;
    glyph.top = image.top;
    glyph.width = image.width;
    glyph.height = image.height;
    glyph.coverage = std::move(image.coverage);
    glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * glyph.height + kCoverageSlack, 0);
    glyph.ink.resize(static_cast<std::size_t>(glyph.height));
    for (int y = 0; y < glyph.height; ++y) {
        const std::uint8_t* row = glyph.coverage.data() + static_cast<std::size_t>(y) * glyph.width;
        int first = 0;
        while (first < glyph.width && row[first] == 0) {
            ++first;
        }
        int last = glyph.width;
        while (last > first && row[last - 1] == 0) {
            --last;
        }
        glyph.ink[static_cast<std::size_t>(y)] = {first, last};
    }
    return glyphs_.emplace(character, std::move(glyph)).first->second;
}

}  // namespace platform::gdi
