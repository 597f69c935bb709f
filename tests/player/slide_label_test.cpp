// The radio screen's label and slide as the middleware announces them: what
// reaches the window in the full screen and both PIP windows (pixel probes
// of the window against a marker painted over it), when nothing is drawn,
// and slides of any width drawn upright.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/player_dlg.h"
#include "platform/graphics/gdi.h"
#include "screens/layout_rects.h"
#include "tests/player/on_air.h"

using namespace playertest;
using namespace link_protocol;

namespace {

constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kMarkerColour = 0x4080C0;

// Where each presentation shows the slide and what a label or a slide
// copies to the window.
struct Presentation {
    const char* name;
    int pipKind;  // 0: full screen
    RECT slide;
    RECT labelCopy;
    RECT slideCopy;
};

const Presentation kFull{
    "full screen", 0, {158, 86, 642, 346}, {159, 273, 647, 385}, {158, 86, 642, 346}};
const Presentation kPipHalf{"PIP 1", 1, {0, 0, 400, 480}, {0, 0, 400, 480}, {0, 0, 400, 480}};
const Presentation kPipWide{"PIP 2", 2, {0, 0, 600, 480}, {0, 0, 600, 480}, {0, 0, 600, 480}};

// A 320 x 240 slide: the top half green, the bottom half white.
Bytes HalfGreenHalfWhite() {
    Bytes pixels;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const BYTE redBlue = y < 120 ? 0x00 : 0xFF;
            pixels.insert(pixels.end(), {redBlue, 0xFF, redBlue});
        }
    }
    return pixels;
}

class SlideLabelTest : public OnAirTest {
protected:
    // A radio service playing on the full-screen radio screen.
    void OnRadio() {
        StartWith(0, 2);
        h.Advance(1100);
        ASSERT_TRUE(h.middleware().Notify(WM_MID_TDMB_PLAYSTART));
        h.Pump();
        ASSERT_EQ(dlg->ScreenMode, SCR_RADIO);
    }
    void Present(const Presentation& p) {
        if (p.pipKind != 0) {
            dlg->SetPIPMode(true, p.pipKind);
            h.Pump();
        }
        ASSERT_EQ(dlg->ScreenMode, SCR_RADIO);
    }

    COLORREF OnWindow(int x, int y) { return GetPixel(dlg->m_pDC, x, y); }
    COLORREF Composed(int x, int y) { return GetPixel(dlg->m_dcCompose, x, y); }
    // Paints the whole window with the marker; returns the marker as the
    // window holds it.
    COLORREF Mark() {
        HBRUSH brush = CreateSolidBrush(kMarkerColour);
        const RECT all{0, 0, layout::kScreenWidth, layout::kScreenHeight};
        FillRect(dlg->m_pDC, &all, brush);
        DeleteObject(brush);
        return OnWindow(0, 0);
    }
    void Label(std::u16string_view text) {
        h.middleware().WriteLabel(text);
        ASSERT_TRUE(h.middleware().Notify(WM_MID_TDMB_DLS));
        h.Pump();
    }
    void Slide(int width, int height, const Bytes& pixels) {
        h.middleware().WriteSlide(width, height, pixels);
        ASSERT_TRUE(h.middleware().Notify(WM_MID_TDMB_SLS));
        h.Pump();
    }
    // The window shows the composition at the four corners of the area.
    void ExpectCopied(const RECT& r, COLORREF marker) {
        for (POINT p : {POINT{r.left, r.top}, POINT{r.right - 1, r.top},
                        POINT{r.left, r.bottom - 1}, POINT{r.right - 1, r.bottom - 1}}) {
            EXPECT_NE(OnWindow(p.x, p.y), marker) << p.x << "," << p.y;
            EXPECT_EQ(OnWindow(p.x, p.y), Composed(p.x, p.y)) << p.x << "," << p.y;
        }
    }
    // ...and the marker just outside it, where the window has room.
    void ExpectUntouchedAround(const RECT& r, COLORREF marker) {
        const int midX = (r.left + r.right) / 2;
        const int midY = (r.top + r.bottom) / 2;
        for (POINT p : {POINT{r.left - 1, midY}, POINT{r.right, midY}, POINT{midX, r.top - 1},
                        POINT{midX, r.bottom}}) {
            if (p.x >= 0 && p.y >= 0 && p.y < layout::kScreenHeight &&
                OnWindow(p.x, p.y) != CLR_INVALID) {
                EXPECT_EQ(OnWindow(p.x, p.y), marker) << p.x << "," << p.y;
            }
        }
    }
    bool AnyInArea(HDC dc, const RECT& r, const std::function<bool(COLORREF)>& test) {
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                if (test(GetPixel(dc, x, y))) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(SlideLabelTest, ASlideIsStretchedOverItsAreaAndOnlyThatIsCopied) {
    OnRadio();
    for (const Presentation& p : {kFull, kPipHalf, kPipWide}) {
        SCOPED_TRACE(p.name);
        Present(p);
        const COLORREF marker = Mark();
        Slide(320, 240, HalfGreenHalfWhite());
        EXPECT_TRUE(bSlideImage);
        const RECT& s = p.slide;
        EXPECT_EQ(OnWindow(s.left, s.top), kGreen);
        EXPECT_EQ(OnWindow(s.right - 1, s.top), kGreen);
        EXPECT_EQ(OnWindow(s.left, s.bottom - 1), kWhite);
        EXPECT_EQ(OnWindow(s.right - 1, s.bottom - 1), kWhite);
        // The halves meet in the middle of the area, whatever its height.
        const int middle = (s.top + s.bottom) / 2;
        EXPECT_EQ(OnWindow(s.right - 1, middle - 2), kGreen);
        EXPECT_EQ(OnWindow(s.right - 1, middle + 2), kWhite);
        ExpectUntouchedAround(p.slideCopy, marker);
    }
}

// The scaled slide is kept between compositions: every size shows the slide
// that was read last, and a slide read while the dial hid it replaces the
// kept one when the screen is composed again.
TEST_F(SlideLabelTest, AKeptSlideIsShownInEverySizeUntilANewOneReplacesIt) {
    constexpr COLORREF kBlue = 0xFF0000;
    Bytes blue;
    for (int i = 0; i < 320 * 240; ++i) {
        blue.insert(blue.end(), {0xFF, 0x00, 0x00});
    }
    auto expectSlide = [&](const RECT& s, COLORREF top, COLORREF bottom) {
        EXPECT_EQ(OnWindow(s.left, s.top), top);
        EXPECT_EQ(OnWindow(s.right - 1, s.top), top);
        EXPECT_EQ(OnWindow(s.left, s.bottom - 1), bottom);
        EXPECT_EQ(OnWindow(s.right - 1, s.bottom - 1), bottom);
    };
    auto composeIn = [&](const Presentation& p) {
        dlg->SetPIPMode(p.pipKind != 0, p.pipKind);
        h.Pump();
        dlg->SetScreen(SCR_RADIO);
        ASSERT_EQ(dlg->ScreenMode, SCR_RADIO);
    };

    OnRadio();
    Slide(320, 240, HalfGreenHalfWhite());
    for (const Presentation& p : {kFull, kPipHalf, kPipWide, kFull, kFull}) {
        SCOPED_TRACE(p.name);
        composeIn(p);
        expectSlide(p.slide, kGreen, kWhite);
    }

    Slide(320, 240, blue);
    expectSlide(kFull.slide, kBlue, kBlue);
    composeIn(kFull);
    expectSlide(kFull.slide, kBlue, kBlue);

    composeIn(kPipWide);
    expectSlide(kPipWide.slide, kBlue, kBlue);
    dlg->m_bPIPControls = true;
    Slide(320, 240, HalfGreenHalfWhite());
    EXPECT_EQ(OnWindow(0, 0), kBlue);  // not drawn under the dial
    dlg->m_bPIPControls = false;
    composeIn(kPipWide);
    expectSlide(kPipWide.slide, kGreen, kWhite);
}

TEST_F(SlideLabelTest, ALabelCopiesItsAreaOnceAndTheSameLabelNothing) {
    OnRadio();
    for (const Presentation& p : {kFull, kPipHalf, kPipWide}) {
        SCOPED_TRACE(p.name);
        Present(p);
        COLORREF marker = Mark();
        const std::u16string text = std::u16string(u"Now playing on ") + char16_t(u'0' + p.pipKind);
        Label(text);
        EXPECT_EQ(dlg->m_strDLS, text);
        ExpectCopied(p.labelCopy, marker);
        ExpectUntouchedAround(p.labelCopy, marker);
        const RECT label = p.pipKind == 0   ? layout::rcLabel
                           : p.pipKind == 1 ? layout::rcPipLabelHalf
                                            : layout::rcPipLabelWide;
        EXPECT_TRUE(AnyInArea(dlg->m_pDC, label, [](COLORREF c) { return c == kWhite; }));
        if (p.pipKind != 0) {
            // The caption in its own colour (as the 16-bit window narrows it).
            EXPECT_TRUE(AnyInArea(dlg->m_pDC, layout::rcPipTitle, [](COLORREF c) {
                return GetBValue(c) < 0x10 && GetGValue(c) > 0xF0 && GetRValue(c) > 0xA8 &&
                       GetRValue(c) < 0xC0;
            }));
        }

        marker = Mark();
        Label(text);
        EXPECT_EQ(OnWindow(p.labelCopy.left, p.labelCopy.top), marker);
        EXPECT_EQ(OnWindow(p.labelCopy.right - 1, p.labelCopy.bottom - 1), marker);
    }
}

TEST_F(SlideLabelTest, ANewLabelLeavesNoGlyphsOfALongerOneBelowTheSlide) {
    OnRadio();
    Slide(320, 240, HalfGreenHalfWhite());
    std::u16string longLabel;
    for (int i = 0; i < 19; ++i) {
        longLabel += u"가나다라 ";
    }
    Label(longLabel);
    const RECT below{kFull.labelCopy.left, 350, kFull.labelCopy.right, kFull.labelCopy.bottom};
    auto snapshot = [&](HDC dc) {
        std::vector<COLORREF> pixels;
        for (int y = kFull.labelCopy.top; y < kFull.labelCopy.bottom; ++y) {
            for (int x = kFull.labelCopy.left; x < kFull.labelCopy.right; ++x) {
                pixels.push_back(GetPixel(dc, x, y));
            }
        }
        return pixels;
    };
    ASSERT_TRUE(AnyInArea(dlg->m_pDC, below, [](COLORREF c) { return c == kWhite; }));

    Label(u"Short");
    const std::vector<COLORREF> shown = snapshot(dlg->m_pDC);
    dlg->SetScreen(SCR_RADIO);  // the whole radio screen with the short label
    EXPECT_TRUE(shown == snapshot(dlg->m_pDC));
    EXPECT_FALSE(AnyInArea(dlg->m_pDC, below, [](COLORREF c) { return c == kWhite; }));
}

TEST_F(SlideLabelTest, WhatComesDuringTheDialOrOnAnotherScreenIsStoredNotDrawn) {
    OnRadio();
    struct Case {
        std::u16string label;  // also tells the cases apart
        int pipKind;
        bool dial;
        int screen;
    };
    for (const Case& c :
         {Case{u"list", 0, false, SCR_LIST}, Case{u"tuning", 0, false, SCR_TUNING},
          Case{u"dial 1", 1, true, SCR_RADIO}, Case{u"dial 2", 2, true, SCR_RADIO}}) {
        SCOPED_TRACE(c.pipKind * 10 + c.screen);
        if (c.pipKind != 0) {
            dlg->SetPIPMode(true, c.pipKind);
            h.Pump();
        }
        dlg->m_bPIPControls = c.dial;
        dlg->ScreenMode = c.screen;
        bSlideImage = false;
        const COLORREF marker = Mark();
        Slide(320, 240, HalfGreenHalfWhite());
        Label(c.label);
        EXPECT_EQ(iSlideWidth, 320);
        EXPECT_EQ(abSlideBuffer[1], 0xFF);
        EXPECT_EQ(dlg->m_strDLS, c.label);
        EXPECT_FALSE(bSlideImage);
        for (POINT p : {POINT{160, 90}, POINT{300, 300}, POINT{390, 470}}) {
            EXPECT_EQ(OnWindow(p.x, p.y), marker) << p.x << "," << p.y;
        }
        dlg->m_bPIPControls = false;
    }
}

TEST_F(SlideLabelTest, AnOddWidthSlideIsDrawnUprightAndAnEmptyOneStillDraws) {
    OnRadio();
    // 5 x 3 pixels, each a different pure colour as the 16-bit surfaces
    // keep them: a row read from the wrong offset changes their order.
    constexpr int kW = 5;
    constexpr int kH = 3;
    const std::array<COLORREF, 7> palette{0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00,
                                          0x00FFFF, 0xFF00FF, 0xFFFFFF};
    auto colourAt = [&](int x, int y) { return palette[(x + 2 * y) % palette.size()]; };
    Bytes pixels;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const COLORREF c = colourAt(x, y);
            pixels.insert(pixels.end(), {GetBValue(c), GetGValue(c), GetRValue(c)});
        }
    }
    for (const Presentation& p : {kFull, kPipWide}) {
        SCOPED_TRACE(p.name);
        Present(p);
        Slide(kW, kH, pixels);
        const RECT& s = p.slide;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const int px = s.left + (2 * x + 1) * (s.right - s.left) / (2 * kW);
                const int py = s.top + (2 * y + 1) * (s.bottom - s.top) / (2 * kH);
                if (p.pipKind != 0 && (py < 45 || py >= 375)) {
                    continue;  // caption and label lie over the slide there
                }
                EXPECT_EQ(Composed(px, py), colourAt(x, y)) << x << "," << y;
            }
        }
    }

    // Width 0: nothing to scale, yet the slide area is drawn and copied.
    dlg->SetPIPMode(false, 0);
    dlg->SetScreen(SCR_RADIO);
    const COLORREF marker = Mark();
    Slide(0, 240, Bytes(16, 9));
    EXPECT_EQ(iSlideWidth, 0);
    EXPECT_TRUE(bSlideImage);
    EXPECT_NE(OnWindow(kFull.slide.left, kFull.slide.top), marker);
}

}  // namespace
