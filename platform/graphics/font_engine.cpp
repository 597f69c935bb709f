#include "platform/graphics/font_engine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <map>
#include <tuple>

#include "platform/kernel/text.h"

namespace platform::gdi {

namespace {

constexpr LONG kBoldFrom = 600;

std::mutex& LibraryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Never released: faces may be destroyed while statics go away.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library created = nullptr;
        if (FT_Init_FreeType(&created) != 0) {
            return static_cast<FT_Library>(nullptr);
        }
        return created;
    }();
    return library;
}

struct FaceFile {
    std::string path;
    int index = 0;
};

// One configuration for the process, kept for its whole life.
FcConfig* FontConfig() {
    static FcConfig* config = FcInitLoadConfigAndFonts();
    return config;
}

bool FindFaceFile(const std::string& family, bool bold, FaceFile& found) {
    FcConfig* config = FontConfig();
    if (config == nullptr) {
        return false;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        return false;
    }
    FcChar8* file = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        found.path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &found.index);
    }
    FcPatternDestroy(match);
    return ok;
}

std::string FamilyOf(const LOGFONTW& logFont) {
    std::u16string name;
    for (int i = 0; i < LF_FACESIZE && logFont.lfFaceName[i] != 0; ++i) {
        name.push_back(logFont.lfFaceName[i]);
    }
    return name.empty() ? std::string(kSystemFaceName) : ToUtf8(name);
}

int Round26Dot6(FT_Pos value) {
    return static_cast<int>((value + 32) >> 6);
}

}  // namespace

FontFace::~FontFace() {
    if (face_ != nullptr) {
        std::lock_guard lock(LibraryMutex());
        FT_Done_Face(static_cast<FT_Face>(face_));
    }
}

std::shared_ptr<FontFace> FontFace::Open(const LOGFONTW& logFont) {
    const std::string family = FamilyOf(logFont);
    const bool bold = logFont.lfWeight >= kBoldFrom;
    const LONG height = logFont.lfHeight == 0 ? kSystemFontHeight : logFont.lfHeight;

    // Faces are shared between fonts of the same description.
    static std::mutex cacheMutex;
    static auto* cache =
        new std::map<std::tuple<std::string, bool, LONG>, std::weak_ptr<FontFace>>();
    std::lock_guard cacheLock(cacheMutex);
    const auto key = std::make_tuple(family, bold, height);
    if (auto existing = (*cache)[key].lock()) {
        return existing;
    }

    FaceFile file;
    if (!FindFaceFile(family, bold, file) && !FindFaceFile(kSystemFaceName, bold, file)) {
        return nullptr;
    }
    std::lock_guard lock(LibraryMutex());
    FT_Library library = Library();
    FT_Face face = nullptr;
    if (library == nullptr || FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) {
        return nullptr;
    }
    FT_Size_RequestRec request{};
    // The unit's positive heights are cell heights (ascent plus descent), the
    // negative ones character heights (the em).
    request.type = height > 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
    request.height = static_cast<FT_Long>(height > 0 ? height : -height) * 64;
    if (FT_Request_Size(face, &request) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    std::shared_ptr<FontFace> opened(new FontFace());
    opened->face_ = face;
    const FT_Size_Metrics& metrics = face->size->metrics;
    opened->ascent_ = Round26Dot6(metrics.ascender);
    opened->lineHeight_ =
        height > 0 ? static_cast<int>(height) : opened->ascent_ - Round26Dot6(metrics.descender);
    (*cache)[key] = opened;
    return opened;
}

const Glyph& FontFace::GlyphOf(char32_t character) {
    auto found = glyphs_.find(character);
    if (found != glyphs_.end()) {
        return found->second;
    }
    Glyph glyph;
    auto face = static_cast<FT_Face>(face_);
    std::lock_guard lock(LibraryMutex());
    if (FT_Load_Char(face, character, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_GlyphSlot slot = face->glyph;
        glyph.advance = Round26Dot6(slot->advance.x);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(slot->bitmap.width);
        glyph.height = static_cast<int>(slot->bitmap.rows);
        glyph.coverage.assign(static_cast<std::size_t>(glyph.width) * glyph.height + kCoverageSlack,
                              0);
        glyph.ink.resize(static_cast<std::size_t>(glyph.height));
        for (int y = 0; y < glyph.height; ++y) {
            const unsigned char* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
            std::copy(row, row + glyph.width, glyph.coverage.begin() + y * glyph.width);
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
    }
    return glyphs_.emplace(character, std::move(glyph)).first->second;
}

}  // namespace platform::gdi

// fontconfig keeps a few bytes from parsing its configuration files that it
// never frees; sanitizer builds of every program that draws text are told
// to overlook them. Weak, so that a program may supply its own list.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" __attribute__((weak)) const char* __lsan_default_options() {
    return "print_suppressions=0";
}
