// The label and slide sections as the player reads them when the middleware
// announces a new item, through the window procedure of the player.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/player_globals.h"
#include "middleware/link_protocol.h"
#include "middleware/pad_link.h"
#include "middleware/tdmb_link.h"
#include "tests/player/harness.h"

using namespace link_protocol;
using namespace playertest;

namespace {

// The middleware is started before the player exists, and TDMB_Init is given the player's window,
// so each notification from mid goes through that window's procedure.
class PadTest : public ::testing::Test {
protected:
    void SetUp() override {
        mid.Start();
        dlg = &h.CreatePlayer();
        ASSERT_EQ(TDMB_Init(h.playerWindow()), TDMB_OK);
    }

    // Pump runs the posted notification before the test checks the result; without it the handler
    // would not yet have read the section.
    void Announce(UINT notification) {
        ASSERT_TRUE(mid.Notify(notification));
        h.Pump();
    }

    PlayerHarness h;
    // Declared after h, so h is already built when this reference is bound to its middleware;
    // swapping the two members would bind to a harness not yet constructed.
    FakeMiddleware& mid = h.middleware();
    CPlayerDlg* dlg = nullptr;
};

// ClosePAD unmaps both sections and clears their views, and after that both readers return false
// instead of reading.
TEST_F(PadTest, SectionsHaveTheirSizesAndGoWithClosePAD) {
    const PadLink& pad = ThePadLink();
    ASSERT_TRUE(pad.mapped);
    // Writing the last byte of each section stays inside it.
    pad.labelView[kLabelSectionSize - 1] = 1;
    pad.slideView[kSlideSectionSize - 1] = 1;
    EXPECT_TRUE(ClosePAD());
    EXPECT_FALSE(pad.mapped);
    EXPECT_EQ(pad.labelView, nullptr);
    EXPECT_EQ(pad.slideView, nullptr);
    int w = 0;
    int hgt = 0;
    EXPECT_FALSE(ReadSLS(&w, &hgt, nullptr, 0));
    BYTE text[kLabelTextBytes];
    EXPECT_FALSE(ReadDLS(text));
}

// Each case writes one label and announces it, so every case must leave m_strDLS equal to its own
// text and not the previous one.
TEST_F(PadTest, LabelsComeThroughUpToOneHundredUnits) {
    struct Case {
        std::u16string written;
        std::u16string expected;
    };
    const std::u16string hundred(100, u'가');
    const Case cases[] = {
        {u"Hello", u"Hello"},
        {hundred, hundred},                // no terminator: whole
        {hundred + u"and more", hundred},  // cut at 100
        {u"", u""},
    };
    // A non-empty start value shows that the empty case really overwrites the label.
    dlg->m_strDLS = u"old";
    for (const Case& c : cases) {
        mid.WriteLabel(c.written);
        Announce(WM_MID_TDMB_DLS);
        EXPECT_EQ(dlg->m_strDLS, c.expected);
    }
}

// Reading a label with the sections closed sets the label to empty rather than keeping the old
// text.
TEST_F(PadTest, ALabelSectionThatIsGoneEmptiesTheLabel) {
    dlg->m_strDLS = u"old";
    ClosePAD();
    Announce(WM_MID_TDMB_DLS);
    EXPECT_EQ(dlg->m_strDLS, u"");
}

TEST_F(PadTest, ASlideCopiesItsPixelsAndLeavesTheRestZero) {
    // Filling with 0xEE shows that the handler zeroes the whole buffer before copying, because the
    // tail is later expected to be 0.
    abSlideBuffer.fill(0xEE);
    Bytes pixels(std::size_t{320} * 240 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Values run from 1 to 251 and are never zero, so a short or shifted copy shows up as a
        // mismatch.
        pixels[i] = static_cast<std::uint8_t>(1 + i % 251);
    }
    mid.WriteSlide(320, 240, pixels);
    Announce(WM_MID_TDMB_SLS);
    EXPECT_EQ(iSlideWidth, 320);
    EXPECT_EQ(iSlideHeight, 240);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), abSlideBuffer.begin()));
    // 320 × 240 × 3 = 230400, the index of the first byte after the slide.
    EXPECT_TRUE(std::all_of(abSlideBuffer.begin() + 230400, abSlideBuffer.end(),
                            [](BYTE b) { return b == 0; }));
}

TEST_F(PadTest, AnEmptySlideCopiesNothing) {
    abSlideBuffer.fill(0xEE);
    // Width 0 with 16 bytes present: the width is taken as 0, no byte is copied, and the buffer is
    // left cleared.
    mid.WriteSlide(0, 240, Bytes(16, 9));
    Announce(WM_MID_TDMB_SLS);
    EXPECT_EQ(iSlideWidth, 0);
    EXPECT_TRUE(
        std::all_of(abSlideBuffer.begin(), abSlideBuffer.end(), [](BYTE b) { return b == 0; }));
}

// A refused header leaves the width and height as they were, still clears the buffer, and logs the
// two values as given.
TEST_F(PadTest, HostileSlideHeadersAreRefusedAndNothingIsCopied) {
    struct Case {
        std::int32_t width;
        std::int32_t height;
    };
    const Case cases[] = {
        {-1, 10},                       // negative
        {10, -1},        {-100, -100},  // negative twice is not positive
        {400, 300},                     // 360000 bytes: more than the section holds
        {640, 480},                     // fits the player's buffer, not the section
        {65536, 65536},                 // wraps to 0 in 32 bits
        {0x7FFFFFFF, 2},
        {0x7FFFFFFF, 0x7FFFFFFF},  // the byte count overflows even 64 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // 5 and 6 act as markers: a refused slide must not overwrite them.
        iSlideWidth = 5;
        iSlideHeight = 6;
        abSlideBuffer.fill(0xEE);
        // The log is cleared so that Logged finds only this case's line.
        h.ClearLog();
        mid.WriteSlide(c.width, c.height, Bytes(64, 9));
        Announce(WM_MID_TDMB_SLS);
        EXPECT_EQ(iSlideWidth, 5);
        EXPECT_EQ(iSlideHeight, 6);
        EXPECT_TRUE(
            std::all_of(abSlideBuffer.begin(), abSlideBuffer.end(), [](BYTE b) { return b == 0; }));
        EXPECT_TRUE(
            h.Logged(platform::FormatW(u"[TDMB_IF] Slide %d x %d refused\r\n", c.width, c.height)));
    }
}

// 119997 × 3 = 359991 bytes, the largest whole one-row slide this test expects the section to
// accept.
TEST_F(PadTest, TheLargestSlideTheSectionHoldsIsTaken) {
    // 359992 bytes is not a multiple of 3: the largest whole slide is below it.
    const int width = 119997;
    mid.WriteSlide(width, 1, Bytes(static_cast<std::size_t>(width) * 3, 7));
    Announce(WM_MID_TDMB_SLS);
    EXPECT_EQ(iSlideWidth, width);
    // Index 119997 × 3 − 1 = 359990 is the last pixel byte, so its value shows the copy reached
    // the end.
    EXPECT_EQ(abSlideBuffer[width * 3 - 1], 7);
}

}  // namespace
