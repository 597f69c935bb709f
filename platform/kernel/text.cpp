/*
 * Converts UTF-16 to and from UTF-8 with its own encoder and decoder. Invalid input becomes U+FFFD
 * instead of failing. On top of these and the ANSI field helpers, it provides the platform's
 * MultiByteToWideChar and WideCharToMultiByte. Each of those two calls first converts the whole
 * source into a temporary string. It then either reports the size that string needs or copies it
 * out whole, so a destination is never partly written.
 */
#include "platform/kernel/text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/kernel/last_error.h"

namespace platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
    // One to four bytes are chosen by range. For example, U+00E9 takes the second branch:
    // 0xC0|(0xE9>>6) gives 0xC3, and 0x80|(0xE9&0x3F) gives 0xA9.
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
        // Code points above the BMP are split into a surrogate pair. For example, U+1F600 less
        // 0x10000 is 0xF600, which gives 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit < 0xDC00;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit < 0xE000;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    // The input length is only a lower bound: every unit yields at least one byte.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // Only a high surrogate followed directly by a low one is joined. A lone or reversed
        // surrogate becomes U+FFFD rather than an unencodable code point.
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
            // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a character.
            // It is replaced and only that byte is skipped.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // All continuation bytes must lie inside the text. A sequence cut short by the end is
        // invalid.
        bool valid = i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) {
                valid = false;
            } else {
                cp = (cp << 6) | (b & 0x3F);
            }
        }
        // The minima reject overlong forms; for example, C0 80 decodes to 0, below 0x80. On any
        // failure only the lead byte is consumed and the rest is examined again. So a trailing E2
        // 82 gives two U+FFFD: one for E2 as truncated, then one for 82 as a stray continuation
        // byte.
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

}  // namespace platform

namespace {

// Only these two code pages are accepted; any other fails with ERROR_INVALID_PARAMETER.
bool KnownCodePage(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_UTF8;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, const char* source, int sourceLength,
                        WCHAR* destination, int destinationSize) {
    // A null destination is allowed only for a size query, that is, with size 0.
    if (source == nullptr || destinationSize < 0 || !KnownCodePage(codePage) ||
        (destination == nullptr && destinationSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A negative length, not only -1, means the text ends at its first zero byte.
    const bool terminated = sourceLength < 0;
    const std::size_t length =
        terminated ? std::strlen(source) : static_cast<std::size_t>(sourceLength);
    std::u16string wide;
    if (codePage == CP_UTF8) {
        wide = platform::FromUtf8(std::string_view(source, length));
    } else {
        // The field reader stops at a zero byte; convert around embedded ones.
        std::size_t at = 0;
        // Each zero-free run is converted separately and each zero byte passes through as u'\0'.
        // For example, "A\0B" with length 3 converts "A", appends a zero unit, then converts "B".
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
    // The terminator is appended after conversion, so the returned count includes it.
    if (terminated) {
        wide.push_back(u'\0');
    }
    const int needed = static_cast<int>(wide.size());
    // A size query writes nothing and sets no error.
    if (destinationSize == 0) {
        return needed;
    }
    // A buffer that is too small receives nothing; the call does not truncate.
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
    // The zero-terminated view is found by scanning for the first zero code unit.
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
