/*
 * Converts between code page 949 and UTF-16 with the system's converters, each in two passes:
 * first asking the needed length, then converting into a buffer of that size. Both clear the
 * output, treat empty input as success, and return false when the system refuses.
 */
#include "platform/kernel/win32/native_text.h"

#include <windows.h>

namespace platform::native {

namespace {

constexpr UINT kKorean = 949;

}  // namespace

bool Cp949ToWide(std::string_view bytes, std::u16string& wide) {
    wide.clear();
    // A zero length would make the system call fail, so empty input is answered here.
    if (bytes.empty()) {
        return true;
    }
    const int length = static_cast<int>(bytes.size());
    // MB_ERR_INVALID_CHARS makes an invalid sequence fail instead of becoming the default
    // character.
    const int needed =
        MultiByteToWideChar(kKorean, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (needed <= 0) {
        return false;
    }
    wide.resize(static_cast<std::size_t>(needed));
    return MultiByteToWideChar(kKorean, MB_ERR_INVALID_CHARS, bytes.data(), length,
                               reinterpret_cast<wchar_t*>(wide.data()), needed) == needed;
}

bool WideToCp949(std::u16string_view text, char fallback, std::string& bytes) {
    bytes.clear();
    if (text.empty()) {
        return true;
    }
    const auto* source = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    // The fallback is passed as a one-character string.
    const char fallbackText[] = {fallback, '\0'};
    // WC_NO_BEST_FIT_CHARS turns an unmappable character into the fallback rather than a
    // look-alike.
    const int needed = WideCharToMultiByte(kKorean, WC_NO_BEST_FIT_CHARS, source, length, nullptr,
                                           0, fallbackText, nullptr);
    if (needed <= 0) {
        return false;
    }
    bytes.resize(static_cast<std::size_t>(needed));
    // Success requires the second pass to write exactly the length the first one asked for.
    return WideCharToMultiByte(kKorean, WC_NO_BEST_FIT_CHARS, source, length, bytes.data(), needed,
                               fallbackText, nullptr) == needed;
}

}  // namespace platform::native
