// The quick text paths against the plain ones they stand for: the vector
// blend against the per-channel formula, and several passes of one layout
// against one DrawTextW per pass.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "canvas.h"
#include "platform/graphics/glyph_blend.h"
#include "platform/graphics/text_pass_painter.h"
#include "platform/graphics/text_passes.h"

using gfxtest::Canvas;

namespace {

// The blend as a formula: widen, mix with rounding, narrow.
std::uint16_t PlainBlend(std::uint16_t under, unsigned alpha, COLORREF colour) {
    const COLORREF back = platform::FromRgb565(under);
    auto mix = [alpha](unsigned b, unsigned f) {
        return static_cast<BYTE>((b * (255 - alpha) + f * alpha + 127) / 255);
    };
    return platform::ToRgb565(RGB(mix(GetRValue(back), GetRValue(colour)),
                                  mix(GetGValue(back), GetGValue(colour)),
                                  mix(GetBValue(back), GetBValue(colour))));
}

constexpr std::array<COLORREF, 3> kColours{0xFFFFFF, 0x050505, 0x3C91E6};

TEST(GlyphBlend, EveryPixelValueAtTheTellingAlphasMatchesTheFormula) {
    constexpr std::array<unsigned, 8> kAlphas{0, 1, 2, 127, 128, 129, 254, 255};
    constexpr int kCount = 0x10000;
    std::vector<std::uint8_t> coverage(kCount + platform::gdi::kCoverageSlack);
    for (COLORREF colour : kColours) {
        const platform::gdi::CoverageBlender blender(colour);
        for (unsigned alpha : kAlphas) {
            std::vector<std::uint16_t> pixels(kCount);
            for (int p = 0; p < kCount; ++p) {
                pixels[p] = static_cast<std::uint16_t>(p);
            }
            std::fill(coverage.begin(), coverage.begin() + kCount, alpha);
            blender.Blend(pixels.data(), coverage.data(), kCount, kCount);
            int wrong = 0;
            for (int p = 0; p < kCount; ++p) {
                wrong += pixels[p] != PlainBlend(static_cast<std::uint16_t>(p), alpha, colour);
            }
            EXPECT_EQ(wrong, 0) << "colour " << colour << " alpha " << alpha;
        }
    }
}

TEST(GlyphBlend, EveryAlphaOverSpreadPixelsMatchesTheFormula) {
    for (COLORREF colour : kColours) {
        const platform::gdi::CoverageBlender blender(colour);
        for (unsigned under = 0; under < 0x10000; under += 97) {
            std::vector<std::uint16_t> pixels(256, static_cast<std::uint16_t>(under));
            std::vector<std::uint8_t> coverage(256 + platform::gdi::kCoverageSlack);
            for (unsigned a = 0; a < 256; ++a) {
                coverage[a] = static_cast<std::uint8_t>(a);
            }
            blender.Blend(pixels.data(), coverage.data(), 256, 256);
            for (unsigned a = 0; a < 256; ++a) {
                ASSERT_EQ(pixels[a], PlainBlend(static_cast<std::uint16_t>(under), a, colour))
                    << "under " << under << " alpha " << a;
            }
        }
    }
}

// Runs of every length, with the row going on after them and ending with
// them: the pixels after the run keep their values even when the coverage
// beside them is not zero.
TEST(GlyphBlend, OnlyTheRunChangesWhateverItsLengthAndRoom) {
    const platform::gdi::CoverageBlender blender(0xFFFFFF);
    for (int count = 1; count <= 20; ++count) {
        for (int room : {count, count + 3, count + 16}) {
            std::vector<std::uint16_t> pixels(static_cast<std::size_t>(room) + 1, 0x0841);
            std::vector<std::uint8_t> coverage(32 + platform::gdi::kCoverageSlack, 200);
            blender.Blend(pixels.data(), coverage.data(), count, room);
            for (int x = 0; x < room + 1; ++x) {
                const std::uint16_t expected =
                    x < count ? PlainBlend(0x0841, 200, 0xFFFFFF) : 0x0841;
                ASSERT_EQ(pixels[x], expected)
                    << "count " << count << " room " << room << " x " << x;
            }
        }
    }
}

// A glyph of one row, `width` columns wide, inked (coverage 200) in
// [inkFirst, inkLast).
platform::gdi::Glyph RowGlyph(int width, int inkFirst, int inkLast) {
    platform::gdi::Glyph glyph;
    glyph.width = width;
    glyph.height = 1;
    glyph.coverage.assign(static_cast<std::size_t>(width) + platform::gdi::kCoverageSlack, 0);
    std::fill(glyph.coverage.begin() + inkFirst, glyph.coverage.begin() + inkLast, 200);
    glyph.ink = {{inkFirst, inkLast}};
    return glyph;
}

// Two glyphs whose ink shares a pixel are painted pass by pass (one painting
// per pass blends that pixel twice); ink that only touches is swept. Rows
// of every length up to past two words of eight.
TEST(TextPassPainter, InkSharedByTwoGlyphsIsNotSwept) {
    const std::array<platform::gdi::PaintPass, 1> passes{{{0, 0, 0xFFFFFF, {0, 0, 100, 10}}}};
    for (int length = 1; length <= 20; ++length) {
        for (int shared = 0; shared <= std::min(length, 3); ++shared) {
            const platform::gdi::Glyph first = RowGlyph(24, 2, 2 + length);
            const platform::gdi::Glyph second = RowGlyph(24, 2, 2 + length);
            // The second glyph's ink starts `shared` columns before the
            // first's ends.
            const std::array<platform::gdi::PlacedGlyph, 2> glyphs{
                {{&first, 10, 5}, {&second, 10 + length - shared, 5}}};
            platform::gdi::TextPassPainter painter;
            EXPECT_EQ(painter.Prepare(glyphs, passes), shared == 0)
                << "length " << length << " shared " << shared;
        }
    }
}

class TextPassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        LOGFONTW logFont{};
        GetObjectW(GetStockObject(SYSTEM_FONT), sizeof(logFont), &logFont);
        logFont.lfHeight = 23;
        font_ = CreateFontIndirectW(&logFont);
        ASSERT_NE(font_, nullptr);
    }
    void TearDown() override { DeleteObject(font_); }

    // A background of many colours, so that every blend shows.
    static void Paint(Canvas& canvas) {
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                canvas.At(x, y) = static_cast<std::uint16_t>((x * 2113) ^ (y * 977));
            }
        }
    }

    void Prepare(Canvas& canvas, int backMode) {
        Paint(canvas);
        SelectObject(canvas.dc(), font_);
        SetBkMode(canvas.dc(), backMode);
        SetBkColor(canvas.dc(), RGB(30, 60, 90));
        canvas.Damage().clear();
    }

    HFONT font_ = nullptr;
};

// An outline's passes, the box wrapping a long text over several lines and
// reaching past each edge of the surface in turn; swept 8, 16 and 32 pixels
// at a time, as far as the processor has the lanes.
TEST_F(TextPassesTest, PassesGiveThePixelsAndDamageOfOneDrawTextPerPass) {
    const std::u16string text = u"라디오 라벨: a label long enough to wrap && break twice";
    const std::array<platform::TextPass, 8> passes{{{-1, 0, 0x050505},
                                                    {-1, -1, 0x050505},
                                                    {0, -1, 0x050505},
                                                    {1, -1, 0x050505},
                                                    {-1, 1, 0x050505},
                                                    {0, 1, 0x050505},
                                                    {1, 1, 0x050505},
                                                    {0, 0, 0xFFFFFF}}};
    const std::array<RECT, 5> boxes{{{10, 10, 190, 110},
                                     {-6, 20, 150, 90},
                                     {40, -8, 200, 60},
                                     {90, 30, 260, 120},
                                     {20, 70, 180, 160}}};
    const std::array<UINT, 3> formats{DT_EDITCONTROL | DT_WORDBREAK,
                                      DT_EDITCONTROL | DT_WORDBREAK | DT_CENTER,
                                      DT_SINGLELINE | DT_VCENTER | DT_NOCLIP};
    for (int lanes : {8, 16, 32}) {
        platform::gdi::LimitTextSweepLanes(lanes);
        for (int backMode : {TRANSPARENT, OPAQUE}) {
            for (const RECT& box : boxes) {
                for (UINT format : formats) {
                    Canvas plain(200, 120);
                    Prepare(plain, backMode);
                    for (const platform::TextPass& pass : passes) {
                        SetTextColor(plain.dc(), pass.colour);
                        RECT shifted{box.left + pass.dx, box.top + pass.dy, box.right + pass.dx,
                                     box.bottom + pass.dy};
                        DrawTextW(plain.dc(), text.c_str(), static_cast<int>(text.size()), &shifted,
                                  format);
                    }
                    Canvas quick(200, 120);
                    Prepare(quick, backMode);
                    SetTextColor(quick.dc(), 0x123456);
                    ASSERT_TRUE(DrawTextPassesW(quick.dc(), text.c_str(),
                                                static_cast<int>(text.size()), box, format,
                                                passes));
                    const std::string where =
                        "box " + std::to_string(box.left) + "," + std::to_string(box.top) +
                        " format " + std::to_string(format) + " mode " + std::to_string(backMode) +
                        " lanes " + std::to_string(lanes);
                    EXPECT_EQ(quick.Pixels(), plain.Pixels()) << where;
                    EXPECT_EQ(quick.Damage(), plain.Damage()) << where;
                    // The context's own colour is not the passes' business.
                    EXPECT_EQ(SetTextColor(quick.dc(), 0), 0x123456u) << where;
                }
            }
        }
    }
    platform::gdi::LimitTextSweepLanes(0);
}

// The same passes drawn again: copied from the last drawing when the pixels
// under it are the same, painted anew otherwise; always the pixels of one
// DrawTextW per pass. A copy reports its change as one rectangle, a painting
// at least one per pass, which tells the two apart.
TEST_F(TextPassesTest, DrawingAgainGivesThePixelsOfOneDrawTextPerPass) {
    const std::array<platform::TextPass, 3> passes{
        {{-1, 0, 0x050505}, {1, 1, 0x050505}, {0, 0, 0xFFFFFF}}};
    const std::array<platform::TextPass, 3> otherColour{
        {{-1, 0, 0x050505}, {1, 1, 0x050505}, {0, 0, 0x00FF00}}};
    const RECT box{8, 6, 190, 100};
    const UINT format = DT_EDITCONTROL | DT_WORDBREAK;
    struct Case {
        const char* name;
        std::u16string text;
        std::span<const platform::TextPass> passes;
        bool touchBackground;  // a pixel under the text changed since
        bool copied;
    };
    const std::u16string label = u"라디오 라벨: the same label drawn again";
    const std::array<Case, 4> cases{{{"same", label, passes, false, true},
                                     {"background changed", label, passes, true, false},
                                     {"text changed", u"another label", passes, false, false},
                                     {"colour changed", label, otherColour, false, false}}};
    for (const Case& c : cases) {
        Canvas canvas(200, 120);
        Prepare(canvas, TRANSPARENT);
        const auto background = canvas.Pixels();
        ASSERT_TRUE(DrawTextPassesW(canvas.dc(), label.c_str(), static_cast<int>(label.size()), box,
                                    format, passes));
        canvas.Pixels() = background;
        Canvas plain(200, 120);
        Prepare(plain, TRANSPARENT);
        if (c.touchBackground) {
            canvas.At(30, 20) ^= 0x0841;
            plain.At(30, 20) ^= 0x0841;
        }
        for (const platform::TextPass& pass : c.passes) {
            SetTextColor(plain.dc(), pass.colour);
            RECT shifted{box.left + pass.dx, box.top + pass.dy, box.right + pass.dx,
                         box.bottom + pass.dy};
            DrawTextW(plain.dc(), c.text.c_str(), static_cast<int>(c.text.size()), &shifted,
                      format);
        }
        canvas.Damage().clear();
        ASSERT_TRUE(DrawTextPassesW(canvas.dc(), c.text.c_str(), static_cast<int>(c.text.size()),
                                    box, format, c.passes));
        EXPECT_EQ(canvas.Pixels(), plain.Pixels()) << c.name;
        EXPECT_EQ(canvas.Damage().size() == 1, c.copied) << c.name;
        if (c.copied) {
            // The reported rectangle holds every pixel that differs.
            const RECT changed = canvas.ChangedSince(background);
            RECT both{};
            IntersectRect(&both, &canvas.Damage().front(), &changed);
            EXPECT_EQ(both, changed) << c.name;
        }
    }
}

TEST_F(TextPassesTest, MeasuringIsRefusedAndNothingIsDrawn) {
    Canvas canvas(60, 30);
    Prepare(canvas, TRANSPARENT);
    const auto before = canvas.Pixels();
    const std::array<platform::TextPass, 1> pass{{{0, 0, 0xFFFFFF}}};
    EXPECT_FALSE(DrawTextPassesW(canvas.dc(), u"Video", 5, RECT{0, 0, 60, 30}, DT_CALCRECT, pass));
    EXPECT_EQ(canvas.Pixels(), before);
}

}  // namespace
