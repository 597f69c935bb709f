#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/kernel/last_error.h"
#include "platform/kernel/text.h"

using platform::AnsiFieldToWide;
using namespace std::string_literals;

namespace {

// "한국" in CP949.
constexpr char kHanguk[] = "\xC7\xD1\xB1\xB9";

struct AnsiFieldCase {
    const char* what;
    std::string field;  // the whole field: its size is the field size
    std::u16string text;
};

TEST(AnsiText, FieldsAreReadWithinTheirBytesWhateverTheyHold) {
    const std::string fullAscii(34, 'x');
    std::string fullHangul;
    for (int i = 0; i < 17; ++i) {
        fullHangul += "\xC7\xD1";  // 한
    }
    // The service name the link-reply fuzzer found: glibc steps past the
    // unassigned pair A2 E8 before it reports it.
    std::string fuzzedName(34, '\0');
    fuzzedName.replace(0, 10, "\xA2\xA2\xA2\xA2\xA2\xA2\xA2\xA2\xA2\xE8");
    const AnsiFieldCase cases[] = {
        {"empty field", "", u""},
        {"terminator ends the text", "KBS\0\xC7\xD1"s, u"KBS"},
        {"full field, no terminator", fullAscii, std::u16string(34, u'x')},
        {"full field of two-byte characters", fullHangul, std::u16string(17, u'한')},
        {"field ends inside a two-byte character", "KBS \xC7\xD1\xB1", u"KBS 한\uFFFD"},
        {"terminator inside a two-byte character", "A\xC7\0\xD1"s, u"A\uFFFD"},
        {"bytes that are never valid",
         "\xFF"
         "B\x80"
         "C",
         u"\uFFFDB\uFFFDC"},
        {"lead byte with an invalid trail byte",
         "\xC7\x41"
         "B",
         u"\uFFFDB"},
        {"unassigned pair, text after it",
         "\xA2\xE8"
         "AB",
         u"\uFFFDAB"},
        {"unassigned pair at the field end", fuzzedName, u"⇔⇔⇔⇔\uFFFD"},
    };
    for (const AnsiFieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A heap block of exactly the field's size: a read past it is caught.
        const auto field = std::make_unique<char[]>(c.field.size());
        std::memcpy(field.get(), c.field.data(), c.field.size());
        EXPECT_EQ(AnsiFieldToWide(field.get(), c.field.size()), c.text);
    }
}

TEST(AnsiText, WideToAnsiReplacesWhatCp949CannotHold) {
    const struct {
        std::u16string text;
        std::string ansi;
    } cases[] = {
        {u"한국 MBC", std::string(kHanguk) + " MBC"},
        {u"a\U0001F600b", "a?b"},  // one character, one '?'
        {u"a\xD800", "a?"},        // lone high surrogate at the end
        {u"\xD800"
         u"b",
         "?b"},
        {u"\xDC00"
         u"b",
         "?b"},
        {u"é국", "?\xB1\xB9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::WideToAnsi(c.text), c.ansi) << platform::ToUtf8(c.text);
    }
}

TEST(Utf8Text, RoundTripAndInvalidInput) {
    const std::u16string text = u"▶ 채널 \U0001F4FA";
    EXPECT_EQ(platform::FromUtf8(platform::ToUtf8(text)), text);
    EXPECT_EQ(platform::FromUtf8("a\xC0\xAF"
                                 "b"),
              u"a\uFFFD\uFFFDb");                                // overlong
    EXPECT_EQ(platform::FromUtf8("\xE2\x96"), u"\uFFFD\uFFFD");  // truncated
}

TEST(CodePageCalls, SizesAndTerminators) {
    const int needed = MultiByteToWideChar(CP_ACP, 0, kHanguk, -1, nullptr, 0);
    EXPECT_EQ(needed, 3);  // two characters and the terminator
    WCHAR out[3];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kHanguk, -1, out, 3), 3);
    EXPECT_EQ(std::u16string(out), u"한국");
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kHanguk, -1, out, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    char bytes[8];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"국", 1, bytes, 8, nullptr, nullptr), 2);
    EXPECT_EQ(std::string(bytes, 2), "\xB1\xB9");
}

}  // namespace
