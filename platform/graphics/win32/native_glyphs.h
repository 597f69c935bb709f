// Glyphs from the system's font engine (GDI), for the font engine's twin on
// Windows. Neutral types only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::native {

struct GlyphImage {
    int advance = 0;
    int left = 0;  // bitmap's left edge from the origin
    int top = 0;   // bitmap's top edge above the baseline
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;  // width x height, 0 to 255, row after row
};

// One font of the system at one size, with a device context of its own. Not
// for two threads at once.
class SystemFont {
public:
    // The face by name (Korean character set, anti-aliased), bold or not; a
    // positive height is the cell height, a negative one the character
    // height, as in a LOGFONT. Null when the system gives no font of that
    // face: it would substitute another one.
    static std::unique_ptr<SystemFont> Open(const std::u16string& face, int height, bool bold);
    ~SystemFont();
    SystemFont(const SystemFont&) = delete;
    SystemFont& operator=(const SystemFont&) = delete;

    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    // The character's glyph as the system renders it in 65 grey levels,
    // widened to 256; an empty image with an advance for a blank one.
    GlyphImage Render(char32_t character);

private:
    SystemFont() = default;

    std::uintptr_t dc_ = 0;
    std::uintptr_t font_ = 0;
    std::uintptr_t previous_ = 0;
    int ascent_ = 0;
    int descent_ = 0;
};

}  // namespace platform::native
