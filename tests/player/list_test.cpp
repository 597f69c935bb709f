// The channel list view: pages of seven, refused steps, the highlight of the
// playing service, the scroll thumb, the top bar on the list, the row choice
// that redraws two rows only, and the redraws on activation and paint.
#include <gtest/gtest.h>

#include <vector>

#include "app/player_dlg.h"
#include "channels/channel_info.h"
#include "platform/graphics/gdi.h"
#include "platform/window/winuser.h"
#include "screens/channel_list.h"
#include "screens/layout_rects.h"
#include "screens/overlays.h"
#include "screens/skin_resources.h"
#include "tests/player/on_air.h"
#include "tests/player/pixel_probes.h"

using namespace playertest;
using namespace link_protocol;

namespace {

// The playing service's row is drawn in kHighlight and every other used row in kWhite. The helpers
// below count pixels of these colours within a row.
constexpr COLORREF kHighlight = 0xF0FF00;
constexpr COLORREF kWhite = 0xFFFFFF;

// Adds list probes to the on-air fixture: a row is checked by counting pixels of one colour inside
// its rectangle.
class ListTest : public OnAirTest {
protected:
    // Pumps after the start so that queued start-up messages are handled before a test draws.
    void Start(int dmbCount, int dabCount = 0) {
        StartWith(dmbCount, dabCount);
        h.Pump();
    }

    HDC Window() { return dlg->m_pDC; }
    RECT Row(int i) { return rcListRow[static_cast<std::size_t>(i)]; }
    int Highlighted(int row) { return CountColour(Window(), Row(row), kHighlight); }
    int White(int row) { return CountColour(Window(), Row(row), kWhite); }
    // Counts rows flagged used in aListRows, which covers only the page being shown.
    int UsedRows() {
        int used = 0;
        for (const ListRow& row : aListRows) {
            used += row.bUsed ? 1 : 0;
        }
        return used;
    }
    // True only when the thumb bitmap matches exactly at kListThumbX, y.
    bool ThumbAt(int y) {
        return BitmapMismatch(*dlg, Window(), dlg->m_bmpListThumb.Get(), layout::kListThumbX, y).empty();
    }
    // Window pixels that only a full redraw would change.
    void Scribble() { dlg->FillBlack(Window(), RECT{0, 0, 800, 480}); }
};

// Fields in order: the number of services in the band, the page before the step, the step,
// DrawChannelList's result, the page after, and the used rows shown.
struct PageCase {
    int count;
    int pageBefore;
    int step;
    int result;
    int pageAfter;
    int usedRows;
};

class PagingTest : public ListTest, public ::testing::WithParamInterface<PageCase> {};

// The list is first drawn at page 0, then the page is set and drawn again, so the rows match
// pageBefore before the step under test.
TEST_P(PagingTest, PagesOfSevenAndStepsPastTheEndsRefused) {
    const PageCase& c = GetParam();
    Start(c.count);
    ASSERT_EQ(dlg->DrawChannelList(BAND_DMB, 0), 1);
    dlg->iCurrentPageDMB = c.pageBefore;
    ASSERT_EQ(dlg->DrawChannelList(BAND_DMB, 0), 1);
    // Blackens the window so that (10,470) shows whether the step redrew.
    Scribble();
    h.middleware().ClearRequests();
    EXPECT_EQ(dlg->DrawChannelList(BAND_DMB, c.step), c.result);
    EXPECT_EQ(dlg->iCurrentPageDMB, c.pageAfter);
    EXPECT_EQ(UsedRows(), c.usedRows);
    EXPECT_EQ(iListMode, BAND_DMB);
    const bool drawn = c.result == 1;
    // A refused step leaves the screen alone and asks the middleware nothing.
    EXPECT_EQ(GetPixel(Window(), 10, 470) != 0, drawn);
    // Each drawn list sends one SHOWVIDEO request; a refused step sends none.
    EXPECT_EQ(h.middleware().RequestsOf(TDMB_SHOWVIDEO).size(), drawn ? 1u : 0u);
    for (int i = 0; i < LIST_ROWS; ++i) {
        const ListRow& row = aListRows[i];
        // Used row i shows service i + 7 × page. With 8 services on page 1, row 0 is service 7 and
        // rows 1–6 are unused with -1.
        EXPECT_EQ(row.iService, row.bUsed ? i + LIST_ROWS * c.pageAfter : -1) << i;
    }
}

// 7 services fill one page, so +1 is refused. 8 services make a second page of one row, and -1
// from page 0 is refused. An empty band draws and returns 1 but refuses +1.
INSTANTIATE_TEST_SUITE_P(Cases, PagingTest,
                         ::testing::Values(PageCase{7, 0, 0, 1, 0, 7}, PageCase{7, 0, +1, 0, 0, 7},
                                           PageCase{8, 0, +1, 1, 1, 1}, PageCase{8, 1, +1, 0, 1, 1},
                                           PageCase{8, 1, -1, 1, 0, 7}, PageCase{8, 0, -1, 0, 0, 7},
                                           // an empty band has its one empty page
                                           PageCase{0, 0, 0, 1, 0, 0},
                                           PageCase{0, 0, +1, 0, 0, 0}));

// Nine services with service 3 playing: page 0 shows services 0–6, with row 3 highlighted and the
// rest white. The selection row and service follow the playing service.
TEST_F(ListTest, RowsNameChannelAndServiceInWhiteAndThePlayingOneHighlighted) {
    Start(9);
    dlg->m_iCurDMB = 3;
    ASSERT_EQ(dlg->DrawChannelList(BAND_DMB, 0), 1);
    for (int i = 0; i < LIST_ROWS; ++i) {
        SCOPED_TRACE(i);
        // Every service of the table is on 175.280 MHz, channel 7.
        EXPECT_EQ(aListRows[i].strText, u"[CH:7] TV" + std::u16string(1, char16_t(u'0' + i)));
        EXPECT_EQ(Highlighted(i) > 0, i == 3);
        EXPECT_EQ(White(i) > 0, i != 3);
        // Five spaces come before the caption: its start is blank.
        const RECT lead{Row(i).left, Row(i).top, Row(i).left + 20, Row(i).bottom};
        EXPECT_EQ(CountColour(Window(), lead, kWhite) + CountColour(Window(), lead, kHighlight), 0);
    }
    EXPECT_EQ(iListSelRow, 3);
    EXPECT_EQ(iListSelService, 3);
    EXPECT_TRUE(h.Logged(u"LIST bMuteStat 0 \r\n"));
    EXPECT_TRUE(h.Logged(u"iCurrentPageDMB 0  1 \r\n"));

    // The playing service on the other page: nothing highlighted, the
    // previous choice kept.
    dlg->m_iCurDMB = 8;
    // Service 8 is on page 1, so page 0 has no highlight and the selection stays at 3/3.
    ASSERT_EQ(dlg->DrawChannelList(BAND_DMB, 0), 1);
    for (int i = 0; i < LIST_ROWS; ++i) {
        EXPECT_EQ(Highlighted(i), 0) << i;
    }
    EXPECT_EQ(iListSelRow, 3);
    EXPECT_EQ(iListSelService, 3);
    // Stepping to page 1 puts service 8 on row 1 (8 − 7), where it is highlighted and chosen.
    ASSERT_EQ(dlg->DrawChannelList(BAND_DMB, +1), 1);
    EXPECT_GT(Highlighted(1), 0);
    EXPECT_EQ(iListSelRow, 1);
    EXPECT_EQ(iListSelService, 8);
}

struct ThumbCase {
    int count;
    int page;
    int y;
};

class ThumbTest : public ListTest, public ::testing::WithParamInterface<ThumbCase> {};

// y is 161 + 93 × page / (pages − 1) with integer division, and 161 for a single page. The ±1
// checks pin the position exactly.
TEST_P(ThumbTest, TheThumbMovesOverNinetyThreePixels) {
    const ThumbCase& c = GetParam();
    Start(c.count);
    dlg->iCurrentPageDMB = c.page;
    ASSERT_EQ(dlg->DrawChannelList(BAND_DMB, 0), 1);
    EXPECT_TRUE(ThumbAt(c.y));
    EXPECT_FALSE(ThumbAt(c.y + 1));
    EXPECT_FALSE(ThumbAt(c.y - 1));
}

// For example, 15 services make 3 pages, so page 1 gives 161 + 93 / 2 = 207.
INSTANTIATE_TEST_SUITE_P(Cases, ThumbTest,
                         ::testing::Values(ThumbCase{0, 0, 161}, ThumbCase{7, 0, 161},
                                           ThumbCase{8, 1, 254},
                                           // three pages: 161 + 93 / 2
                                           ThumbCase{15, 1, 207}, ThumbCase{21, 2, 254}));

// A 33-character name runs past the row. White reaches the last 40 px of the row but nothing in
// the 30 px beyond it. m_iCurDMB of 1 keeps row 0 white rather than highlighted.
TEST_F(ListTest, ALongRowIsClippedAtTheRowsRightEdge) {
    h.middleware().Start();
    AcceptSelections();
    const std::string longName(33, 'W');
    h.middleware().SetReply(
        TDMB_GETCHANNELINFO,
        Reply(1, ChannelInfoBytes({{longName, 175280, 0x100}, {"TV1", 175280, 0x101}}, {})));
    dlg = &h.CreatePlayer();
    dlg->m_bActive = true;
    h.Advance(kInitMs);
    ASSERT_TRUE(bDMBInit);
    dlg->m_iCurDMB = 1;
    ASSERT_EQ(dlg->DrawChannelList(BAND_DMB, 0), 1);
    const RECT row = Row(0);
    EXPECT_GT(CountColour(Window(), RECT{row.right - 40, row.top, row.right, row.bottom}, kWhite),
              0);
    EXPECT_EQ(CountColour(Window(), RECT{row.right, row.top, row.right + 30, row.bottom}, kWhite),
              0);
}

// With 10 DMB and 12 DAB services, paging one band leaves the other band's page alone. Page 1 of
// the DMB band shows 3 rows, starting at service 7.
TEST_F(ListTest, EachBandKeepsItsOwnPage) {
    Start(10, 12);
    ASSERT_EQ(dlg->DrawChannelList(BAND_DMB, +1), 1);
    ASSERT_EQ(dlg->DrawChannelList(BAND_DAB, 0), 1);
    EXPECT_EQ(iListMode, BAND_DAB);
    EXPECT_EQ(aListRows[0].iService, 0);
    EXPECT_EQ(aListRows[0].strText, u"[CH:7] FM0");
    ASSERT_EQ(dlg->DrawChannelList(BAND_DAB, +1), 1);
    ASSERT_EQ(dlg->DrawChannelList(BAND_DMB, 0), 1);
    EXPECT_EQ(dlg->iCurrentPageDMB, 1);
    EXPECT_EQ(dlg->iCurrentPageDAB, 1);
    EXPECT_EQ(aListRows[0].iService, 7);
    EXPECT_EQ(UsedRows(), 3);
}

// In PIP the list returns 0 and draws nothing. Band 3 returns 1 and sets iListMode but leaves the
// blackened window black.
TEST_F(ListTest, NothingIsDrawnInPipAndAnUnknownBandDrawsNothing) {
    Start(3);
    bPIPMode = true;
    Scribble();
    EXPECT_EQ(dlg->DrawChannelList(BAND_DMB, 0), 0);
    bPIPMode = false;
    EXPECT_EQ(dlg->DrawChannelList(3, 0), 1);
    EXPECT_EQ(iListMode, 3);
    EXPECT_EQ(GetPixel(Window(), 10, 470), 0u);
}

// The knob moves 14 px per volume step from 402, so 9 gives 528 and 5 gives 472; volume 10 sits at
// kKnobTopX.
TEST_F(ListTest, TheTopBarCarriesTheVolumeWithTheSpeakerSecond) {
    Start(3);
    dlg->currentVolume = 10;
    dlg->DrawChannelList(BAND_DMB, 0);
    EXPECT_EQ(BitmapMismatch(*dlg, Window(), dlg->m_bmpKnob.Get(), kKnobTopX, kKnobY), "");
    dlg->currentVolume = 9;
    dlg->DrawChannelList(BAND_DMB, 0);
    EXPECT_EQ(BitmapMismatch(*dlg, Window(), dlg->m_bmpKnob.Get(), 528, kKnobY), "");
    // The bar bitmap is selected into m_dcImage so that its pixel can be compared with the window.
    SelectObject(dlg->m_dcImage, dlg->m_bmpBar.Get());
    EXPECT_EQ(GetPixel(Window(), 405, 24), GetPixel(dlg->m_dcImage, 3, 5));

    // Volume 0: no fill, the knob at the bar's start.
    dlg->currentVolume = 0;
    dlg->DrawChannelList(BAND_DMB, 0);
    EXPECT_EQ(BitmapMismatch(*dlg, Window(), dlg->m_bmpKnob.Get(), 402, kKnobY), "");
    // At volume 0 the bar area shows the list skin, which means there is no fill.
    SelectObject(dlg->m_dcImage, dlg->m_bmpListSkin.Get());
    EXPECT_EQ(GetPixel(Window(), 440, 24), GetPixel(dlg->m_dcImage, 440, 24));

    // Volume disabled together with mute draws the off bitmaps.
    dlg->iVolumeDisable = true;
    dlg->bMuteStat = true;
    dlg->currentVolume = 5;
    dlg->DrawChannelList(BAND_DMB, 0);
    EXPECT_EQ(BitmapMismatch(*dlg, Window(), dlg->m_bmpMuteOff.Get(), 695, 5), "");
    EXPECT_EQ(BitmapMismatch(*dlg, Window(), dlg->m_bmpKnobOff.Get(), 472, kKnobY), "");
    EXPECT_EQ(BitmapMismatch(*dlg, Window(), dlg->m_bmpVolumeDownOff.Get(), 358, 7), "");
    EXPECT_TRUE(h.Logged(u"LIST bMuteStat 1 \r\n"));
}

// Rows 1 and 3 and the thumb area are blackened; SelectListRow(2) must redraw only the old row 0
// and the new row 2.
TEST_F(ListTest, ARowTouchRedrawsTwoRowsAndMovesTheIndexWithoutPlaying) {
    Start(5);
    dlg->m_iCurDMB = 0;
    ASSERT_EQ(dlg->DrawChannelList(BAND_DMB, 0), 1);
    ASSERT_GT(Highlighted(0), 0);
    // Black over rows 1 and 3 and the thumb: only rows 0 and 2 come back.
    for (int i : {1, 3}) {
        dlg->FillBlack(Window(), Row(i));
    }
    dlg->FillBlack(Window(), RECT{699, 161, 715, 257});
    h.middleware().ClearRequests();
    dlg->SelectListRow(2);
    EXPECT_EQ(Highlighted(0), 0);
    EXPECT_GT(White(0), 0);
    EXPECT_GT(Highlighted(2), 0);
    for (int i : {1, 3}) {
        // Every pixel of a 380 × 30 row stays black.
        EXPECT_EQ(CountColour(Window(), Row(i), 0), 380 * 30) << i;
    }
    EXPECT_EQ(GetPixel(Window(), 705, 200), 0u);
    EXPECT_EQ(iListSelRow, 2);
    EXPECT_EQ(iListSelService, 2);
    // The current index moves but no request is sent, so choosing a row does not play it.
    EXPECT_EQ(dlg->m_iCurDMB, 2);
    EXPECT_TRUE(h.middleware().requests().empty());

    // Empty rows and rows off the table do nothing.
    for (int row : {5, 6, -1, 7}) {
        // With 5 services, rows 5 and 6 are empty, and -1 and 7 are off the table.
        dlg->SelectListRow(row);
        EXPECT_EQ(iListSelRow, 2) << row;
        EXPECT_EQ(dlg->m_iCurDMB, 2) << row;
    }
}

// On DAB page 1, row 1 is service 8 (1 + 7), and only the radio index moves.
TEST_F(ListTest, ARowTouchOnTheRadioListMovesTheRadioIndex) {
    Start(2, 9);
    ASSERT_EQ(dlg->DrawChannelList(BAND_DAB, +1), 1);
    const int dmbBefore = dlg->m_iCurDMB;
    dlg->SelectListRow(1);
    EXPECT_EQ(iListSelService, 8);
    EXPECT_EQ(dlg->m_iCurDAB, 8);
    EXPECT_EQ(dlg->m_iCurDMB, dmbBefore);
}

// The list skin pixel at (10,470) is not black, so it shows whether the list was redrawn over
// Scribble.
TEST_F(ListTest, ActivationAndPaintUnderAShellMessageRedrawTheList) {
    Start(4);
    dlg->iCurrentPageDMB = 0;
    dlg->SetScreen(SCR_LIST);
    SelectObject(dlg->m_dcImage, dlg->m_bmpListSkin.Get());
    const COLORREF listSkin = GetPixel(dlg->m_dcImage, 10, 470);
    ASSERT_NE(listSkin, 0u);

    Scribble();
    // Activation redraws the list and keeps the list screen.
    SendMessageW(dlg->m_hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
    h.Pump();
    EXPECT_EQ(GetPixel(Window(), 10, 470), listSkin);
    EXPECT_EQ(dlg->ScreenMode, SCR_LIST);

    // A paint on the list redraws it only while the shell shows a message.
    Scribble();
    InvalidateRect(dlg->m_hWnd, nullptr, FALSE);
    h.Pump();
    // A plain paint leaves the window black.
    EXPECT_EQ(GetPixel(Window(), 10, 470), 0u);
    // With m_bShellMsg set, the same paint redraws the list.
    dlg->m_bShellMsg = true;
    InvalidateRect(dlg->m_hWnd, nullptr, FALSE);
    h.Pump();
    EXPECT_EQ(GetPixel(Window(), 10, 470), listSkin);
}

}  // namespace
