// The unit's ANSI code page (CP949) through the host's iconv.
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/kernel/text.h"

namespace platform {

namespace {

constexpr char kAnsiCodePage[] = "CP949";
constexpr char16_t kReplacement = 0xFFFD;

// One iconv descriptor per conversion and thread: iconv keeps shift state.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(cd_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

Converter& AnsiToUtf16() {
    thread_local Converter converter("UTF-16LE", kAnsiCodePage);
    return converter;
}

Converter& Utf16ToAnsi() {
    thread_local Converter converter(kAnsiCodePage, "UTF-16LE");
    return converter;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit < 0xDC00;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit < 0xE000;
}

// The bytes of the character at the front of `text` (at least one, never
// more than there are).
using CharacterLength = std::size_t (*)(std::string_view text);

// CP949 is a double-byte code page: a lead byte takes the byte after it
// along, whatever that byte is, as the platform's DBCS code pages read text.
std::size_t AnsiCharacterLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    return lead >= 0x81 && lead <= 0xFE && text.size() >= 2 ? 2 : 1;
}

char16_t Utf16UnitAt(std::string_view bytes, std::size_t at) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// UTF-16LE: one unit, or a high and a low surrogate together.
std::size_t Utf16CharacterLength(std::string_view text) {
    if (text.size() >= 4 && IsHighSurrogate(Utf16UnitAt(text, 0)) &&
        IsLowSurrogate(Utf16UnitAt(text, 2))) {
        return 4;
    }
    return std::min<std::size_t>(text.size(), 2);
}

// Converts `input` one character at a time; a character the converter
// refuses becomes `replacement`. iconv is never left
// to decide where a refused character ends: glibc's CP949 decoder steps past
// an unassigned pair before it reports it, and a loop that then skipped
// "the bad byte" itself ran off the end of its input.
std::string ConvertByCharacter(Converter& converter, std::string_view input, CharacterLength length,
                               std::string_view replacement) {
    std::string out;
    out.reserve(input.size() * 2);
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t bytes = length(input.substr(at));
        // iconv's input is not const for historical reasons; it only reads.
        char* in = const_cast<char*>(input.data() + at);
        std::size_t inLeft = bytes;
        char converted[8];
        char* outPtr = converted;
        std::size_t outLeft = sizeof converted;
        const std::size_t result = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
        if (result == static_cast<std::size_t>(-1) || inLeft != 0) {
            out.append(replacement);
            iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
        } else {
            out.append(converted, sizeof converted - outLeft);
        }
        at += bytes;
    }
    return out;
}

}  // namespace

std::u16string AnsiFieldToWide(const char* field, std::size_t fieldSize) {
    std::u16string out;
    if (field == nullptr) {
        return out;
    }
    const std::string_view text(field, strnlen(field, fieldSize));
    Converter& converter = AnsiToUtf16();
    if (!converter.ok()) {
        // No CP949 tables on this host: keep ASCII, mark the rest.
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            out.push_back(b < 0x80 ? b : kReplacement);
        }
        return out;
    }
    constexpr char kReplacementUtf16[] = {'\xFD', '\xFF'};
    const std::string utf16 =
        ConvertByCharacter(converter, text, AnsiCharacterLength,
                           std::string_view(kReplacementUtf16, sizeof kReplacementUtf16));
    out.reserve(utf16.size() / 2);
    for (std::size_t k = 0; k + 1 < utf16.size(); k += 2) {
        out.push_back(Utf16UnitAt(utf16, k));
    }
    return out;
}

std::string WideToAnsi(std::u16string_view text) {
    Converter& converter = Utf16ToAnsi();
    if (!converter.ok()) {
        std::string out;
        for (const char16_t c : text) {
            out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
        return out;
    }
    std::string utf16(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        utf16[2 * i] = static_cast<char>(text[i] & 0xFF);
        utf16[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return ConvertByCharacter(converter, utf16, Utf16CharacterLength, "?");
}

}  // namespace platform
