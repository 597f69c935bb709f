#include "platform/kernel/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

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

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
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
    const std::size_t length = strnlen(field, fieldSize);
    if (length == 0) {
        return out;
    }
    Converter& converter = AnsiToUtf16();
    if (!converter.ok()) {
        // No CP949 tables on this host: keep ASCII, mark the rest.
        for (std::size_t i = 0; i < length; ++i) {
            const auto b = static_cast<unsigned char>(field[i]);
            out.push_back(b < 0x80 ? b : kReplacement);
        }
        return out;
    }
    iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    std::vector<char> input(field, field + length);
    char* in = input.data();
    std::size_t inLeft = length;
    std::vector<char> buffer(length * 4 + 8);
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t result = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
        const std::size_t produced = buffer.size() - outLeft;
        for (std::size_t k = 0; k + 1 < produced; k += 2) {
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buffer[k]) |
                                                (static_cast<unsigned char>(buffer[k + 1]) << 8)));
        }
        if (result == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // An invalid or truncated sequence: replace one byte and go on.
            out.push_back(kReplacement);
            ++in;
            --inLeft;
            iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::string WideToAnsi(std::u16string_view text) {
    std::string out;
    if (text.empty()) {
        return out;
    }
    Converter& converter = Utf16ToAnsi();
    std::vector<char> input(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        input[2 * i] = static_cast<char>(text[i] & 0xFF);
        input[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    if (!converter.ok()) {
        for (char16_t c : text) {
            out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
        return out;
    }
    iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    char* in = input.data();
    std::size_t inLeft = input.size();
    std::vector<char> buffer(text.size() * 2 + 8);
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t result = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        if (result == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            out.push_back('?');
            // Skip the unit (or surrogate pair) that could not be converted.
            const auto unit = static_cast<char16_t>(static_cast<unsigned char>(in[0]) |
                                                    (static_cast<unsigned char>(in[1]) << 8));
            const std::size_t skip = (unit >= 0xD800 && unit < 0xDC00 && inLeft >= 4) ? 4 : 2;
            in += std::min(skip, inLeft);
            inLeft -= std::min(skip, inLeft);
            iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

}  // namespace platform

namespace {

bool KnownCodePage(UINT codePage) { return codePage == CP_ACP || codePage == CP_UTF8; }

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
    std::string bytes =
        codePage == CP_UTF8 ? platform::ToUtf8(text) : platform::WideToAnsi(text);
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
