// The navigation application: its broadcasts, its reaction to the player's
// screen-area codes, its timer-driven map, and the street map it drives on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

#include "platform/graphics/gdi.h"
#include "platform/window/window_paint.h"
#include "tests/unit/companions/companion_unit.h"
#include "unit/navisim/navi_app.h"

namespace {

using companiontest::CompanionUnit;
using companiontest::Seen;

// Paints the colour into a 1x1 bitmap made like the screen and reads it back, so that pixel checks
// compare against the colour as the surface stores it and not against the requested value.
COLORREF OnScreen(COLORREF colour) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 1, 1);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetPixel(dc, 0, 0, colour);
    const COLORREF back = GetPixel(dc, 0, 0);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return back;
}

// Each test gets a fresh unit and an already created app, pumped once so that its startup messages
// are handled first; app is declared after unit, so it is destroyed first while the unit can still
// record what it sends on closing.
class NaviTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<NaviApp>();
        ASSERT_TRUE(app->Create());
        unit.Pump();
    }
    COLORREF Pixel(int x, int y) {
        HDC dc = GetDC(app->window());
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(app->window(), dc);
        return colour;
    }
    // The player's screen-area notice, sent as the player sends it.
    void Notice(DWORD code) {
        // The area code travels in dwData with no payload; SendMessageW handles it at once, and
        // the pump then runs whatever that handling posted.
        COPYDATASTRUCT copy{code, 0, nullptr};
        SendMessageW(app->window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
        unit.Pump();
    }
    // Samples every eighth pixel in both directions and keeps the low 16 bits of each, enough to
    // tell whether two frames differ.
    std::vector<std::uint16_t> Frame() {
        std::vector<std::uint16_t> pixels;
        HDC dc = GetDC(app->window());
        for (int y = 0; y < kNaviHeight; y += 8) {
            for (int x = 0; x < kNaviWidth; x += 8) {
                pixels.push_back(static_cast<std::uint16_t>(GetPixel(dc, x, y) & 0xFFFF));
            }
        }
        ReleaseDC(app->window(), dc);
        return pixels;
    }

    CompanionUnit unit;
    std::unique_ptr<NaviApp> app;
};

// Creation is announced with 1015 and closing with 1005; resetting the already closed app must add
// no second 1005.
TEST_F(NaviTest, AnnouncesItselfWhenUpAndWhenClosed) {
    EXPECT_EQ(FindWindowW(nullptr, u"Orlu"), app->window());
    EXPECT_EQ(unit.Broadcasts(), (std::vector<Seen>{{u"MMS_MSG_BROADCAST", 1015, 0}}));
    unit.Forget();
    const HWND window = app->window();
    unit.PostByName(window, u"NAVISIM_CLOSE");
    unit.Pump();
    EXPECT_EQ(unit.Broadcasts(), (std::vector<Seen>{{u"MMS_MSG_BROADCAST", 1005, 0}}));
    EXPECT_FALSE(IsWindow(window));
    // Closing again, or ending the object, says nothing more.
    app.reset();
    EXPECT_EQ(unit.Broadcasts().size(), 1u);
}

TEST_F(NaviTest, RequestsGoOutOnMessagesAndOnButtons) {
    struct Case {
        const char16_t* message;
        WPARAM value;
        Seen broadcast;
    };
    // Each private message, with its wParam, should produce exactly one broadcast, checked after
    // forgetting the earlier ones.
    const Case cases[] = {
        {u"NAVISIM_ASK_PIP", 0, {u"MMS_MSG_BROADCAST", 1008, 0}},
        {u"NAVISIM_TAKE_SCREEN", 0, {u"MMS_MSG_BROADCAST", 1010, 2}},
        {u"NAVISIM_NAVI_EX", 1, {u"WM_NAVI_EX", 1, 0}},
        {u"NAVISIM_NAVI_EX", 0, {u"WM_NAVI_EX", 0, 0}},
        {u"NAVISIM_NOTICE", 1006, {u"MMS_MSG_BROADCAST", 1006, 0}},
        {u"NAVISIM_NOTICE", 1007, {u"MMS_MSG_BROADCAST", 1007, 0}},
    };
    for (const Case& c : cases) {
        unit.Forget();
        unit.PostByName(app->window(), c.message, c.value);
        unit.Pump();
        EXPECT_EQ(unit.Broadcasts(), std::vector<Seen>{c.broadcast});
    }
    // Expected broadcasts for the first three entries of NaviButtons(), in that order; each is
    // tapped at its rectangle's centre.
    const Seen byButton[] = {
        {u"MMS_MSG_BROADCAST", 1008, 0}, {u"MMS_MSG_BROADCAST", 1010, 2}, {u"WM_NAVI_EX", 0, 0}};
    for (std::size_t i = 0; i < std::size(byButton); ++i) {
        unit.Forget();
        const RECT& r = NaviButtons()[i].rect;
        unit.windows().Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        unit.Pump();
        EXPECT_EQ(unit.Broadcasts(), std::vector<Seen>{byButton[i]});
    }
    EXPECT_TRUE(unit.Logged(u"navisim: post MMS_MSG_BROADCAST 1010 2\r\n"));
}

TEST_F(NaviTest, DrawsTheMapBesideThePipWindow) {
    struct Case {
        DWORD code;
        int coveredFrom;  // 800: nothing covered
    };
    // coveredFrom is where the covered part starts; a value equal to kNaviWidth means nothing is
    // covered, and the final 1036 checks that covering works again after an uncover.
    const Case cases[] = {{1036, 400}, {1037, 200}, {1038, 800}, {1036, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Notice(c.code);
        EXPECT_EQ(app->covered().left, c.coveredFrom == kNaviWidth ? 0 : c.coveredFrom);
        // The car is centred in the uncovered part: for 1037, covering from 200, the car is at x
        // 100; for 1038 it is at 400.
        const POINT car = CarOnScreen(app->covered());
        EXPECT_EQ(car.x, c.coveredFrom / 2);
        EXPECT_EQ(Pixel(car.x, car.y), OnScreen(kCarColour));
        if (c.coveredFrom < kNaviWidth) {
            // The covered part: outlined, dark inside.
            EXPECT_EQ(Pixel(c.coveredFrom, 240), OnScreen(kCoveredOutline));
            // Twenty pixels in from the covered edge, near the top, lies inside the outline.
            EXPECT_EQ(Pixel(c.coveredFrom + 20, 20), OnScreen(kCoveredColour));
            EXPECT_EQ(Pixel(kNaviWidth - 1, 240), OnScreen(kCoveredOutline));
        } else {
            EXPECT_NE(Pixel(kNaviWidth - 20, 20), OnScreen(kCoveredColour));
        }
    }
    EXPECT_TRUE(unit.Logged(u"navisim: screen area 1037 covered 200,0-800,480\r\n"));
}

// An unknown code such as 1010 is logged and changes nothing, and WM_COPYDATA with no record
// pointer is ignored; both leave the earlier 400 in place.
TEST_F(NaviTest, IgnoresUnknownCodesAndMissingRecords) {
    Notice(1036);
    Notice(1010);
    EXPECT_EQ(app->covered().left, 400);
    EXPECT_TRUE(unit.Logged(u"navisim: unknown screen-area code 1010\r\n"));
    SendMessageW(app->window(), WM_COPYDATA, 0, 0);
    EXPECT_EQ(app->covered().left, 400);
}

TEST_F(NaviTest, TakingTheScreenUncoversTheMap) {
    // With 1010, or "WM_NAVI_EX" 1, the player hides without a notice.
    Notice(1037);
    unit.PostByName(app->window(), u"NAVISIM_TAKE_SCREEN");
    unit.Pump();
    // Taking the screen puts the car back in the middle of the full width, as if nothing were
    // covered.
    EXPECT_EQ(CarOnScreen(app->covered()).x, kNaviWidth / 2);
    EXPECT_EQ(GetForegroundWindow(), app->window());
}

TEST_F(NaviTest, TheMapMovesOnItsTimerOnly) {
    const int start = app->map().travelled();
    const auto first = Frame();
    // Without time passing nothing is drawn again: no busy loop.
    EXPECT_EQ(unit.Pump(), 0);
    EXPECT_EQ(app->map().travelled(), start);
    // Five frame periods, stepped one period at a time, should move the car five steps.
    unit.Run(std::uint64_t{kFramePeriodMs} * 5, kFramePeriodMs);
    EXPECT_EQ(app->map().travelled(), start + 5 * kCarStep);
    EXPECT_NE(Frame(), first);
    // Half a period later: still the same frame.
    const auto now = Frame();
    // Half a period does not reach the next timer tick, so the frame stays the same.
    unit.clock().Advance(kFramePeriodMs / 2);
    unit.Pump();
    EXPECT_EQ(Frame(), now);
}

TEST_F(NaviTest, AStopRequestClosesOnTheNextFrame) {
    // The flag has the type a signal handler would set; it is only read on a frame, so one period
    // is enough to close, broadcast 1005 and clear the window.
    volatile std::sig_atomic_t stop = 0;
    app->SetStopFlag(&stop);
    unit.Forget();
    stop = 1;
    unit.Run(kFramePeriodMs, kFramePeriodMs);
    EXPECT_EQ(unit.Broadcasts(), (std::vector<Seen>{{u"MMS_MSG_BROADCAST", 1005, 0}}));
    EXPECT_EQ(app->window(), nullptr);
}

TEST(StreetMapTest, TheCarDrivesRoundItsLoopOnStreets) {
    StreetMap map;
    std::set<Heading> headings;
    MapPoint before = map.car();
    // kLoopLength / kCarStep steps must bring the car back to its start with travelled reset to 0;
    // on the way every point lies on a street line, each step moves exactly kCarStep, and all four
    // headings are used.
    for (int step = 0; step < kLoopLength / kCarStep; ++step) {
        map.Step();
        const MapPoint at = map.car();
        EXPECT_TRUE(at.x % kBlockSize == 0 || at.y % kBlockSize == 0) << at.x << "," << at.y;
        EXPECT_EQ(std::abs(at.x - before.x) + std::abs(at.y - before.y), kCarStep);
        EXPECT_FALSE(map.CurrentStreet().empty());
        headings.insert(map.heading());
        before = at;
    }
    EXPECT_EQ(map.travelled(), 0);
    EXPECT_EQ(map.car().x, 0);
    EXPECT_EQ(map.car().y, 0);
    EXPECT_EQ(headings.size(), 4u);
}

TEST(StreetMapTest, StreetLinesBelowNegativeCoordinates) {
    // The street index rounds down, not toward zero: -1 and -kBlockSize both give -1, and one less
    // gives -2; names for negative indices repeat those of positive ones, as -1 and 5 show.
    EXPECT_EQ(StreetIndexBelow(0), 0);
    EXPECT_EQ(StreetIndexBelow(kBlockSize - 1), 0);
    EXPECT_EQ(StreetIndexBelow(-1), -1);
    EXPECT_EQ(StreetIndexBelow(-kBlockSize), -1);
    EXPECT_EQ(StreetIndexBelow(-kBlockSize - 1), -2);
    EXPECT_EQ(StreetMap::EastWestName(-1), StreetMap::EastWestName(5));
}

}  // namespace
