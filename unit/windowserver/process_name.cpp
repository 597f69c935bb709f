/*
 * Turns a raw process name into valid UTF-8 of at most kMaxProcessNameBytes bytes, for display.
 * Each invalid byte and each control character becomes "?". Truncation never splits a character,
 * and an empty result is "?".
 */
#include "unit/windowserver/process_name.h"

#include <cstdint>

namespace windowserver {

namespace {

// Length of the valid UTF-8 character at `at`, 0 when the bytes there are
// none. Overlong forms, surrogates and code points beyond U+10FFFF are not.
std::size_t CharacterLength(std::string_view text, std::size_t at, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // The lead byte fixes the length, and also the smallest code point that length may encode,
    // which is used to reject overlong forms.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // For example, C0 80 decodes to 0, which is below the minimum of 0x80, so it is refused.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool IsControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

}  // namespace

std::string CleanProcessName(std::string_view raw) {
    std::string name;
    std::size_t at = 0;
    while (at < raw.size()) {
        char32_t code = 0;
        const std::size_t length = CharacterLength(raw, at, code);
        const bool replaced = length == 0 || IsControl(code);
        // A control character is replaced whole, while an invalid byte is replaced and skipped one
        // byte at a time.
        const std::string_view kept = replaced ? std::string_view("?") : raw.substr(at, length);
        // Stopping here instead of cutting bytes keeps the result free of partial characters.
        if (name.size() + kept.size() > kMaxProcessNameBytes) {
            break;
        }
        name.append(kept);
        at += length == 0 ? 1 : length;
    }
    return name.empty() ? "?" : name;
}

}  // namespace windowserver
