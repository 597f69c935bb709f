/*
 * Tests that IsWhiteSpace accepts the Unicode space characters beyond ASCII, such as no-break,
 * ideographic and line-separator spaces. It also tests that zero-width characters and surrogate
 * halves are rejected. TrimWhiteSpace strips both ends, while TrimTrailingWhiteSpace strips only
 * the end.
 */
#include <gtest/gtest.h>

#include "platform/kernel/white_space.h"

using namespace platform;

namespace {

TEST(WhiteSpace, IsUnicodeWhiteSpaceNotOnlyAscii) {
    for (const char16_t unit :
         {u' ', u'\t', u'\n', u'\r', u'\v', u'\f', u'\u0085', u'\u00A0', u'\u1680', u'\u2000',
          u'\u2007', u'\u200A', u'\u2028', u'\u202F', u'\u205F', u'\u3000'}) {
        EXPECT_TRUE(IsWhiteSpace(unit)) << std::hex << static_cast<int>(unit);
    }
    // Zero-width characters are not spaces, nor are the halves of a pair.
    for (const char16_t unit : {u'A', u'\0', u'\u200B', u'\uFEFF', u'\u3001', u'\uAC00',
                                char16_t{0xD83D}, char16_t{0xDE00}}) {
        EXPECT_FALSE(IsWhiteSpace(unit)) << std::hex << static_cast<int>(unit);
    }
}

TEST(WhiteSpace, TrimsEitherEndOrOnlyTheEnd) {
    EXPECT_EQ(TrimWhiteSpace(u"\u3000 \u00A0KBS 1TV\u3000\t "), u"KBS 1TV");
    // The leading ideographic space and the inner no-break space stay: only the trailing run goes.
    EXPECT_EQ(TrimTrailingWhiteSpace(u"\u3000KBS\u00A0 1TV\u2002\u3000"), u"\u3000KBS\u00A0 1TV");
    EXPECT_EQ(TrimWhiteSpace(u"\u3000\u00A0 "), u"");
    EXPECT_EQ(TrimTrailingWhiteSpace(u""), u"");
    // A character beyond the BMP is a surrogate pair, and neither half counts as space, so nothing
    // is trimmed.
    EXPECT_EQ(TrimWhiteSpace(u"\U0001F600"), u"\U0001F600");
}

}  // namespace
