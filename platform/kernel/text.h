// Text conversions: UTF-16 to and from UTF-8 (the host's encoding), and to
// and from the unit's ANSI code page, which is Korean (CP949).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform {

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// Text of a fixed-size field in the ANSI code page: it ends at the first zero
// byte or at the end of the field, whichever comes first; nothing past the
// field is read. A lead byte (0x81 to 0xFE) and the byte after it are one
// character; a character that is not valid CP949, or a lead byte the field
// ends on, becomes one U+FFFD.
std::u16string AnsiFieldToWide(const char* field, std::size_t fieldSize);
// UTF-16 to the ANSI code page; characters it cannot hold, and lone
// surrogates, become '?'.
std::string WideToAnsi(std::u16string_view text);

}  // namespace platform

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

// The platform's conversions. A source length of -1 means zero-terminated
// (the terminator is then converted too). With a destination size of 0 the
// needed size is returned. Returns 0 on failure (ERROR_INSUFFICIENT_BUFFER,
// ERROR_INVALID_PARAMETER).
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceLength,
                        WCHAR* destination, int destinationSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* source, int sourceLength,
                        char* destination, int destinationSize, const char* defaultChar,
                        BOOL* usedDefaultChar);
