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

TEST(AnsiText, ExtendedHangulBeyondEucKrBothWays) {
    // CP949 adds the 8,822 syllables EUC-KR lacks on lead bytes 0x81 to
    // 0xC6, with trail bytes below 0xA1 as well (letters among them).
    const struct {
        std::string ansi;
        std::u16string text;
    } cases[] = {
        {"\x81\x41", u"갂"},  // the first pair of the extended range
        {"\x81\x61", u"갵"},  // trail byte among the lower-case letters
        {"\x81\x81", u"걖"}, {"\xA0\xFE", u"좤"}, {"\xC6\x52", u"힣"},  // the last syllable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.text));
        EXPECT_EQ(AnsiFieldToWide(c.ansi.data(), c.ansi.size()), c.text);
        EXPECT_EQ(platform::WideToAnsi(c.text), c.ansi);
    }

    // A pair cut by the end of the field, and one past the range's end.
    const std::string cut = "\xC6\x52\x81";
    const auto field = std::make_unique<char[]>(cut.size());
    std::memcpy(field.get(), cut.data(), cut.size());
    EXPECT_EQ(AnsiFieldToWide(field.get(), cut.size()), u"힣\uFFFD");
    EXPECT_EQ(AnsiFieldToWide("\xC6\x53", 2), u"\uFFFD");

    // Every syllable goes to one pair and back; those beyond EUC-KR are
    // the extended ones.
    int extended = 0;
    for (char16_t syllable = u'가'; syllable <= u'힣'; ++syllable) {
        const std::u16string text(1, syllable);
        const std::string ansi = platform::WideToAnsi(text);
        ASSERT_EQ(ansi.size(), 2u) << static_cast<int>(syllable);
        EXPECT_EQ(AnsiFieldToWide(ansi.data(), ansi.size()), text) << static_cast<int>(syllable);
        const auto lead = static_cast<unsigned char>(ansi[0]);
        const auto trail = static_cast<unsigned char>(ansi[1]);
        if (lead < 0xA1 || trail < 0xA1) {
            EXPECT_LE(lead, 0xC6) << static_cast<int>(syllable);
            ++extended;
        }
    }
    EXPECT_EQ(extended, 8822);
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
