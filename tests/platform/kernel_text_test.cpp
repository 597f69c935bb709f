#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/kernel/last_error.h"
#include "platform/kernel/text.h"

using platform::AnsiFieldToWide;

namespace {

// "한국" in CP949.
constexpr char kHanguk[] = "\xC7\xD1\xB1\xB9";

TEST(AnsiText, FieldEndsAtTerminatorOrFieldEnd) {
    // A field filled to its last byte is read without looking past it (the
    // heap block ends exactly there, so the address sanitizer would notice).
    auto exact = std::make_unique<char[]>(4);
    std::memcpy(exact.get(), kHanguk, 4);
    EXPECT_EQ(AnsiFieldToWide(exact.get(), 4), u"한국");

    char field[34] = {};
    std::memcpy(field, "KBS \xC7\xD1\xB1\xB9", 8);
    EXPECT_EQ(AnsiFieldToWide(field, sizeof field), u"KBS 한국");
    EXPECT_EQ(AnsiFieldToWide(field, 6), u"KBS 한");
    EXPECT_EQ(AnsiFieldToWide(field, 0), u"");
}

TEST(AnsiText, BrokenSequencesBecomeReplacementCharacters) {
    // A lead byte cut off by the field end, and a lone invalid byte.
    EXPECT_EQ(AnsiFieldToWide("A\xC7", 2), u"A\uFFFD");
    EXPECT_EQ(AnsiFieldToWide("\xFF" "B", 2), u"\uFFFDB");
}

TEST(AnsiText, RoundTripAndUnmappable) {
    EXPECT_EQ(platform::WideToAnsi(u"한국 MBC"), std::string(kHanguk) + " MBC");
    EXPECT_EQ(platform::WideToAnsi(u"a\U0001F600b"), "a?b");
}

TEST(Utf8Text, RoundTripAndInvalidInput) {
    const std::u16string text = u"▶ 채널 \U0001F4FA";
    EXPECT_EQ(platform::FromUtf8(platform::ToUtf8(text)), text);
    EXPECT_EQ(platform::FromUtf8("a\xC0\xAF" "b"), u"a\uFFFD\uFFFDb");  // overlong
    EXPECT_EQ(platform::FromUtf8("\xE2\x96"), u"\uFFFD\uFFFD");           // truncated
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
