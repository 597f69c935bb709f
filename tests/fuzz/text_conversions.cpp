// The text conversions every name, label and file text goes through: the
// fuzzer's bytes as a CP949 field (read where it ends, never past it), as
// a CP949 run with zeros inside, as UTF-8, and as UTF-16 units to write back
// in CP949 and UTF-8.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/kernel/text.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The size query and the conversion agree, and a buffer one unit short is
// refused rather than overrun.
void CheckMultiByteCall(UINT codePage, const char* bytes, int length) {
    const int needed = MultiByteToWideChar(codePage, 0, bytes, length, nullptr, 0);
    if (needed < 0 || needed > length) {
        abort();
    }
    std::u16string wide(static_cast<std::size_t>(needed), u'\0');
    if (needed > 0 &&
        MultiByteToWideChar(codePage, 0, bytes, length, reinterpret_cast<WCHAR*>(wide.data()),
                            needed) != needed) {
        abort();
    }
    if (needed > 1 && MultiByteToWideChar(codePage, 0, bytes, length,
                                          reinterpret_cast<WCHAR*>(wide.data()), needed - 1) != 0) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);

    // A field filled to its end: each character of one or two bytes gives
    // one unit, and what converted without a replacement writes back as it came.
    const std::size_t textBytes = strnlen(bytes, size);
    const std::u16string field = platform::AnsiFieldToWide(bytes, size);
    if (field.size() > textBytes || field.size() < (textBytes + 1) / 2) {
        abort();
    }
    if (field.find(kReplacement) == std::u16string::npos &&
        platform::WideToAnsi(field) != std::string_view(bytes, textBytes)) {
        abort();
    }

    const std::string_view utf8(bytes, size);
    const std::u16string fromUtf8 = platform::FromUtf8(utf8);
    if (fromUtf8.find(kReplacement) == std::u16string::npos && platform::ToUtf8(fromUtf8) != utf8) {
        abort();
    }

    constexpr std::size_t kMaxCallBytes = 4096;
    const int callBytes = static_cast<int>(size < kMaxCallBytes ? size : kMaxCallBytes);
    CheckMultiByteCall(CP_ACP, bytes, callBytes);
    CheckMultiByteCall(CP_UTF8, bytes, callBytes);

    // The same bytes as UTF-16 units, as a name handed to the platform.
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    if (platform::WideToAnsi(units).size() > units.size() * 2) {
        abort();
    }
    platform::ToUtf8(units);
    return 0;
}
