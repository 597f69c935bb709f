// The channel scan against the scripted middleware: its start, the end with
// the new table and its first service, the watchdog, the progress timer and
// the exit request that only cancels a running search.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/player_dlg.h"
#include "middleware/tdmb_commands.h"
#include "platform/graphics/gdi.h"
#include "platform/window/winuser.h"
#include "screens/layout_rects.h"
#include "tests/player/on_air.h"

using namespace playertest;
using namespace link_protocol;

namespace {

constexpr int kScanAudioLevel = 3277;

class ScanTest : public OnAirTest {
protected:
    void Scan() {
        dlg->ScanStart();
        h.Pump();
    }
    void Notify(UINT notification, WPARAM wParam = 0) {
        ASSERT_TRUE(h.middleware().Notify(notification, wParam));
        h.Pump();
    }
    // The middleware reports the search done, having stored these services.
    void Done(int dmbCount, int dabCount, std::int32_t dataNo = 0) {
        h.middleware().SetReply(
            TDMB_GETCHANNELINFO,
            Reply(1, ChannelInfoBytes(Services(dmbCount, "TV"), Services(dabCount, "FM"), dataNo)));
        Notify(WM_MID_TDMB_SEARCHDONE);
    }
    std::size_t Searches() { return h.middleware().RequestsOf(TDMB_STARTSEARCH).size(); }
    // The scan's own lines of the log, in order.
    std::vector<std::u16string> ScanLines() {
        std::vector<std::u16string> lines;
        for (const std::u16string& line : h.LogLines()) {
            if (line.starts_with(u"ScanStart") || line.starts_with(u"Channel Scan")) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

TEST_F(ScanTest, AStartLowersTheAudioAndShowsTheScanScreen) {
    StartWith(2, 1);
    iScanVideoCount = 5;
    h.middleware().ClearRequests();
    h.ClearLog();
    const DWORD before = GetTickCount();
    Scan();
    EXPECT_GE(GetTickCount() - before, 300u);
    const std::vector<UINT> numbers = h.middleware().RequestNumbers();
    ASSERT_GE(numbers.size(), 2u);
    EXPECT_EQ(numbers[0], TDMB_STARTSEARCH);
    EXPECT_EQ(numbers[1], TDMB_SETAUDIOLEVEL);
    EXPECT_EQ(PayloadsOf(TDMB_SETAUDIOLEVEL).back(), BytesOf(*MapAudioLevel(kScanAudioLevel)));
    EXPECT_EQ(iAudioLevel, kScanAudioLevel);
    EXPECT_EQ(dlg->ScreenMode, SCR_SCAN);
    EXPECT_TRUE(dlg->m_bScanning);
    EXPECT_EQ(iScanVideoCount, 0);
    EXPECT_EQ(ScanLines(),
              (std::vector<std::u16string>{u"ScanStart()\r\n", u"Channel Scan Start bSc = 1\r\n",
                                           u"ScanStart() bSc = 1\r\n"}));

    // A second start while the search runs asks for nothing.
    h.middleware().ClearRequests();
    Scan();
    EXPECT_TRUE(h.middleware().requests().empty());

    // The selection's tuning timer was stopped: once the middleware has
    // reported a frequency, nothing interrupts the scan screen.
    Notify(WM_MID_TDMB_FREQDONE);
    h.Advance(kTuningFailMs);
    EXPECT_EQ(dlg->ScreenMode, SCR_SCAN);
    EXPECT_FALSE(h.Logged(u"@@@@@ TIMER_CHTUNINGFAIL @@@@@\r\n"));
    EXPECT_EQ(Searches(), 0u);
}

TEST_F(ScanTest, ARefusedSearchOnlyLowersTheAudio) {
    StartWith(2, 0);
    h.middleware().SetReply(TDMB_STARTSEARCH, Reply(0));
    Scan();
    EXPECT_EQ(dlg->ScreenMode, SCR_TUNING);
    EXPECT_FALSE(dlg->m_bScanning);
    EXPECT_EQ(iAudioLevel, kScanAudioLevel);
    EXPECT_TRUE(h.Logged(u"ScanStart() bSc = 0\r\n"));
    EXPECT_FALSE(h.Logged(u"Channel Scan Start bSc = 0\r\n"));
}

struct EndCase {
    const char* name;
    int dmbFound, dabFound;
    bool refused;  // TDMB_CheckService refuses every selection
    int band;      // the band afterwards
    int screen;
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

class ScanEndTest : public ScanTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ScanEndTest, TheScanEndsOnTheFirstServiceFound) {
    const EndCase& c = GetParam();
    StoreSelection(BAND_DAB, 2, 3);
    StartWith(4, 4);
    dlg->iCurrentPageDMB = 1;
    dlg->iCurrentPageDAB = 1;
    Scan();
    // Each found service is counted by its band; other kinds are not.
    for (WPARAM kind : {1, 2, 2, 3}) {
        h.middleware().WriteNotifyData(ServiceEntryBytes({"KBS", 181280, 0x12}));
        Notify(WM_MID_TDMB_SERVICEFOUND, kind);
    }
    EXPECT_EQ(iScanVideoCount, 1);
    EXPECT_EQ(iScanAudioCount, 2);

    const Bytes mark{9};
    for (const char16_t* file : {kCurModeFile, kChannelDabFile, kChannelDmbFile}) {
        h.PutFile(file, mark);
    }
    if (c.refused) {
        h.middleware().SetReply(TDMB_CHECKSERVICE, Reply(0));
    }
    h.middleware().ClearRequests();
    const DWORD before = GetTickCount();
    Done(c.dmbFound, c.dabFound, 7);
    EXPECT_GE(GetTickCount() - before, 510u);
    EXPECT_FALSE(dlg->m_bScanning);
    EXPECT_TRUE(h.Logged(u"Data No 7 \r\n"));
    EXPECT_TRUE(h.Logged(u"SEARCHDONE (1,2)\r\n"));
    EXPECT_EQ(dlg->m_iCurDMB, 0);
    EXPECT_EQ(dlg->m_iCurDAB, 0);
    EXPECT_EQ(dlg->iCurrentPageDMB, 0);
    EXPECT_EQ(dlg->iCurrentPageDAB, 0);
    EXPECT_EQ(dlg->m_iCurMode, c.band);
    EXPECT_EQ(dlg->ScreenMode, c.screen);
    EXPECT_EQ(dlg->m_bNoSignal, c.refused);
    EXPECT_EQ(dlg->m_iScanDots, 1);

    const bool found = c.dmbFound + c.dabFound > 0;
    EXPECT_EQ(h.Logged(u"!!!!!!!!! No Scan Data!! \r\n"), !found);
    EXPECT_EQ(PayloadsOf(TDMB_CHECKSERVICE).size(), !found ? 0u : (c.refused ? 2u : 1u));
    if (found && !c.refused) {
        EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE), (std::vector<Bytes>{Int32s({0, c.band})}));
        EXPECT_EQ(h.GetFile(kCurModeFile), Bytes{static_cast<std::uint8_t>(c.band)});
    } else {
        EXPECT_TRUE(PayloadsOf(TDMB_PLAYSERVICE).empty());
        EXPECT_EQ(h.GetFile(kCurModeFile), mark);
        EXPECT_EQ(h.GetFile(kChannelDmbFile), mark);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanEndTest,
                         ::testing::Values(
                             // radio service 0 in band 2
                             EndCase{"RadioOnly", 0, 3, false, BAND_DAB, SCR_TUNING},
                             // whatever was selected before
                             EndCase{"TelevisionFirst", 2, 3, false, BAND_DMB, SCR_TUNING},
                             // the band stays and no file is written
                             EndCase{"NothingFound", 0, 0, false, BAND_DAB, SCR_NOCHANNEL},
                             // the no-signal screen, with the control bar
                             EndCase{"FirstServiceRefusedTwice", 0, 3, true, BAND_DAB,
                                     SCR_NOSIGNAL}),
                         [](const auto& info) { return std::string(info.param.name); });

// Kept from the no-signal screen's mend, not the scan screen left frozen:
// the first service refused twice after a scan that began on a playing
// service. What played before the scan is over, so good signal reports do
// not bring back a screen with nothing selected; a selection then plays.
TEST_F(ScanTest, AfterTheFirstServiceWasRefusedGoodSignalBringsNothingBack) {
    StartWith(2, 1);
    h.Advance(kPlayStartSettleMs + 1);
    Notify(WM_MID_TDMB_PLAYSTART_VIDEO);
    ASSERT_EQ(dlg->ScreenMode, SCR_NORMAL);
    ASSERT_TRUE(dlg->m_bPlayStarted);
    Scan();
    h.middleware().SetReply(TDMB_CHECKSERVICE, Reply(0));
    Done(2, 1);
    ASSERT_EQ(dlg->ScreenMode, SCR_NOSIGNAL);
    EXPECT_FALSE(dlg->m_bPlayStarted);
    for (int report = 0; report < 5; ++report) {
        h.middleware().WriteSignal(5, 0);
        Notify(WM_MID_TDMB_SIGNAL);
    }
    EXPECT_EQ(dlg->ScreenMode, SCR_NOSIGNAL);
    EXPECT_TRUE(dlg->m_bNoSignal);
    EXPECT_FALSE(KillTimer(h.playerWindow(), TIMER_CHTUNINGFAIL));

    AcceptSelections();
    dlg->SelectNextService();
    h.Advance(kPlayStartSettleMs + 1);
    Notify(WM_MID_TDMB_PLAYSTART_VIDEO);
    EXPECT_EQ(dlg->ScreenMode, SCR_NORMAL);
    EXPECT_EQ(dlg->m_iCurDMB, 1);
}

TEST_F(ScanTest, TheWatchdogStartsASilentSearchAfresh) {
    StartWith(2, 0);
    Scan();
    h.Advance(kScanWatchdogMs - 1);
    EXPECT_EQ(Searches(), 1u);
    h.Advance(1);
    EXPECT_EQ(Searches(), 2u);
    EXPECT_TRUE(dlg->m_bScanning);
    EXPECT_EQ(dlg->m_iScanDots, 1);

    // A search refused at the restart leaves the scan state cleared.
    h.middleware().SetReply(TDMB_STARTSEARCH, Reply(0));
    h.Advance(kScanWatchdogMs);
    EXPECT_EQ(Searches(), 3u);
    EXPECT_FALSE(dlg->m_bScanning);
    h.Advance(kScanWatchdogMs);
    EXPECT_EQ(Searches(), 3u);
}

TEST_F(ScanTest, AFinishedSearchIsNotStartedAgainByTheWatchdog) {
    StartWith(2, 0);
    Scan();
    // Done before any frequency report, as a search cancelled at once is.
    Done(1, 0);
    h.Advance(2 * kScanWatchdogMs);
    EXPECT_EQ(Searches(), 1u);
    EXPECT_EQ(dlg->m_iCurMode, BAND_DMB);
}

TEST_F(ScanTest, TheProgressMarksTickEveryHalfSecondAndWaitWhileTheDialIsUp) {
    StartWith(2, 0);
    dlg->m_iScanDots = 5;
    Scan();
    ASSERT_EQ(dlg->m_iScanDots, 1);
    std::vector<int> drawn;
    for (int tick = 0; tick < 9; ++tick) {
        h.Advance(kScanProgressMs);
        drawn.push_back(dlg->m_iScanDots - 1);
    }
    EXPECT_EQ(drawn, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 1}));

    dlg->m_bPIPControls = true;
    h.Advance(kScanProgressMs);
    EXPECT_EQ(dlg->m_iScanDots, 2);
    dlg->m_bPIPControls = false;
    h.Advance(kScanProgressMs);
    EXPECT_EQ(dlg->m_iScanDots, 3);

    Done(1, 0);
    EXPECT_EQ(dlg->m_iScanDots, 1);
    h.Advance(kScanProgressMs * 4);
    EXPECT_EQ(dlg->m_iScanDots, 1);
}

TEST_F(ScanTest, TheProgressMarksRunInBothPipWindows) {
    StartWith(2, 0);
    // Columns of the marks' rectangle on the window with a white pixel.
    auto markedColumns = [&] {
        const RECT& r = layout::rcPipScanProgress;
        int columns = 0;
        for (int x = r.left; x < r.right; ++x) {
            for (int y = r.top; y < r.bottom; ++y) {
                if (GetPixel(dlg->m_pDC, x, y) == 0xFFFFFFu) {
                    ++columns;
                    break;
                }
            }
        }
        return columns;
    };
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        dlg->SetPIPMode(true, kind);
        h.Pump();
        Scan();
        ASSERT_EQ(dlg->ScreenMode, SCR_SCAN);
        h.Advance(kScanProgressMs);
        const int one = markedColumns();
        h.Advance(kScanProgressMs);
        h.Advance(kScanProgressMs);
        EXPECT_GT(one, 0);
        EXPECT_EQ(markedColumns(), 3 * one);
        Done(2, 0);
    }
}

TEST_F(ScanTest, AnExitRequestDuringAScanOnlyCancelsIt) {
    StartWith(2, 0);
    Scan();
    const COLORREF shown = GetPixel(dlg->m_pDC, 400, 240);
    h.middleware().ClearRequests();
    dlg->m_bClosing = true;  // as the exit button sets it
    dlg->CloseDMB();
    h.Pump();
    EXPECT_EQ(h.middleware().RequestNumbers(), std::vector<UINT>{TDMB_CANCELSEARCH});
    EXPECT_TRUE(h.Logged(u"CloseDMB ==> CancelScan 1 \r\n"));
    EXPECT_EQ(dlg->ScreenMode, SCR_NOCHANNEL);
    EXPECT_EQ(GetPixel(dlg->m_pDC, 400, 240), shown);  // nothing drawn
    EXPECT_FALSE(dlg->m_bClosing);
    EXPECT_TRUE(dlg->m_bScanning);
    EXPECT_TRUE(IsWindow(h.playerWindow()));

    // The middleware's report of the end finishes the scan as usual.
    Done(0, 2);
    EXPECT_FALSE(dlg->m_bScanning);
    EXPECT_EQ(dlg->m_iCurMode, BAND_DAB);
    EXPECT_EQ(PayloadsOf(TDMB_PLAYSERVICE).back(), Int32s({0, BAND_DAB}));

    // Without a scan the request is an exit: nothing is cancelled.
    h.middleware().ClearRequests();
    dlg->CloseDMB();
    EXPECT_TRUE(dlg->m_bClosing);
    EXPECT_TRUE(PayloadsOf(TDMB_CANCELSEARCH).empty());
}

TEST_F(ScanTest, TheScanButtonStartsAScanAndTheExitButtonOnlyCancelsIt) {
    StartWith(2, 0);
    auto centre = [](const RECT& r) {
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    const POINT scan = centre(layout::rcScanButton);
    const POINT exit = centre(layout::rcTop3);
    h.TouchAt(scan.x, scan.y);
    EXPECT_EQ(dlg->ScreenMode, SCR_SCAN);
    EXPECT_EQ(Searches(), 1u);
    h.Advance(kScanProgressMs);
    h.TouchAt(scan.x, scan.y);  // the scan screen has no scan button
    EXPECT_EQ(Searches(), 1u);

    h.middleware().ClearRequests();
    h.Advance(kScanProgressMs);
    h.TouchAt(exit.x, exit.y);
    EXPECT_EQ(PayloadsOf(TDMB_CANCELSEARCH).size(), 1u);
    EXPECT_TRUE(PayloadsOf(TDMB_STOPSERVICE).empty());
    EXPECT_TRUE(PayloadsOf(TDMB_SETEXITPARAM).empty());
    EXPECT_TRUE(dlg->m_bScanning);
    EXPECT_FALSE(dlg->m_bClosing);
    EXPECT_TRUE(IsWindow(h.playerWindow()));
}

}  // namespace
