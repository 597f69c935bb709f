// The unit's ANSI code page (CP949) through the system's own converters,
// with the unit's rules for what they refuse: the system's default
// characters and best-fit look-alikes never appear.
#include <cstring>
#include <string_view>

#include "platform/kernel/text.h"
#include "platform/kernel/win32/native_text.h"

namespace platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char kUnmappable = '?';

bool IsSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit < 0xE000;
}
bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit < 0xDC00;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit < 0xE000;
}

// A lead byte (0x81 to 0xFE) takes the byte after it along, whatever that
// byte is, as the system reads double-byte text.
std::size_t CharacterLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    return lead >= 0x81 && lead <= 0xFE && text.size() >= 2 ? 2 : 1;
}

}  // namespace

std::u16string AnsiFieldToWide(const char* field, std::size_t fieldSize) {
    std::u16string out;
    if (field == nullptr) {
        return out;
    }
    const std::string_view text(field, strnlen(field, fieldSize));
    if (native::Cp949ToWide(text, out)) {
        return out;
    }
    // Something refused: one character at a time, each refused one a U+FFFD.
    out.clear();
    std::u16string one;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t bytes = CharacterLength(text.substr(at));
        if (native::Cp949ToWide(text.substr(at, bytes), one)) {
            out += one;
        } else {
            out.push_back(kReplacement);
        }
        at += bytes;
    }
    return out;
}

std::string WideToAnsi(std::u16string_view text) {
    // CP949 holds no character beyond the first plane: a surrogate pair is
    // one '?', as is a lone surrogate. The runs between go to the system.
    std::string out;
    std::string run;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsSurrogate(text[i])) {
            continue;
        }
        if (i > start && !native::WideToCp949(text.substr(start, i - start), kUnmappable, run)) {
            run.assign(i - start, kUnmappable);
        }
        if (i > start) {
            out += run;
        }
        if (i < text.size()) {
            out.push_back(kUnmappable);
            if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
                ++i;
            }
        }
        start = i + 1;
    }
    return out;
}

}  // namespace platform
