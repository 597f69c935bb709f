/*
 * Formats a printf-style UTF-16 format string against a list of typed FormatArg values. Each
 * conversion is parsed as flags, width, precision and length prefixes, which are ignored. The
 * value is then rendered by the argument's own kind, not by the prefix. Arguments are taken in
 * order. A missing argument prints nothing. An unknown or unfinished specification is copied out
 * as written.
 */
#include "platform/kernel/wide_format.h"

#include <algorithm>

#include "platform/kernel/text.h"

namespace platform {

// Unsigned, Char and Pointer values are reinterpreted from the unsigned field, so 2^64-1 reads as
// -1. Every other kind gives 0.
std::int64_t FormatArg::AsSigned() const {
    switch (kind_) {
        case Kind::Signed:
            return signed_;
        case Kind::Unsigned:
        case Kind::Char:
        case Kind::Pointer:
            return static_cast<std::int64_t>(unsigned_);
        default:
            return 0;
    }
}

// A signed value is reinterpreted as its 64-bit pattern; for example, -1 gives 0xFFFFFFFFFFFFFFFF.
std::uint64_t FormatArg::AsUnsigned() const {
    switch (kind_) {
        case Kind::Signed:
            return static_cast<std::uint64_t>(signed_);
        case Kind::Unsigned:
        case Kind::Char:
        case Kind::Pointer:
            return unsigned_;
        default:
            return 0;
    }
}

namespace {

// A width of 0 means no minimum width. A precision of -1 means none was given, which PadNumber and
// the %s case both test.
struct Spec {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    int width = 0;
    int precision = -1;
};

// Digits are produced least significant first, then reversed. The do-while yields "0" for zero.
// For example, 255 in base 16 gives "ff".
std::u16string Digits(std::uint64_t value, unsigned base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string out;
    do {
        out.push_back(static_cast<char16_t>(digits[value % base]));
        value /= base;
    } while (value != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

// Padding is always spaces. A body wider than the width is neither padded nor cut.
void Pad(std::u16string& out, std::u16string_view body, const Spec& spec) {
    const int fill = spec.width - static_cast<int>(body.size());
    if (fill > 0 && !spec.left) {
        out.append(static_cast<std::size_t>(fill), u' ');
    }
    out.append(body);
    if (fill > 0 && spec.left) {
        out.append(static_cast<std::size_t>(fill), u' ');
    }
}

// A number: sign or prefix, then zero padding from precision or the 0 flag.
void PadNumber(std::u16string& out, std::u16string_view prefix, std::u16string digits,
               const Spec& spec) {
    // A precision replaces the 0 flag. For example, "%5.3d" of 7 gives "  007", and "%.0d" of 0
    // prints no digits at all.
    if (spec.precision >= 0) {
        if (spec.precision == 0 && digits == u"0") {
            digits.clear();
        }
        if (static_cast<int>(digits.size()) < spec.precision) {
            digits.insert(0, static_cast<std::size_t>(spec.precision) - digits.size(), u'0');
        }
    } else if (spec.zero && !spec.left) {
        // Zeros go between the prefix and the digits. For example, "%+05d" of 42 wants 4 digits
        // after "+" and gives "+0042".
        const int wanted = spec.width - static_cast<int>(prefix.size());
        if (static_cast<int>(digits.size()) < wanted) {
            digits.insert(0, static_cast<std::size_t>(wanted) - digits.size(), u'0');
        }
    }
    std::u16string body(prefix);
    body += digits;
    Pad(out, body, spec);
}

}  // namespace

std::u16string FormatWideArgs(std::u16string_view format, std::span<const FormatArg> args) {
    std::u16string out;
    out.reserve(format.size() + 16);
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        const char16_t c = format[i];
        if (c != u'%') {
            out.push_back(c);
            ++i;
            continue;
        }
        // The position of the '%' is kept so that an incomplete or unknown specification can be
        // copied back unchanged.
        const std::size_t start = i++;
        if (i < format.size() && format[i] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        Spec spec;
        for (; i < format.size(); ++i) {
            const char16_t f = format[i];
            if (f == u'-') {
                spec.left = true;
            } else if (f == u'0') {
                spec.zero = true;
            } else if (f == u'+') {
                spec.plus = true;
            } else if (f == u' ') {
                spec.space = true;
            } else if (f == u'#') {
                spec.alternate = true;
            } else {
                break;
            }
        }
        while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
            // Width and precision are capped at 4096, so a long run of digits cannot overflow an
            // int or ask for a huge pad.
            spec.width = std::min(spec.width * 10 + (format[i] - u'0'), 4096);
            ++i;
        }
        if (i < format.size() && format[i] == u'.') {
            ++i;
            spec.precision = 0;
            while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
                spec.precision = std::min(spec.precision * 10 + (format[i] - u'0'), 4096);
                ++i;
            }
        }
        // Length prefixes carry no information here: the argument has its type.
        while (i < format.size()) {
            if (format[i] == u'h' || format[i] == u'l' || format[i] == u'w') {
                ++i;
            } else if (format.substr(i, 3) == u"I64" || format.substr(i, 3) == u"I32") {
                i += 3;
            } else {
                break;
            }
        }
        // A specification that reaches the end of the format is kept literally; for example, "abc
        // %5" ends in "%5".
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        const char16_t conversion = format[i++];
        // The argument index advances for every known conversion, even when the argument is
        // missing. Later conversions therefore keep their positions.
        const FormatArg* arg = next < args.size() ? &args[next] : nullptr;
        switch (conversion) {
            case u'd':
            case u'i': {
                ++next;
                if (arg == nullptr) {
                    break;
                }
                const std::int64_t value = arg->AsSigned();
                // Negating in unsigned arithmetic also handles INT64_MIN: 0 minus 2^63 is 2^63.
                const std::uint64_t magnitude =
                    value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
                const std::u16string_view sign = value < 0     ? u"-"
                                                 : spec.plus   ? u"+"
                                                 : spec.space  ? u" "
                                                               : u"";
                PadNumber(out, sign, Digits(magnitude, 10, false), spec);
                break;
            }
            case u'u':
            case u'x':
            case u'X':
            case u'o':
            case u'p': {
                ++next;
                if (arg == nullptr) {
                    break;
                }
                std::uint64_t value = arg->AsUnsigned();
                // A negative number shown unsigned is its 32-bit pattern, as
                // on the platform where int and long are 32 bits.
                if (arg->kind() == FormatArg::Kind::Signed && arg->AsSigned() < 0 &&
                    arg->AsSigned() >= INT32_MIN) {
                    // For example, -1 under %x gives ffffffff. A value below INT32_MIN keeps all
                    // 64 bits.
                    value &= 0xFFFFFFFFULL;
                }
                const unsigned base = conversion == u'u' ? 10 : conversion == u'o' ? 8 : 16;
                // %p prints uppercase hex without a prefix and without padding to pointer width,
                // unless '#' or a width is given.
                const bool upper = conversion == u'X' || conversion == u'p';
                std::u16string_view prefix;
                // Only nonzero hex values get the '#' prefix; octal gets no leading zero.
                if (spec.alternate && value != 0 && base == 16) {
                    prefix = upper ? u"0X" : u"0x";
                }
                PadNumber(out, prefix, Digits(value, base, upper), spec);
                break;
            }
            case u'c': {
                ++next;
                if (arg == nullptr) {
                    break;
                }
                // The value is cut to one UTF-16 code unit.
                const char16_t ch = static_cast<char16_t>(arg->AsUnsigned());
                Pad(out, std::u16string_view(&ch, 1), spec);
                break;
            }
            case u's':
            case u'S': {
                ++next;
                if (arg == nullptr) {
                    break;
                }
                std::u16string text;
                // %s and %S are the same here; the argument's kind alone decides. Narrow text is
                // decoded as UTF-8. Numbers are formatted with %d or %u and then treated as text.
                switch (arg->kind()) {
                    case FormatArg::Kind::Wide:
                        text = arg->wide();
                        break;
                    case FormatArg::Kind::Narrow:
                        text = FromUtf8(arg->narrow());
                        break;
                    case FormatArg::Kind::Char:
                        text.push_back(static_cast<char16_t>(arg->AsUnsigned()));
                        break;
                    case FormatArg::Kind::Signed:
                        text = FormatWideArgs(u"%d", std::span(arg, 1));
                        break;
                    default:
                        text = FormatWideArgs(u"%u", std::span(arg, 1));
                        break;
                }
                // Precision limits the text in UTF-16 code units.
                if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision)) {
                    text.resize(static_cast<std::size_t>(spec.precision));
                }
                Pad(out, text, spec);
                break;
            }
            default:
                // An unknown conversion consumes no argument. For example, "%5q" is copied out
                // unchanged.
                out.append(format.substr(start, i - start));
                break;
        }
    }
    return out;
}

}  // namespace platform
