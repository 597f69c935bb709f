// Code page 949 through the system's converters, for the text twin on
// Windows. Neutral types only.
#pragma once

#include <string>
#include <string_view>

namespace platform::native {

// Strict: false when any byte sequence is not a CP949 character (a lead
// byte at the end included); `wide` is then unspecified.
bool Cp949ToWide(std::string_view bytes, std::u16string& wide);

// Characters CP949 cannot hold become `fallback`; no look-alike is ever
// substituted. Surrogates must not be passed.
bool WideToCp949(std::u16string_view text, char fallback, std::string& bytes);

}  // namespace platform::native
