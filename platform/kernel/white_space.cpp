/*
 * Tests and trims UTF-16 text by ICU's White_Space property, one code unit at a time.
 */
#include "platform/kernel/white_space.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace platform {

bool IsWhiteSpace(char16_t unit) {
    return u_isUWhiteSpace(unit) != 0;
}

std::u16string TrimTrailingWhiteSpace(std::u16string_view text) {
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsWhiteSpace);
    // last.base() points just past the final non-blank unit, so empty or all-blank text gives an
    // empty string.
    return std::u16string(text.begin(), last.base());
}

std::u16string TrimWhiteSpace(std::u16string_view text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsWhiteSpace);
    return TrimTrailingWhiteSpace(text.substr(static_cast<std::size_t>(first - text.begin())));
}

}  // namespace platform
