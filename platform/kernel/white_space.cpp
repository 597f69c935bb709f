#include "platform/kernel/white_space.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

// The White_Space property's characters, all in the Basic Multilingual
// Plane. A list of our own rather than ICU: loading ICU for this one
// question cost the player some 0.7 MB of resident memory and its start a
// library to load; the tests check the list against ICU for every unit.
constexpr std::array<char16_t, 25> kWhiteSpace{
    u'\t',     u'\n',     u'\v',     u'\f',     u'\r',     u' ',      u'\u0085',
    u'\u00A0', u'\u1680', u'\u2000', u'\u2001', u'\u2002', u'\u2003', u'\u2004',
    u'\u2005', u'\u2006', u'\u2007', u'\u2008', u'\u2009', u'\u200A', u'\u2028',
    u'\u2029', u'\u202F', u'\u205F', u'\u3000'};

}  // namespace

bool IsWhiteSpace(char16_t unit) {
    return std::binary_search(kWhiteSpace.begin(), kWhiteSpace.end(), unit);
}

std::u16string TrimTrailingWhiteSpace(std::u16string_view text) {
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsWhiteSpace);
    return std::u16string(text.begin(), last.base());
}

std::u16string TrimWhiteSpace(std::u16string_view text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsWhiteSpace);
    return TrimTrailingWhiteSpace(text.substr(static_cast<std::size_t>(first - text.begin())));
}

}  // namespace platform
