// White space as Unicode defines it, for the player's UTF-16 texts: the
// ASCII blanks and line ends, and also the no-break space (U+00A0), the
// ideographic space of Korean text (U+3000, CP949 0xA1A1) and the other
// spaces of the White_Space property.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Every White_Space character lies in the Basic Multilingual Plane and no
// surrogate is white space, so one code unit decides.
bool IsWhiteSpace(char16_t unit);

std::u16string TrimWhiteSpace(std::u16string_view text);
std::u16string TrimTrailingWhiteSpace(std::u16string_view text);

}  // namespace platform
