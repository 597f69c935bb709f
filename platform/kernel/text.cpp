#include "platform/kernel/text.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/kernel/last_error.h"

namespace platform {

namespace {

constexpr char kAnsiCodePage[] = "CP949";
constexpr char16_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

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

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (b0 < 0x80) {
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            extra = 1;
            cp = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2;
            cp = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3;
            cp = b0 & 0x07;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        bool valid = i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) {
                valid = false;
            } else {
                cp = (cp << 6) | (b & 0x3F);
            }
        }
        const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (!valid || cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        AppendUtf16(out, cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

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

namespace {

bool KnownCodePage(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_UTF8;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, const char* source, int sourceLength,
                        WCHAR* destination, int destinationSize) {
    if (source == nullptr || destinationSize < 0 || !KnownCodePage(codePage) ||
        (destination == nullptr && destinationSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool terminated = sourceLength < 0;
    const std::size_t length =
        terminated ? std::strlen(source) : static_cast<std::size_t>(sourceLength);
    std::u16string wide;
    if (codePage == CP_UTF8) {
        wide = platform::FromUtf8(std::string_view(source, length));
    } else {
        // The field reader stops at a zero byte; convert around embedded ones.
        std::size_t at = 0;
        while (at < length) {
            const std::size_t run = strnlen(source + at, length - at);
            wide += platform::AnsiFieldToWide(source + at, run);
            at += run;
            if (at < length) {
                wide.push_back(u'\0');
                ++at;
            }
        }
    }
    if (terminated) {
        wide.push_back(u'\0');
    }
    const int needed = static_cast<int>(wide.size());
    if (destinationSize == 0) {
        return needed;
    }
    if (needed > destinationSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(wide.begin(), wide.end(), destination);
    return needed;
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, const WCHAR* source, int sourceLength,
                        char* destination, int destinationSize, const char* /*defaultChar*/,
                        BOOL* usedDefaultChar) {
    if (source == nullptr || destinationSize < 0 || !KnownCodePage(codePage) ||
        (destination == nullptr && destinationSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool terminated = sourceLength < 0;
    const std::u16string_view text =
        terminated ? std::u16string_view(source)
                   : std::u16string_view(source, static_cast<std::size_t>(sourceLength));
    std::string bytes = codePage == CP_UTF8 ? platform::ToUtf8(text) : platform::WideToAnsi(text);
    if (usedDefaultChar != nullptr) {
        *usedDefaultChar = FALSE;
    }
    if (terminated) {
        bytes.push_back('\0');
    }
    const int needed = static_cast<int>(bytes.size());
    if (destinationSize == 0) {
        return needed;
    }
    if (needed > destinationSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(destination, bytes.data(), bytes.size());
    return needed;
}
