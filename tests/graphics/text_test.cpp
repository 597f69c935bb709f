/*
 * Checks DrawTextW rendering on a Canvas of RGB565 pixels. The fixture selects a bold font of
 * height 19 and draws white on black in transparent mode, measuring the box of changed pixels and
 * the number of inked line runs. Tests compare drawings against each other under different flags
 * or strings rather than against fixed images. They cover glyph coverage, clipping and damage,
 * word and line breaking, centring, cut last lines, counts, weight and prefix ampersands.
 */
#include <gtest/gtest.h>

#include <string>

#include "canvas.h"

using gfxtest::Canvas;

namespace {

constexpr std::uint16_t kBlack = 0;

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        LOGFONTW logFont{};
        GetObjectW(GetStockObject(SYSTEM_FONT), sizeof(logFont), &logFont);
        logFont.lfWeight = FW_BOLD;
        logFont.lfHeight = kCellHeight;
        font_ = CreateFontIndirectW(&logFont);
        ASSERT_NE(font_, nullptr);
    }
    void TearDown() override { DeleteObject(font_); }

    // Draws white on black and returns the box of pixels that changed.
    RECT Draw(Canvas& canvas, std::u16string_view text, RECT rect, UINT flags) {
        const auto before = canvas.Pixels();
        SelectObject(canvas.dc(), font_);
        SetBkMode(canvas.dc(), TRANSPARENT);
        SetTextColor(canvas.dc(), RGB(255, 255, 255));
        DrawTextW(canvas.dc(), text.data(), static_cast<int>(text.size()), &rect, flags);
        return canvas.ChangedSince(before);
    }

    // Rows that hold ink, grouped into runs: one run per line of text.
    static int InkLines(Canvas& canvas) {
        int lines = 0;
        bool previous = false;
        for (int y = 0; y < canvas.height(); ++y) {
            bool ink = false;
            for (int x = 0; x < canvas.width(); ++x) {
                ink = ink || canvas.At(x, y) != kBlack;
            }
            // A line is counted where a row with ink follows one without. The rows of one line
            // therefore count once, and an empty line between two adds nothing.
            lines += ink && !previous ? 1 : 0;
            previous = ink;
        }
        return lines;
    }

    // Used as the font height and, by the tests, as the height of one line.
    static constexpr int kCellHeight = 19;
    HFONT font_ = nullptr;
};

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

TEST_F(TextTest, HangulLatinAndTheTriangleAllRender) {
    for (std::u16string_view text : {u"채널", u"Video: 12", u"\u25B6"}) {
        Canvas canvas(120, 40, kBlack);
        const RECT ink = Draw(canvas, text, {5, 5, 115, 35}, 0);
        EXPECT_GT(ink.right - ink.left, 5) << "text " << text.size();
        // Anti-aliased: some ink is neither background nor full white.
        bool grey = false;
        for (std::uint16_t p : canvas.Pixels()) {
            // 0xFFFF is full white in RGB565, so any other non-black pixel is a partial blend.
            grey = grey || (p != kBlack && p != 0xFFFF);
        }
        EXPECT_TRUE(grey);
    }
}

TEST_F(TextTest, TheTriangleHasAGlyphOfItsOwn) {
    // A character the face lacks shows its placeholder box; the marks must not.
    Canvas missing(40, 30, kBlack);
    Draw(missing, u"\uE0FF", {0, 0, 40, 30}, 0);
    Canvas triangle(40, 30, kBlack);
    Draw(triangle, u"\u25B6", {0, 0, 40, 30}, 0);
    EXPECT_NE(missing.Pixels(), triangle.Pixels());
}

TEST_F(TextTest, StaysInsideItsRectangleAndReportsWhatItChanged) {
    Canvas canvas(200, 60, kBlack);
    const RECT box{20, 10, 90, 40};
    const RECT ink = Draw(canvas, u"A caption far longer than its box 스캔 후", box, 0x2014);
    EXPECT_TRUE(Inside(ink, box));
    ASSERT_FALSE(canvas.Damage().empty());
    for (const RECT& r : canvas.Damage()) {
        // Each damage rectangle must either hold all the ink or lie within the box.
        EXPECT_TRUE(Inside(ink, r) || Inside(r, box));
    }
}

TEST_F(TextTest, TransparentModeChangesOnlyGlyphPixels) {
    Canvas canvas(100, 30, 0x1234);
    Draw(canvas, u"i i", {0, 0, 100, 30}, 0);
    int untouched = 0;
    for (std::uint16_t p : canvas.Pixels()) {
        untouched += p == 0x1234 ? 1 : 0;
    }
    // Two thin letters cover a small part of the box.
    EXPECT_GT(untouched, 100 * 30 * 9 / 10);
}

TEST_F(TextTest, WordBreakWrapsBetweenWordsAndWithoutItStaysOneLine) {
    const std::u16string_view text = u"one two three four five six";
    Canvas wrapped(120, 200, kBlack);
    Draw(wrapped, text, {0, 0, 120, 200}, DT_WORDBREAK);
    EXPECT_GE(InkLines(wrapped), 2);
    Canvas single(120, 200, kBlack);
    Draw(single, text, {0, 0, 120, 200}, 0);
    EXPECT_EQ(InkLines(single), 1);
}

TEST_F(TextTest, AWordWiderThanTheLineBreaksBetweenCharacters) {
    Canvas canvas(60, 200, kBlack);
    const RECT ink = Draw(canvas, u"ABCDEFGHIJKLMNOP", {0, 0, 60, 200}, DT_WORDBREAK);
    // At 60 pixels wide the word must split over three or more lines, with no ink past the right
    // edge.
    EXPECT_GE(InkLines(canvas), 3);
    EXPECT_LE(ink.right, 60);
}

TEST_F(TextTest, LineEndsBreakTheLineUnlessSingleLine) {
    struct Case {
        std::u16string_view text;
        UINT flags;
        int lines;
    };
    const Case cases[] = {
        {u"first\r\nsecond", DT_WORDBREAK, 2},
        {u"first\r\nsecond", 0, 2},
        {u"first\nsecond", 0, 2},
        {u"first\rsecond", DT_CENTER, 2},
        {u"one\r\ntwo\nthree\rfour", 0, 4},
        {u"first\r\n\r\nthird", 0, 2},  // an empty line between them
        {u"first\r\nsecond", DT_SINGLELINE, 1},
        {u"first\nsecond", DT_SINGLELINE | DT_WORDBREAK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " case " << (&c - cases));
        Canvas canvas(300, 120, kBlack);
        Draw(canvas, c.text, {0, 0, 300, 120}, c.flags);
        EXPECT_EQ(InkLines(canvas), c.lines);
    }
    // Without DT_WORDBREAK a line longer than the box is clipped, not wrapped.
    Canvas clipped(120, 120, kBlack);
    Draw(clipped, u"ONE TWO THREE FOUR FIVE\nSIX", {0, 0, 120, 120}, 0);
    // The newline alone starts a second line, so there are two runs.
    EXPECT_EQ(InkLines(clipped), 2);
    // The empty line keeps its place: the third line starts two lines down.
    Canvas gap(300, 120, kBlack);
    const RECT ink = Draw(gap, u"\r\n\r\nHg", {0, 0, 300, 120}, 0);
    // Two empty lines of 19 rows each put the ink at or below row 38.
    EXPECT_GE(ink.top, 2 * kCellHeight);
}

TEST_F(TextTest, CentresEachLine) {
    Canvas canvas(300, 40, kBlack);
    const RECT box{40, 5, 260, 35};
    const RECT ink = Draw(canvas, u"TUNING", box, DT_CENTER);
    const int leftGap = ink.left - box.left;
    const int rightGap = box.right - ink.right;
    // The gaps either side may differ by at most 3 pixels.
    EXPECT_LE(std::abs(leftGap - rightGap), 3);
}

TEST_F(TextTest, VerticalCentreAppliesOnlyToASingleLine) {
    Canvas centred(100, 100, kBlack);
    const RECT box{0, 0, 100, 100};
    const RECT single = Draw(centred, u"Hg", box, DT_SINGLELINE | DT_VCENTER);
    Canvas top(100, 100, kBlack);
    const RECT ignored = Draw(top, u"Hg", box, DT_WORDBREAK | DT_VCENTER);
    // With DT_WORDBREAK, DT_VCENTER has no effect and the ink starts within the first line's
    // height.
    EXPECT_LT(ignored.top, kCellHeight);
    const int middle = (single.top + single.bottom) / 2;
    // The single line's ink centre must sit within 5 pixels of the 100-pixel box's middle.
    EXPECT_NEAR(middle, 50, 5);
}

TEST_F(TextTest, EditControlHidesAPartiallyVisibleLastLine) {
    const std::u16string_view text = u"one two three four five six seven";
    // Room for two whole lines and a part of the third.
    const RECT box{0, 0, 90, kCellHeight * 2 + kCellHeight / 2};
    Canvas edit(100, 100, kBlack);
    const RECT inkEdit = Draw(edit, text, box, DT_WORDBREAK | DT_EDITCONTROL);
    Canvas plain(100, 100, kBlack);
    const RECT inkPlain = Draw(plain, text, box, DT_WORDBREAK);
    EXPECT_EQ(InkLines(edit), 2);
    // The edit-control flag drops the third line, so no ink falls below row 38.
    EXPECT_LE(inkEdit.bottom, kCellHeight * 2);
    EXPECT_EQ(InkLines(plain), 3);  // the cut line shows, clipped
    EXPECT_LE(inkPlain.bottom, box.bottom);
}

TEST_F(TextTest, CountLimitsTheCharactersDrawn) {
    const std::u16string marks(8, u'\u25B6');
    Canvas three(300, 30, kBlack);
    const RECT inkThree = Draw(three, std::u16string_view(marks).substr(0, 3), {0, 0, 300, 30}, 0);
    Canvas eight(300, 30, kBlack);
    const RECT inkEight = Draw(eight, marks, {0, 0, 300, 30}, 0);
    // Drawn from the left edge, eight marks reach more than twice as far right as three.
    EXPECT_GT(inkEight.right, inkThree.right * 2);
}

TEST_F(TextTest, BoldInksMoreThanNormal) {
    LOGFONTW logFont{};
    GetObjectW(font_, sizeof(logFont), &logFont);
    logFont.lfWeight = FW_NORMAL;
    HFONT normal = CreateFontIndirectW(&logFont);
    auto inkOf = [](Canvas& canvas) {
        long sum = 0;
        for (std::uint16_t p : canvas.Pixels()) {
            // Sums the six-bit green field of every pixel as a measure of ink.
            sum += (p >> 5) & 0x3F;
        }
        return sum;
    };
    Canvas bold(200, 30, kBlack);
    Draw(bold, u"CHANNEL 채널", {0, 0, 200, 30}, 0);
    Canvas thin(200, 30, kBlack);
    SelectObject(thin.dc(), normal);
    SetTextColor(thin.dc(), RGB(255, 255, 255));
    SetBkMode(thin.dc(), TRANSPARENT);
    RECT box{0, 0, 200, 30};
    // A count of -1 draws up to the literal's terminating null.
    DrawTextW(thin.dc(), u"CHANNEL 채널", -1, &box, 0);
    // Bold must put at least ten percent more green ink down than the normal weight.
    EXPECT_GT(inkOf(bold), inkOf(thin) * 11 / 10);
    // The stock font is selected back so the normal font is no longer selected when it is deleted.
    SelectObject(thin.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(normal);
}

}  // namespace

namespace {

// Without DT_NOPREFIX an ampersand marks the next character and is not
// drawn; "&&" draws one ampersand.
TEST_F(TextTest, AmpersandsFollowThePrefixRule) {
    const struct {
        std::u16string_view withPrefix;
        std::u16string_view plain;
    } cases[] = {{u"M&&B", u"M&B"}, {u"&Radio", u"Radio"}, {u"A&B&&C", u"AB&C"}};
    for (const auto& c : cases) {
        Canvas prefixed(160, 30, kBlack);
        Draw(prefixed, c.withPrefix, {0, 0, 160, 30}, 0);
        Canvas plain(160, 30, kBlack);
        Draw(plain, c.plain, {0, 0, 160, 30}, DT_NOPREFIX);
        EXPECT_EQ(prefixed.Pixels(), plain.Pixels());
    }
}

}  // namespace
