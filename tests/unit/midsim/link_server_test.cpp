// The link's writing side on its own: what lands in the label and slide
// sections, without a window server (no player window is known, so nothing
// is posted).
#include <gtest/gtest.h>

#include <cstring>

#include "middleware/link_protocol.h"
#include "tests/support/temp_unit.h"
#include "unit/midsim/link_server.h"

namespace {

namespace lp = link_protocol;

TEST(LinkServer, LabelsAreCutToTheSectionsTextAndSlidesWrittenWhole) {
    testsupport::TempUnit unit;
    midsim::Scenario world;
    midsim::ServiceStore store;
    midsim::LinkServer link(store);
    midsim::Simulator simulator(world, link);
    link.SetSimulator(&simulator);
    ASSERT_TRUE(link.Open());
    midsim::MappedSection label;
    midsim::MappedSection slide;
    ASSERT_TRUE(label.Open(lp::kLabelSectionName, lp::kLabelSectionSize));
    ASSERT_TRUE(slide.Open(lp::kSlideSectionName, lp::kSlideSectionSize));

    std::memset(label.view(), 0xAB, lp::kLabelSectionSize);
    std::u16string longText(150, u'가');
    longText[99] = u'끝';
    link.LabelChanged(longText);
    std::u16string written(lp::kLabelMaxUnits, u'\0');
    std::memcpy(written.data(), label.view(), lp::kLabelTextBytes);
    EXPECT_EQ(written, longText.substr(0, lp::kLabelMaxUnits));
    EXPECT_EQ(label.view()[lp::kLabelTextBytes], 0xAB);  // nothing past the text field

    // A character beyond the field's end goes whole, never half a pair.
    std::u16string pairAtTheEnd(lp::kLabelMaxUnits - 1, u'a');
    pairAtTheEnd += u"\U0001F4FB";
    link.LabelChanged(pairAtTheEnd);
    std::memcpy(written.data(), label.view(), lp::kLabelTextBytes);
    EXPECT_EQ(written, pairAtTheEnd.substr(0, lp::kLabelMaxUnits - 1) + u'\0');

    link.LabelChanged(u"짧은");
    EXPECT_EQ(label.view()[4], 0);  // a shorter label ends with a zero unit
    EXPECT_EQ(label.view()[5], 0);
    EXPECT_EQ(label.view()[6], 0);

    midsim::SlideImage image;
    image.width = 3;
    image.height = 2;
    image.bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    link.SlideChanged(image);
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::memcpy(&width, slide.view() + lp::kSlideWidthOffset, 4);
    std::memcpy(&height, slide.view() + lp::kSlideHeightOffset, 4);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(std::memcmp(slide.view() + lp::kSlidePixelsOffset, image.bgr.data(), 18), 0);

    // A slide whose pixels do not match its size is never written.
    image.width = 4;
    link.SlideChanged(image);
    std::memcpy(&width, slide.view() + lp::kSlideWidthOffset, 4);
    EXPECT_EQ(width, 3);
}

}  // namespace
