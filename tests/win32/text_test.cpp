// Code page 949 through the system's converters, with the unit's rules for
// what they refuse.
#include <string>
#include <vector>

#include "platform/kernel/last_error.h"
#include "platform/kernel/text.h"
#include "tests/win32/check.h"

namespace {

struct AnsiCase {
    std::string bytes;
    std::u16string wide;
};

void BytesBecomeCharacters() {
    const std::vector<AnsiCase> cases = {
        {"plain", u"plain"},
        {"\xB0\xA1\xB3\xAA", u"\uAC00\uB098"},  // the common range (KS X 1001)
        {"\x81\x41", u"\uAC02"},                // the extended range
        {"\xC6\x52", u"\uD7A3"},                // the last syllable
        {"a\x81", u"a\uFFFD"},                  // a lead byte the field ends on
        {"\x81\x20z", u"\uFFFDz"},              // a pair that is no character
        {"\xFF!", u"\uFFFD!"},                  // a byte that is nothing
    };
    for (const AnsiCase& c : cases) {
        CHECK(platform::AnsiFieldToWide(c.bytes.data(), c.bytes.size()) == c.wide);
    }
    // The field ends at its first zero, or at its size.
    const char field[] = {'\xB0', '\xA1', '\0', 'x'};
    CHECK(platform::AnsiFieldToWide(field, sizeof field) == u"\uAC00");
    CHECK(platform::AnsiFieldToWide(field, 1) == u"\uFFFD");
}

void CharactersBecomeBytes() {
    const std::vector<AnsiCase> cases = {
        {"plain", u"plain"},
        {"\xB0\xA1\xB3\xAA", u"\uAC00\uB098"},
        {"\x81\x41", u"\uAC02"},
        {"?", u"\u0E01"},          // Thai: not in the code page, and no look-alike
        {"a?b", u"a\U0001F600b"},  // a pair: one character, one '?'
        {"?x", std::u16string(1, char16_t{0xD800}) + u"x"},  // a lone surrogate
    };
    for (const AnsiCase& c : cases) {
        CHECK(platform::WideToAnsi(c.wide) == c.bytes);
    }
}

void PlatformCallsConvertThroughTheUnitsCodePage() {
    // CP_ACP is the unit's Korean code page, whatever the system's is.
    const char korean[] = "\x81\x41\xB0\xA1";
    CHECK_EQ(MultiByteToWideChar(CP_ACP, 0, korean, -1, nullptr, 0), 3);
    WCHAR wide[3] = {};
    CHECK_EQ(MultiByteToWideChar(CP_ACP, 0, korean, -1, wide, 3), 3);
    CHECK(std::u16string(wide) == u"\uAC02\uAC00");
    CHECK_EQ(MultiByteToWideChar(CP_ACP, 0, korean, -1, wide, 2), 0);
    CHECK_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    char bytes[5] = {};
    CHECK_EQ(WideCharToMultiByte(CP_ACP, 0, u"\uAC02\uAC00", -1, bytes, 5, nullptr, nullptr), 5);
    CHECK(std::string(bytes) == korean);
    CHECK_EQ(MultiByteToWideChar(949, 0, korean, -1, nullptr, 0), 0);
    CHECK_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace

int main() {
    BytesBecomeCharacters();
    CharactersBecomeBytes();
    PlatformCallsConvertThroughTheUnitsCodePage();
    return wintest::Finish("text_test");
}
