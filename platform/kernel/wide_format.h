// printf-style formatting of UTF-16 text with type-checked arguments.
//
// Supports the conversions the platform's wide printf family offers and the
// player uses: %d %i %u %x %X %o %c %s %S %p %%, with flags (- 0 + space #),
// a width, a precision and the length prefixes h l ll I64 (accepted, ignored:
// every argument already carries its type). %s takes UTF-16 text, or UTF-8
// text for convenience. An argument of the wrong kind is converted the
// sensible way (a number for %s prints as a number); a missing one prints
// nothing. Unknown conversions are copied as written.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Char, Wide, Narrow, Pointer };

    template <std::signed_integral T>
    FormatArg(T value) : kind_(Kind::Signed), signed_(value) {}
    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool>)
    FormatArg(T value) : kind_(Kind::Unsigned), unsigned_(value) {}
    FormatArg(bool value) : kind_(Kind::Signed), signed_(value ? 1 : 0) {}
    FormatArg(char16_t value) : kind_(Kind::Char), unsigned_(value) {}
    FormatArg(char value) : kind_(Kind::Char), unsigned_(static_cast<unsigned char>(value)) {}
    FormatArg(const char16_t* text) : kind_(Kind::Wide), wide_(text ? text : u"(null)") {}
    FormatArg(char16_t* text) : FormatArg(static_cast<const char16_t*>(text)) {}
    FormatArg(const std::u16string& text) : kind_(Kind::Wide), wide_(text) {}
    FormatArg(std::u16string_view text) : kind_(Kind::Wide), wide_(text) {}
    FormatArg(const char* text) : kind_(Kind::Narrow), narrow_(text ? text : "(null)") {}
    FormatArg(const std::string& text) : kind_(Kind::Narrow), narrow_(text) {}
    FormatArg(std::string_view text) : kind_(Kind::Narrow), narrow_(text) {}
    FormatArg(const void* pointer)
        : kind_(Kind::Pointer), unsigned_(reinterpret_cast<std::uintptr_t>(pointer)) {}
    FormatArg(void* pointer) : FormatArg(static_cast<const void*>(pointer)) {}
    template <typename E>
        requires std::is_enum_v<E>
    FormatArg(E value) : FormatArg(static_cast<std::underlying_type_t<E>>(value)) {}

    Kind kind() const { return kind_; }
    std::int64_t AsSigned() const;
    std::uint64_t AsUnsigned() const;
    std::u16string_view wide() const { return wide_; }
    std::string_view narrow() const { return narrow_; }

private:
    Kind kind_;
    std::int64_t signed_ = 0;
    std::uint64_t unsigned_ = 0;
    std::u16string_view wide_;
    std::string_view narrow_;
};

std::u16string FormatWideArgs(std::u16string_view format, std::span<const FormatArg> args);

template <typename... Args>
std::u16string FormatW(std::u16string_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return FormatWideArgs(format, {});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return FormatWideArgs(format, list);
    }
}

}  // namespace platform
