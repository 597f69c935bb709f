#include "platform/graphics/font_engine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "platform/kernel/text.h"

namespace platform::gdi {

namespace {

constexpr LONG kBoldFrom = 600;

// A face file read with pread. FT_New_Face maps the whole file, once for each
// font, and as glyphs from all over it are drawn its pages stay resident: up
// to 4.6 MB a font with our Korean faces. Through a stream FreeType reads
// only the tables it keeps and, for each glyph, the few bytes of its outline.
class FaceStream {
public:
    FaceStream(const FaceStream&) = delete;
    FaceStream& operator=(const FaceStream&) = delete;
    ~FaceStream() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    // Null when the file cannot be opened.
    static std::unique_ptr<FaceStream> Open(const std::string& path) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return nullptr;
        }
        std::unique_ptr<FaceStream> opened(new FaceStream(fd));
        struct stat status {};
        if (fstat(fd, &status) != 0 || status.st_size <= 0) {
            return nullptr;
        }
        opened->stream_.size = static_cast<unsigned long>(status.st_size);
        opened->stream_.descriptor.value = fd;
        opened->stream_.read = &FaceStream::Read;
        // No close callback: the descriptor is ours, closed with this object
        // after the face is done.
        opened->stream_.close = nullptr;
        return opened;
    }

    FT_Stream Stream() { return &stream_; }

private:
    explicit FaceStream(int fd) : fd_(fd) {}

    // FreeType's reader: a count of zero asks only whether offset is a valid
    // position (zero for yes); otherwise the bytes read, where fewer than
    // count is taken as an error.
    static unsigned long Read(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                              unsigned long count) {
        if (count == 0) {
            return offset > stream->size ? 1 : 0;
        }
        const int fd = static_cast<int>(stream->descriptor.value);
        unsigned long done = 0;
        while (done < count) {
            const ssize_t got =
                pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            done += static_cast<unsigned long>(got);
        }
        return done;
    }

    int fd_ = -1;
    FT_StreamRec stream_{};
};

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

bool MatchFaceFile(FcConfig* config, const std::string& family, bool bold, FaceFile& found) {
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

// The file fontconfig picks for a family and weight, remembered for the
// process. fontconfig's configuration and the font caches it maps (a few
// megabytes, touched by every match) are loaded only for a description not
// seen before and released right after it: the program needs a handful of
// descriptions, all at start-up. Called under the face cache's lock.
bool FindFaceFile(const std::string& family, bool bold, FaceFile& found) {
    static auto* known = new std::map<std::pair<std::string, bool>, std::optional<FaceFile>>();
    const auto key = std::make_pair(family, bold);
    auto remembered = known->find(key);
    if (remembered == known->end()) {
        std::optional<FaceFile> file;
        if (FcConfig* config = FcInitLoadConfigAndFonts()) {
            FaceFile matched;
            if (MatchFaceFile(config, family, bold, matched)) {
                file = std::move(matched);
            }
            FcConfigDestroy(config);
#if defined(__GLIBC__)
            // Loading the configuration parses its files and builds the font
            // sets on the heap: give the freed pages back rather than keep
            // them resident in the allocator's free lists.
            malloc_trim(0);
#endif
        }
        remembered = known->emplace(key, std::move(file)).first;
    }
    if (!remembered->second) {
        return false;
    }
    found = *remembered->second;
    return true;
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

// One opened face file, shared by the fonts of every size drawn from it: the
// tables FreeType keeps for a face (character map, metrics, hinting
// programs) are read and held once, each font adding only its FT_Size.
class SharedFaceFile {
public:
    SharedFaceFile(const SharedFaceFile&) = delete;
    SharedFaceFile& operator=(const SharedFaceFile&) = delete;
    ~SharedFaceFile() {
        std::lock_guard lock(LibraryMutex());
        FT_Done_Face(face_);
    }

    // The opened file for the path and face index; null when FreeType cannot
    // open it. Called under the font cache's lock.
    static std::shared_ptr<SharedFaceFile> Open(const FaceFile& file) {
        static auto* opened =
            new std::map<std::pair<std::string, int>, std::weak_ptr<SharedFaceFile>>();
        const auto key = std::make_pair(file.path, file.index);
        if (auto existing = (*opened)[key].lock()) {
            return existing;
        }
        std::unique_ptr<FaceStream> stream = FaceStream::Open(file.path);
        if (stream == nullptr) {
            return nullptr;
        }
        std::lock_guard lock(LibraryMutex());
        FT_Library library = Library();
        FT_Face face = nullptr;
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        args.stream = stream->Stream();
        if (library == nullptr || FT_Open_Face(library, &args, file.index, &face) != 0) {
            return nullptr;
        }
        std::shared_ptr<SharedFaceFile> shared(new SharedFaceFile(std::move(stream), face));
        (*opened)[key] = shared;
        return shared;
    }

    FT_Face Face() const { return face_; }

private:
    SharedFaceFile(std::unique_ptr<FaceStream> stream, FT_Face face)
        : stream_(std::move(stream)), face_(face) {}

    std::unique_ptr<FaceStream> stream_;  // outlives face_
    FT_Face face_ = nullptr;
};

FontFace::~FontFace() {
    if (size_ != nullptr) {
        std::lock_guard lock(LibraryMutex());
        FT_Done_Size(static_cast<FT_Size>(size_));
    }
    // file_ goes after this, closing the face when no other font uses it.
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
    // Declared before the library lock: released after it, as its destructor
    // takes that lock.
    std::shared_ptr<SharedFaceFile> shared = SharedFaceFile::Open(file);
    if (shared == nullptr) {
        return nullptr;
    }
    std::lock_guard lock(LibraryMutex());
    FT_Face face = shared->Face();
    FT_Size size = nullptr;
    if (FT_New_Size(face, &size) != 0) {
        return nullptr;
    }
    FT_Activate_Size(size);
    FT_Size_RequestRec request{};
    // The unit's positive heights are cell heights (ascent plus descent), the
    // negative ones character heights (the em).
    request.type = height > 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
    request.height = static_cast<FT_Long>(height > 0 ? height : -height) * 64;
    if (FT_Request_Size(face, &request) != 0) {
        FT_Done_Size(size);
        return nullptr;
    }
    std::shared_ptr<FontFace> opened(new FontFace());
    opened->file_ = std::move(shared);
    opened->size_ = size;
    const FT_Size_Metrics& metrics = size->metrics;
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
    auto face = file_->Face();
    std::lock_guard lock(LibraryMutex());
    // Other fonts share the face: this one's size first.
    FT_Activate_Size(static_cast<FT_Size>(size_));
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
