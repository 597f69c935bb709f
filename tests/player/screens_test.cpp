// The screens as they reach the window: pixel probes of the composition and
// the window, the video requests each screen sends, the small overlays, and
// the switch into and out of the PIP window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/player_dlg.h"
#include "device/settings.h"
#include "platform/graphics/bmp_file.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/gdi_objects.h"
#include "platform/graphics/resources.h"
#include "platform/graphics/surface_changes.h"
#include "platform/window/client.h"
#include "platform/window/winuser.h"
#include "screens/layout_rects.h"
#include "screens/overlays.h"
#include "screens/skin_resources.h"
#include "tests/player/on_air.h"
#include "tests/player/pixel_probes.h"

using namespace playertest;
using namespace link_protocol;

namespace {

// Black is stored as zero in the display format, so a pixel read back from any surface can be
// compared with this constant directly.
constexpr COLORREF kBlack = 0x000000;
// A colour painted over an area before an action, so that a later read shows whether the action
// drew there. Tests compare with the pixel read back after painting it, not with this constant,
// because the surface keeps only its display-format form.
constexpr COLORREF kMarkerColour = 0x4080C0;

// Fixture helpers that read single pixels from the composition, the window and skin bitmaps, whole
// frames as raw 16-bit values, and the video requests or window copies that one action makes.
class ScreensTest : public OnAirTest {
protected:
    COLORREF Composed(int x, int y) { return GetPixel(dlg->m_dcCompose, x, y); }
    COLORREF OnWindow(int x, int y) { return GetPixel(dlg->m_pDC, x, y); }
    // Reads the main skin at the same coordinates, so it is the expected value wherever a screen
    // shows that skin 1:1 and untouched.
    COLORREF Skin(int x, int y) { return BitmapPixel(bmpMainSkin.Get(), x, y); }
    // A pixel of a skin bitmap, read through the image surface (which the
    // player selects afresh for every copy).
    COLORREF BitmapPixel(HBITMAP bitmap, int x, int y) {
        // GetPixel reads the bitmap currently selected into the DC, so the bitmap is selected
        // first. It stays selected after this returns.
        SelectObject(dlg->m_dcImage, bitmap);
        return GetPixel(dlg->m_dcImage, x, y);
    }

    // The video requests a call makes.
    std::vector<UINT> VideoRequestsOf(const std::function<void()>& action) {
        // Requests are cleared first so that only those made by `action` are returned, in the
        // order they were sent. Every other request number is dropped.
        h.middleware().ClearRequests();
        action();
        std::vector<UINT> video;
        for (UINT number : h.middleware().RequestNumbers()) {
            if (number == TDMB_SETVIDEOWINDOW || number == TDMB_SHOWVIDEO) {
                video.push_back(number);
            }
        }
        return video;
    }

    // Every pixel of the composition and of the window, row after row.
    std::vector<std::uint16_t> ComposedFrame() {
        // Reads the composition bitmap's own 16-bit rows rather than GetPixel colours, so two
        // frames compare exactly, with no conversion, as width × height values.
        const auto bitmap = platform::gdi::Find<platform::gdi::BitmapObject>(dlg->m_bmpCompose);
        const platform::gdi::Surface view = bitmap->View();
        std::vector<std::uint16_t> all;
        for (int y = 0; y < view.height; ++y) {
            all.insert(all.end(), view.Row(y), view.Row(y) + view.width);
        }
        return all;
    }
    std::vector<std::uint16_t> WindowFrame() {
        // Assumes the window's pixel buffer holds kScreenWidth × kScreenHeight 16-bit values, row
        // after row.
        const std::uint16_t* pixels = platform::window::Client::Get().SurfacePixels(dlg->m_hWnd);
        return {pixels, pixels + layout::kScreenWidth * layout::kScreenHeight};
    }
    // The rectangles a call copies to the window.
    std::vector<RECT> CopiesToWindow(const std::function<void()>& action) {
        std::vector<RECT> copies;
        // Recording into the local vector starts here and is switched off with nullptr before
        // `copies` is returned, so the surface never keeps a pointer to a vector that is gone.
        platform::LogSurfaceChanges(dlg->m_pDC, &copies);
        action();
        platform::LogSurfaceChanges(dlg->m_pDC, nullptr);
        return copies;
    }
    // True only for exactly one copy of the whole screen. Two copies that together cover it still
    // count as false.
    static bool IsWholeScreen(const std::vector<RECT>& copies) {
        return copies.size() == 1 && copies[0].left == 0 && copies[0].top == 0 &&
               copies[0].right == layout::kScreenWidth && copies[0].bottom == layout::kScreenHeight;
    }

    // A message box drawn 1:1 at (x, y): its middle comes from the box, its
    // transparent corner shows what lies beneath.
    void ExpectBoxAt(HBITMAP box, int x, int y, COLORREF beneath) {
        // Two points inside the box must match the box bitmap at the same offsets, which shows the
        // box was drawn 1:1 with its top left at (x, y).
        EXPECT_EQ(Composed(x + 172, y + 89), BitmapPixel(box, 172, 89));
        EXPECT_EQ(Composed(x + 10, y + 60), BitmapPixel(box, 10, 60));
        // Without this check the corner test below would pass even if the corner were drawn
        // opaque, because the two colours would be equal.
        EXPECT_NE(BitmapPixel(box, 0, 0), beneath);
        EXPECT_EQ(Composed(x, y), beneath);  // the magenta corner left out
    }
};

TEST_F(ScreensTest, TheStartUpScreensBitmapsAreReadAndTheStripsCutIntoEveryList) {
    // The dialog is only created here; the screen is still SCR_START, as checked at the end.
    CreateWith(1, 0);
    ASSERT_TRUE(bmpMainSkin.IsHeld());
    ASSERT_TRUE(dlg->m_bmpWarningBox.IsHeld());
    EXPECT_NE(dlg->m_bmpPipRound, nullptr);
    // Each list must hold the number of cells its strip was cut into: 15, 12, 6, 15 and 6 images.
    EXPECT_EQ(ImageList_GetImageCount(dlg->imlControlBar), 15);
    EXPECT_EQ(ImageList_GetImageCount(dlg->imlTopBar), 12);
    EXPECT_EQ(ImageList_GetImageCount(dlg->imlSideArrows), 6);
    EXPECT_EQ(ImageList_GetImageCount(dlg->imlRoundButtons), 15);
    EXPECT_EQ(ImageList_GetImageCount(dlg->imlSignal), 6);
    // The lists hold their own cells: the strips are let go once cut.
    for (const SkinBitmap* strip :
         {&dlg->m_bmpControlBar, &dlg->m_bmpTopBar, &dlg->m_bmpSideArrows, &dlg->m_bmpListArrows,
          &dlg->m_bmpVolumeButtons, &dlg->m_bmpRoundButtons, &dlg->m_bmpSignal}) {
        // A strip still held here would mean its bitmap was kept after ImageList cells were made
        // from it.
        EXPECT_FALSE(strip->IsHeld()) << strip->Id();
    }
    // Nothing of a screen not yet shown is read.
    for (const SkinBitmap* later :
         {&dlg->m_bmpListSkin, &dlg->m_bmpRadioPanel, &dlg->m_bmpScanPanel, &dlg->m_bmpTuningPanel,
          &dlg->m_bmpNoSignalBox, &dlg->m_bmpNoChannelBox, &dlg->m_bmpPipDial,
          &dlg->m_bmpDialDmbOn}) {
        EXPECT_FALSE(later->IsHeld()) << later->Id();
    }
    // The list's row rectangles run down to row 6, whose top is at 336. Entry 7 is an empty
    // rectangle.
    EXPECT_EQ(rcListRow[6].top, 336);
    EXPECT_TRUE(IsRectEmpty(&rcListRow[7]));
    EXPECT_EQ(dlg->ScreenMode, SCR_START);
    // Creating the dialog leaves the PIP registry value at 0.
    EXPECT_EQ(RegistryDword(kPlayerKey, kPipValue), 0u);
}

// Each screen reads the large skin bitmaps it draws when it is shown and
// lets go of the others; shown again after all the others, with every one of
// its bitmaps read anew, it composes the same pixels.
TEST_F(ScreensTest, EachScreenHoldsOnlyTheLargeBitmapsItDrawsAndDrawsTheSameWhenShownAgain) {
    // StartWith(2, 1) puts two television services and one radio service on air before the screens
    // are cycled.
    StartWith(2, 1);
    SkinBitmap& main = bmpMainSkin;
    SkinBitmap& list = dlg->m_bmpListSkin;
    SkinBitmap& warning = dlg->m_bmpWarningBox;
    SkinBitmap& radio = dlg->m_bmpRadioPanel;
    SkinBitmap& scan = dlg->m_bmpScanPanel;
    SkinBitmap& tuning = dlg->m_bmpTuningPanel;
    SkinBitmap& noSignal = dlg->m_bmpNoSignalBox;
    SkinBitmap& noChannel = dlg->m_bmpNoChannelBox;
    SkinBitmap& dial = dlg->m_bmpPipDial;
    SkinBitmap& lit = dlg->m_bmpDialDmbOn;
    // Every large skin bitmap the player has. Each case below must hold exactly those in its
    // `held` list and none of the rest.
    SkinBitmap* const large[] = {&main,   &list,     &warning,   &radio, &scan,
                                 &tuning, &noSignal, &noChannel, &dial,  &lit};
    struct Case {
        const char* name;
        int pipKind;  // 0: the full screen
        int screen;
        std::vector<SkinBitmap*> held;
    };
    const Case cases[] = {
        {"start-up", 0, SCR_START, {&main, &warning}},
        {"television", 0, SCR_NORMAL, {&main}},
        {"radio", 0, SCR_RADIO, {&main, &radio}},
        {"list", 0, SCR_LIST, {&list}},
        {"scan", 0, SCR_SCAN, {&main, &scan}},
        {"tuning", 0, SCR_TUNING, {&main, &tuning}},
        {"no signal", 0, SCR_NOSIGNAL, {&main, &noSignal}},
        {"no channel", 0, SCR_NOCHANNEL, {&main, &noChannel}},
        {"PIP television", 1, SCR_NORMAL, {&dial, &lit}},
        {"PIP radio", 2, SCR_RADIO, {&radio, &dial, &lit}},
        {"PIP scan", 1, SCR_SCAN, {&scan, &dial, &lit}},
        {"PIP tuning", 2, SCR_TUNING, {&tuning, &dial, &lit}},
        {"PIP no signal", 1, SCR_NOSIGNAL, {&noSignal, &dial, &lit}},
        {"PIP no channel", 2, SCR_NOCHANNEL, {&noChannel, &dial, &lit}},
    };
    const auto composition = platform::gdi::Find<platform::gdi::BitmapObject>(dlg->m_bmpCompose);
    ASSERT_NE(composition, nullptr);
    // The composition's pixels, row after row.
    auto pixels = [&composition] {
        const platform::gdi::Surface view = composition->View();
        std::vector<std::uint16_t> all;
        for (int y = 0; y < view.height; ++y) {
            all.insert(all.end(), view.Row(y), view.Row(y) + view.width);
        }
        return all;
    };
    std::vector<std::vector<std::uint16_t>> first;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(std::string(c.name) + (round == 0 ? ", first" : ", again"));
            // A full-screen case still sets iPIPKind to 1, so the kind never becomes 0. Only
            // bPIPMode tells the two forms apart.
            bPIPMode = c.pipKind != 0;
            dlg->iPIPKind = c.pipKind != 0 ? c.pipKind : 1;
            // The dial is up in every PIP case, which matches the dial and lit bitmaps that each
            // PIP case expects held.
            dlg->m_bPIPControls = bPIPMode;
            dlg->SetScreen(c.screen);
            if (c.screen == SCR_LIST) {
                // The list screen has no rows until DrawChannelList draws them; it returns 1 here
                // for the television band, page 0.
                ASSERT_EQ(dlg->DrawChannelList(BAND_DMB, 0), 1);
            }
            for (SkinBitmap* bitmap : large) {
                // A bitmap counts as drawn only if the case lists it, so one held but not listed
                // fails just as one listed but not held does.
                const bool drawn = std::find(c.held.begin(), c.held.end(), bitmap) != c.held.end();
                EXPECT_EQ(bitmap->IsHeld(), drawn) << bitmap->Id();
            }
            // Round 0 records each case's frame. Round 1 comes after every other screen has let go
            // of and reread its bitmaps, and must reproduce the frame stored at the same index.
            if (round == 0) {
                first.push_back(pixels());
            } else {
                // EXPECT_TRUE reports only that the frames differ, rather than printing both whole
                // frames.
                EXPECT_TRUE(pixels() == first[i]);
            }
        }
    }
}

// A skin bitmap that cannot be read draws as one that failed to load at
// start did (nothing of its own), and is not read again until let go.
TEST(SkinBitmap, OneThatCannotBeReadStaysNullUntilLetGo) {
    // The process id keeps the folder name apart from that of any other run of this test at the
    // same time.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("skin-bitmap-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The old value of the resource folder variable is saved so it can be put back at the end, or
    // unset if there was none.
    const char* before = std::getenv(platform::kResourceFolderVariable);
    const std::string previous = before != nullptr ? before : "";
    setenv(platform::kResourceFolderVariable, folder.c_str(), 1);

    // Id 200 is read from "200.bmp" in the resource folder, as the file written below shows.
    SkinBitmap bitmap(200);
    // The folder is still empty, so the read fails: Get returns null and nothing is held.
    EXPECT_EQ(bitmap.Get(), nullptr);
    EXPECT_FALSE(bitmap.IsHeld());
    ASSERT_TRUE(platform::WriteBmp16(folder / "200.bmp", 2, 1, {0x001F, 0xF800}));
    // The file now exists but Get still returns null, because the failed read is remembered and
    // not tried again.
    EXPECT_EQ(bitmap.Get(), nullptr);
    // Release forgets the failure, so the next Get reads the file.
    bitmap.Release();
    HBITMAP read = bitmap.Get();
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(bitmap.IsHeld());
    // A second Get returns the same handle without reading the file again.
    EXPECT_EQ(bitmap.Get(), read);
    bitmap.Release();
    EXPECT_FALSE(bitmap.IsHeld());

    // The environment and the temporary folder are restored even if the checks above failed,
    // because the ASSERTs come before these lines in every path that returns early only after
    // setenv.
    if (before != nullptr) {
        setenv(platform::kResourceFolderVariable, previous.c_str(), 1);
    } else {
        unsetenv(platform::kResourceFolderVariable);
    }
    std::filesystem::remove_all(folder);
}

// The dial's sectors as the player built them: their bounding boxes, their
// sizes in pixels, and the few pixels where neighbours (and the centre
// button) meet, which the order of the hit tests decides.
TEST_F(ScreensTest, TheDialRegionsHaveTheirBoxesSizesAndSharedPixels) {
    CreateWith(1, 0);
    // Counts a region's pixels by testing each point of its bounding box. For the exit sector the
    // box is 102 × 95 = 9690 points, of which 5811 are inside.
    auto pixels = [](HRGN region) {
        RECT box{};
        GetRgnBox(region, &box);
        long long count = 0;
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) {
                count += PtInRegion(region, x, y) ? 1 : 0;
            }
        }
        return count;
    };
    // The intersection goes into a scratch region that is deleted after counting, so `shared`
    // leaves both a and b unchanged.
    auto shared = [&](HRGN a, HRGN b) {
        HRGN both = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(both, a, b, RGN_AND);
        const long long count = pixels(both);
        DeleteObject(both);
        return count;
    };
    struct Sector {
        const char* name;
        HRGN region;
        RECT box;
        long long pixels;
    };
    const Sector sectors[] = {
        {"exit", rgnPipClose, {152, 70, 254, 165}, 5811},
        {"channel up", rgnPipChUp, {95, 58, 175, 136}, 4842},
        {"channel down", rgnPipChDown, {95, 233, 175, 314}, 4848},
        {"zoom", rgnPipZoom, {16, 70, 114, 165}, 5751},
        {"volume up", rgnPipVolUp, {182, 145, 266, 224}, 4982},
        {"volume down", rgnPipVolDown, {2, 145, 87, 224}, 5003},
        {"television", rgnPipDmb, {12, 204, 114, 295}, 6734},
        {"radio", rgnPipDab, {154, 204, 256, 295}, 6041},
    };
    for (const Sector& s : sectors) {
        SCOPED_TRACE(s.name);
        RECT got{};
        // COMPLEXREGION means each sector is made of more than one rectangle; a plain rectangle
        // would give SIMPLEREGION.
        EXPECT_EQ(GetRgnBox(s.region, &got), COMPLEXREGION);
        EXPECT_EQ(got.left, s.box.left);
        EXPECT_EQ(got.top, s.box.top);
        EXPECT_EQ(got.right, s.box.right);
        EXPECT_EQ(got.bottom, s.box.bottom);
        EXPECT_EQ(pixels(s.region), s.pixels);
    }
    // Pixels that two sectors share are hit by whichever sector the player tests first, so these
    // counts pin down how much that order decides.
    EXPECT_EQ(shared(rgnPipClose, rgnPipVolUp), 57);
    EXPECT_EQ(shared(rgnPipClose, rgnPipChUp), 2);
    EXPECT_EQ(shared(rgnPipZoom, rgnPipVolDown), 4);
    // The rectangle of the centre button, which overlaps the exit and both band sectors by a few
    // pixels.
    HRGN centre = CreateRectRgn(97, 156, 176, 213);
    EXPECT_EQ(shared(centre, rgnPipClose), 9);
    EXPECT_EQ(shared(centre, rgnPipDab), 10);
    EXPECT_EQ(shared(centre, rgnPipDmb), 1);
    DeleteObject(centre);
}

TEST_F(ScreensTest, TheStartScreenShowsTheWarningBoxWithoutVideoRequests) {
    CreateWith(1, 0);
    // The start screen sends no video window and no show or hide request.
    EXPECT_TRUE(VideoRequestsOf([&] { dlg->SetScreen(SCR_START); }).empty());
    ExpectBoxAt(dlg->m_bmpWarningBox.Get(), 242, 130, Skin(242, 130));
    // The window holds the same pixel as the composition in the middle of the box, so the composed
    // start screen reached the window.
    EXPECT_EQ(OnWindow(242 + 172, 130 + 89), Composed(242 + 172, 130 + 89));
}

TEST_F(ScreensTest, EachFullScreenSendsItsVideoRequests) {
    StartWith(2, 2);
    // Playing television sends the video rectangle and then the show request. Every other screen
    // only hides the video.
    const std::vector<UINT> show{TDMB_SETVIDEOWINDOW, TDMB_SHOWVIDEO};
    const std::vector<UINT> hide{TDMB_SHOWVIDEO};
    for (int screen : {SCR_RADIO, SCR_LIST, SCR_SCAN, SCR_TUNING, SCR_NOSIGNAL, SCR_NOCHANNEL}) {
        SCOPED_TRACE(screen);
        EXPECT_EQ(VideoRequestsOf([&] { dlg->SetScreen(screen); }), hide);
        // A payload of 0 hides the video; 1, further down, shows it.
        EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).back(), Bytes{0});
        EXPECT_EQ(dlg->ScreenMode, screen);
    }
    EXPECT_EQ(VideoRequestsOf([&] { dlg->SetScreen(SCR_NORMAL); }), show);
    EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).back(), Bytes{1});
    // While the player is inactive, or waiting for the navigation, the television screen sends
    // neither request.
    dlg->m_bActive = false;
    EXPECT_TRUE(VideoRequestsOf([&] { dlg->SetScreen(SCR_NORMAL); }).empty());
    dlg->m_bActive = true;
    dlg->m_bWaitNavi = true;
    EXPECT_TRUE(VideoRequestsOf([&] { dlg->SetScreen(SCR_NORMAL); }).empty());
    // An unknown screen draws nothing and keeps the screen number.
    dlg->SetScreen(7);
    // SetScreen(7) leaves ScreenMode at SCR_NORMAL, the value it had before.
    EXPECT_EQ(dlg->ScreenMode, SCR_NORMAL);
}

TEST_F(ScreensTest, EachPipScreenSendsItsVideoRequests) {
    StartWith(2, 2);
    bPIPMode = true;
    const std::vector<UINT> hide{TDMB_SHOWVIDEO};
    for (const int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        // Both PIP kinds must give the same requests; only the rectangle sent differs.
        dlg->iPIPKind = kind;
        for (int screen : {SCR_RADIO, SCR_SCAN, SCR_TUNING, SCR_NOSIGNAL, SCR_NOCHANNEL}) {
            SCOPED_TRACE(screen);
            EXPECT_EQ(VideoRequestsOf([&] { dlg->SetScreen(screen); }), hide);
            EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).back(), Bytes{0});
            EXPECT_EQ(dlg->ScreenMode, screen);
        }
        EXPECT_EQ(VideoRequestsOf([&] { dlg->SetScreen(SCR_NORMAL); }),
                  (std::vector<UINT>{TDMB_SETVIDEOWINDOW, TDMB_SHOWVIDEO}));
        EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).back(), Bytes{1});
        // The list and the start-up screen have no PIP form.
        for (int screen : {SCR_LIST, SCR_START}) {
            // In PIP, the list and start-up screens send nothing and ScreenMode keeps the
            // television screen.
            EXPECT_TRUE(VideoRequestsOf([&] { dlg->SetScreen(screen); }).empty());
            EXPECT_EQ(dlg->ScreenMode, SCR_NORMAL);
        }
    }
}

// What a paint request does in the PIP window: with the dial up nothing, so
// the dial stays as the touch drew it; without it the screen is drawn again.
TEST_F(ScreensTest, APaintInPipWithTheDialUpDrawsNothing) {
    StartWith(2, 0);
    bPIPMode = true;
    dlg->iPIPKind = 1;
    // PIP kind 1 on the no-signal screen, a screen that fills its window black when drawn.
    dlg->SetScreen(SCR_NOSIGNAL);
    const RECT probe{10, 10, 20, 20};
    // Paints the marker straight onto the window, asks for a repaint of the whole window and pumps
    // messages. It returns true if the marker survived, meaning the paint drew nothing there.
    auto paintOver = [&] {
        HBRUSH brush = CreateSolidBrush(kMarkerColour);
        FillRect(dlg->m_pDC, &probe, brush);
        DeleteObject(brush);
        const COLORREF marker = OnWindow(15, 15);
        h.middleware().ClearRequests();
        h.ClearLog();
        InvalidateRect(h.playerWindow(), nullptr, FALSE);
        h.Pump();
        return OnWindow(15, 15) == marker;
    };
    dlg->m_bPIPControls = true;
    // With the dial up, the paint leaves the marker, sends no middleware request and logs only its
    // PIP line.
    EXPECT_TRUE(paintOver());
    EXPECT_TRUE(h.middleware().requests().empty());
    EXPECT_EQ(h.LogLines(),
              (std::vector<std::u16string>{u"@@@@@@@@@@@@@@@@@ OnPaint PIPMODE \r\n"}));
    dlg->m_bPIPControls = false;
    EXPECT_FALSE(paintOver());
    // Without the dial, the repaint covers the marker with the no-signal screen's black.
    EXPECT_EQ(OnWindow(15, 15), kBlack);  // the no-signal screen's black
}

// A signal report reaches the window straight only on a full screen.
TEST_F(ScreensTest, ADirectSignalUpdateInPipDrawsNothing) {
    StartWith(2, 0);
    const RECT cell = layout::rcSignal;
    // iSignalLevel is reset first, so the check for 6 proves the report was read even when nothing
    // reaches the window.
    auto updateChangesTheWindow = [&] {
        HBRUSH brush = CreateSolidBrush(kMarkerColour);
        FillRect(dlg->m_pDC, &cell, brush);
        DeleteObject(brush);
        const COLORREF marker = OnWindow(cell.left + 20, cell.top + 20);
        iSignalLevel = 0;
        h.middleware().WriteSignal(6, 0);
        h.middleware().Notify(WM_MID_TDMB_SIGNAL);
        h.Pump();
        EXPECT_EQ(iSignalLevel, 6);
        return OnWindow(cell.left + 20, cell.top + 20) != marker;
    };
    bPIPMode = true;
    dlg->iPIPKind = 1;
    // ScreenMode is set directly, without SetScreen, so no full redraw happens before the report
    // arrives.
    dlg->ScreenMode = SCR_NORMAL;
    EXPECT_FALSE(updateChangesTheWindow());
    bPIPMode = false;
    EXPECT_TRUE(updateChangesTheWindow());
}

// Outline pixels are near black; the tuning panel beneath has none.
TEST_F(ScreensTest, TheTuningMessageIsOutlinedOnTheFullScreenAndPlainInPip) {
    StartWith(2, 0);
    // Counts the pixels of `area` in the composition that satisfy `wanted`.
    auto count = [&](const RECT& area, auto&& wanted) {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                n += wanted(Composed(x, y)) ? 1 : 0;
            }
        }
        return n;
    };
    // A channel of at most 8 counts as an outline pixel; white must be exactly 0xFFFFFF.
    auto nearBlack = [](COLORREF c) {
        return GetRValue(c) <= 8 && GetGValue(c) <= 8 && GetBValue(c) <= 8;
    };
    auto white = [](COLORREF c) { return c == 0xFFFFFFu; };
    struct Case {
        const char* name;
        bool pip;
        int kind;
        RECT message;
    };
    for (const Case& c : {Case{"full screen", false, 1, layout::rcMessage},
                          Case{"PIP half", true, 1, layout::rcPipMessageHalf},
                          Case{"PIP wide", true, 2, layout::rcPipMessageWide}}) {
        SCOPED_TRACE(c.name);
        bPIPMode = c.pip;
        dlg->iPIPKind = c.kind;
        dlg->SetScreen(SCR_TUNING);
        // More than 50 white pixels means the message text was drawn in the rectangle each form
        // uses.
        EXPECT_GT(count(c.message, white), 50);
        if (c.pip) {
            EXPECT_EQ(count(c.message, nearBlack), 0);
        } else {
            // Only the full-screen form draws the dark outline around the text.
            EXPECT_GT(count(c.message, nearBlack), 50);
        }
    }
}

TEST_F(ScreensTest, TelevisionLeavesTheVideoWindowBlackAndFullScreenAllBlack) {
    StartWith(2, 0);
    dlg->SetScreen(SCR_NORMAL);
    // (158, 86) and (641, 345) are the first and last pixels of the video rectangle sent as 158,
    // 86, 484, 260: 158 + 484 − 1 = 641 and 86 + 260 − 1 = 345.
    EXPECT_EQ(OnWindow(400, 200), kBlack);
    EXPECT_EQ(OnWindow(158, 86), kBlack);
    EXPECT_EQ(OnWindow(641, 345), kBlack);
    // Outside the video rectangle, the bottom strip still shows the main skin.
    EXPECT_EQ(OnWindow(10, 470), Skin(10, 470));

    // With DM_FULL every corner of the window is black and the video rectangle sent covers the
    // whole 800 × 480 screen.
    dlg->DM_FULL = true;
    dlg->SetScreen(SCR_NORMAL);
    for (POINT p : {POINT{0, 0}, POINT{799, 479}, POINT{80, 430}, POINT{700, 20}}) {
        EXPECT_EQ(OnWindow(p.x, p.y), kBlack) << p.x << "," << p.y;
    }
    EXPECT_EQ(PayloadsOf(TDMB_SETVIDEOWINDOW).back(), Int32s({0, 0, 800, 480}));
}

TEST_F(ScreensTest, MessageBoxesSitAt242130OnTheFullScreenAndCentredInPip) {
    StartWith(2, 0);
    dlg->SetScreen(SCR_NOSIGNAL);
    // Both full-screen message boxes lie 1:1 at (242, 130) over the main skin.
    ExpectBoxAt(dlg->m_bmpNoSignalBox.Get(), 242, 130, Skin(242, 130));
    dlg->SetScreen(SCR_NOCHANNEL);
    ExpectBoxAt(dlg->m_bmpNoChannelBox.Get(), 242, 130, Skin(242, 130));

    bPIPMode = true;
    // In PIP the boxes sit over black at y 150. Both x values centre a box 346 pixels wide, since
    // 400 − 2 × 27 = 600 − 2 × 127 = 346, the widths of the two PIP windows.
    for (const auto& [kind, x] : {std::pair{1, 27}, std::pair{2, 127}}) {
        SCOPED_TRACE(kind);
        dlg->iPIPKind = kind;
        dlg->SetScreen(SCR_NOSIGNAL);
        ExpectBoxAt(dlg->m_bmpNoSignalBox.Get(), x, 150, kBlack);
        // In PIP the composition outside the box is black, not skin.
        EXPECT_EQ(Composed(0, 0), kBlack);
        dlg->SetScreen(SCR_NOCHANNEL);
        ExpectBoxAt(dlg->m_bmpNoChannelBox.Get(), x, 150, kBlack);
    }
}

TEST_F(ScreensTest, PipTelevisionFillsTheWindowBlackAndPlacesTheVideo) {
    StartWith(2, 0);
    bPIPMode = true;
    dlg->iPIPKind = 1;
    dlg->SetScreen(SCR_NORMAL);
    // Kind 1 sends 400, 0, 400, 480 as the video rectangle.
    EXPECT_EQ(PayloadsOf(TDMB_SETVIDEOWINDOW).back(), Int32s({400, 0, 400, 480}));
    // (399, 479) is the last pixel of the 400 × 480 window, which is filled black.
    EXPECT_EQ(OnWindow(399, 479), kBlack);
    dlg->iPIPKind = 2;
    dlg->SetScreen(SCR_NORMAL);
    // Kind 2 sends 200, 0, 599, 480.
    EXPECT_EQ(PayloadsOf(TDMB_SETVIDEOWINDOW).back(), Int32s({200, 0, 599, 480}));
    EXPECT_TRUE(h.Logged(u"iPIPKind 2 SCR_NORMAL \r\n"));
    EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).back(), Bytes{1});
}

TEST_F(ScreensTest, OutlinedTextHasSevenShiftedCopiesWithoutTheRightOne) {
    CreateWith(1, 0);
    // DrawOutlinedText draws on the composition, so the hand-made drawing below uses the same DC,
    // font and transparent mode for its result to be comparable.
    HDC dc = dlg->m_dcCompose;
    const RECT area{100, 100, 300, 140};
    const std::u16string text = u"I";
    SelectObject(dc, dlg->m_pFont23);
    SetBkMode(dc, TRANSPARENT);

    // The same drawing made by hand with a list of shifts.
    auto drawn = [&](std::initializer_list<POINT> shifts) {
        // Each drawing starts from the same black margin and grey field, so pixels left by the
        // previous drawing cannot affect the comparison.
        dlg->FillBlack(dc, RECT{90, 90, 310, 150});
        HBRUSH grey = CreateSolidBrush(0x808080);
        FillRect(dc, &area, grey);
        DeleteObject(grey);
        // The shifted copies are drawn in 0x050505 and the white text goes on top last, as an
        // outlined text is expected to look.
        SetTextColor(dc, 0x050505);
        for (POINT s : shifts) {
            RECT r{area.left + s.x, area.top + s.y, area.right + s.x, area.bottom + s.y};
            DrawTextW(dc, text.c_str(), 1, &r, 0);
        }
        SetTextColor(dc, 0xFFFFFF);
        RECT r = area;
        DrawTextW(dc, text.c_str(), 1, &r, 0);
        std::vector<COLORREF> pixels;
        for (int y = area.top; y < area.bottom; ++y) {
            // Only the first 30 columns of each row are compared, which is where the single "I" is
            // drawn at the rectangle's left.
            for (int x = area.left; x < area.left + 30; ++x)
                pixels.push_back(GetPixel(dc, x, y));
        }
        return pixels;
    };
    // Seven shifts: every neighbour except (1, 0), the copy one pixel to the right.
    const auto seven = drawn({{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {-1, 1}, {0, 1}, {1, 1}});
    const auto eight =
        drawn({{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}});
    // If the missing right-hand copy changed no pixel, the final comparison could not tell seven
    // copies from eight.
    ASSERT_NE(seven, eight);

    const auto outlined = [&] {
        dlg->FillBlack(dc, RECT{90, 90, 310, 150});
        HBRUSH grey = CreateSolidBrush(0x808080);
        FillRect(dc, &area, grey);
        DeleteObject(grey);
        // The result must equal the seven-copy drawing exactly, so DrawOutlinedText leaves out the
        // right-hand copy.
        dlg->DrawOutlinedText(text, area, 0, 0xFFFFFF);
        std::vector<COLORREF> pixels;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.left + 30; ++x)
                pixels.push_back(GetPixel(dc, x, y));
        }
        return pixels;
    }();
    EXPECT_EQ(outlined, seven);
}

TEST_F(ScreensTest, TheVolumeBarAndKnobFollowTheLevel) {
    CreateWith(1, 0);
    struct Case {
        int volume, barWidth, knobX;
    };
    // Up to level 9 the knob's x is 402 plus the bar width (402 + 126 = 528). At level 10 the bar
    // is 145 wide but the knob stops at 534.
    for (const Case c :
         {Case{0, 0, 402}, Case{1, 14, 416}, Case{9, 126, 528}, Case{10, 145, 534}}) {
        SCOPED_TRACE(c.volume);
        EXPECT_EQ(VolumeBarWidth(c.volume), c.barWidth);
        EXPECT_EQ(VolumeKnobX(c.volume), c.knobX);
        dlg->currentVolume = c.volume;
        dlg->RefreshVolumeArea();
        // The knob, opaque, at its place; the bar up to its width, the
        // background's strip after it (away from the knob).
        EXPECT_EQ(OnWindow(c.knobX + 8, 24), BitmapPixel(dlg->m_bmpKnob.Get(), 8, 8));
        // A bar wider than 20 is checked by its own pixel at (404, 20). A shorter one is checked
        // by the background 20 pixels right of the knob.
        if (c.barWidth > 20) {
            EXPECT_EQ(OnWindow(402 + 2, 20), BitmapPixel(dlg->m_bmpBar.Get(), 2, 1));
        } else {
            EXPECT_EQ(OnWindow(c.knobX + 20, 20), Skin(c.knobX + 20, 20));
        }
    }
    // In PIP, RefreshVolumeArea draws nothing, so the knob stays where level 10 left it at 534.
    bPIPMode = true;
    dlg->currentVolume = 0;
    dlg->RefreshVolumeArea();  // nothing in the PIP window
    EXPECT_EQ(OnWindow(534 + 8, 24), BitmapPixel(dlg->m_bmpKnob.Get(), 8, 8));
}

TEST_F(ScreensTest, TheSignalCellFollowsTheLevelExceptOnTheNoChannelScreen) {
    CreateWith(1, 0);
    // The whole 58 x 41 cell, pixel for pixel, on a surface.
    auto showsCell = [&](HDC dc, int cell) {
        // Cell `cell` of the signal strip starts at x = cell × 58. Level 9 gives cell 5, so its
        // pixels come from x 290 to 347 of the strip.
        for (int y = 0; y < 41; ++y) {
            for (int x = 0; x < 58; ++x) {
                if (GetPixel(dc, layout::rcSignal.left + x, layout::rcSignal.top + y) !=
                    BitmapPixel(dlg->m_bmpSignal.Get(), cell * 58 + x, y)) {
                    return false;
                }
            }
        }
        return true;
    };
    for (const auto& [level, cell] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{9, 5}}) {
        dlg->DrawSignal(level, false);
        EXPECT_TRUE(showsCell(dlg->m_dcCompose, cell)) << level;
        // The other cell must not match, which shows the probe can tell cells 0 and 5 apart.
        EXPECT_FALSE(showsCell(dlg->m_dcCompose, cell == 0 ? 5 : 0)) << level;
    }
    // On the no-channel screen, level 9 is stored as 0 and cell 0 is drawn.
    dlg->ScreenMode = SCR_NOCHANNEL;
    dlg->DrawSignal(9, false);
    EXPECT_EQ(iSignalLevel, 0);
    EXPECT_TRUE(showsCell(dlg->m_dcCompose, 0));

    // Direct updates skip the window under full-screen video and in PIP.
    dlg->ScreenMode = SCR_NORMAL;
    // Under full-screen video a direct update stores the level but leaves the window's black cell
    // untouched.
    dlg->DM_FULL = true;
    dlg->FillBlack(dlg->m_pDC, layout::rcSignal);
    dlg->DrawSignal(9, true);
    EXPECT_EQ(iSignalLevel, 9);
    EXPECT_EQ(OnWindow(layout::rcSignal.left + 20, layout::rcSignal.top + 20), kBlack);
    dlg->DM_FULL = false;
    // A direct update draws the window only. The composition still shows cell 0 from the
    // no-channel draw.
    dlg->DrawSignal(9, true);
    EXPECT_TRUE(showsCell(dlg->m_pDC, 5));
    EXPECT_TRUE(showsCell(dlg->m_dcCompose, 0));  // the composition keeps the old cell
}

TEST_F(ScreensTest, TheRadioSlideIsScaledTo484By260) {
    StartWith(0, 1);
    // The slide buffer holds 3 bytes per pixel. Byte 1 is always 0xFF and bytes 0 and 2 are 0 in
    // the top 120 rows, so the top half is green and the bottom half white whatever the order of
    // red and blue.
    iSlideWidth = 320;
    iSlideHeight = 240;
    // Top half green, bottom half white.
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            BYTE* p = &abSlideBuffer[static_cast<std::size_t>((y * 320 + x) * 3)];
            p[0] = y < 120 ? 0x00 : 0xFF;
            p[1] = 0xFF;
            p[2] = y < 120 ? 0x00 : 0xFF;
        }
    }
    bSlideImage = true;
    dlg->SetScreen(SCR_RADIO);
    // The 320 × 240 slide is scaled to 484 × 260 from (158, 86), so (641, 345) is its last pixel,
    // and the pixels one step right or below are not white.
    EXPECT_EQ(Composed(158, 86), 0x00FF00u);
    EXPECT_EQ(Composed(641, 86), 0x00FF00u);
    EXPECT_EQ(Composed(158, 345), 0xFFFFFFu);
    EXPECT_EQ(Composed(641, 345), 0xFFFFFFu);
    EXPECT_NE(Composed(642, 345), 0xFFFFFFu);
    EXPECT_NE(Composed(641, 346), 0xFFFFFFu);
    EXPECT_TRUE(bSlideImage);

    // Discarded by the tuning screen: the radio panel alone next time.
    dlg->SetScreen(SCR_TUNING);
    // Shown again after the tuning screen, the radio screen draws the radio panel where the slide
    // was, because the tuning screen discarded the slide.
    dlg->SetScreen(SCR_RADIO);
    EXPECT_EQ(Composed(158, 86), BitmapPixel(dlg->m_bmpRadioPanel.Get(), 1, 1));
}

// The no-signal screen blackens the slide surface each time something was
// scaled into it since, whatever sizes it was scaled to; a later slide is
// scaled in again.
TEST_F(ScreensTest, TheNoSignalScreenLeavesTheSlideSurfaceBlack) {
    StartWith(0, 1);
    iSlideWidth = 2;
    iSlideHeight = 2;
    // 12 bytes fill the 2 × 2 slide, at 3 bytes per pixel, with white.
    std::fill_n(abSlideBuffer.begin(), 12, BYTE{0xFF});
    const RECT surface{0, 0, layout::kScreenWidth, layout::kScreenHeight};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        bSlideImage = true;
        if (round == 1) {
            // First the wide PIP window's size, 600 x 480, then the smaller
            // full-screen one over it.
            bPIPMode = true;
            // Kind 2 scales the slide to 600 × 480, so (599, 479) is white. The full-screen scale
            // that follows covers only 484 × 260 of that.
            dlg->iPIPKind = 2;
            dlg->SetScreen(SCR_RADIO);
            EXPECT_EQ(GetPixel(dlg->m_dcSlide, 599, 479), 0xFFFFFFu);
            bPIPMode = false;
        }
        dlg->SetScreen(SCR_RADIO);
        EXPECT_EQ(GetPixel(dlg->m_dcSlide, 100, 100), 0xFFFFFFu);
        dlg->SetScreen(SCR_NOSIGNAL);
        // The no-signal screen blackens the whole slide surface, including the part only the PIP
        // size reached.
        EXPECT_EQ(CountColour(dlg->m_dcSlide, surface, kBlack),
                  layout::kScreenWidth * layout::kScreenHeight);
        // A second no-signal screen, with nothing scaled in between, still leaves the surface
        // black at (483, 259).
        dlg->SetScreen(SCR_NOSIGNAL);
        EXPECT_EQ(GetPixel(dlg->m_dcSlide, 483, 259), 0u);
    }
}

// Only the radio screen keeps the scaled slide: any other screen leaves the
// slide surface black (its pages given back), and the radio screen shown
// again scales the same slide from the buffer.
TEST_F(ScreensTest, AnotherScreenLetsTheSlideGoAndTheRadioScreenScalesItAgain) {
    StartWith(1, 1);
    iSlideWidth = 4;
    iSlideHeight = 2;
    for (std::size_t i = 0; i < 24; ++i) {
        // 24 bytes fill the 4 × 2 slide. The value wraps as a BYTE: i = 7 gives 280, stored as 24.
        abSlideBuffer[i] = static_cast<BYTE>(40 * i);
    }
    const RECT slide = layout::rcVideoNormal;
    const RECT surface{0, 0, layout::kScreenWidth, layout::kScreenHeight};
    bSlideImage = true;
    dlg->SetScreen(SCR_RADIO);
    // The slide as first scaled, the reference for every later radio screen.
    const std::vector<COLORREF> shown = Pixels(dlg->m_dcCompose, slide);
    // (483, 259) is the last pixel of the 484 × 260 scale, so the slide reached the surface's
    // corner.
    ASSERT_NE(GetPixel(dlg->m_dcSlide, 483, 259), kBlack);
    for (const int other : {SCR_NORMAL, SCR_LIST, SCR_TUNING}) {
        SCOPED_TRACE(other);
        dlg->SetScreen(other);
        EXPECT_EQ(CountColour(dlg->m_dcSlide, surface, kBlack),
                  layout::kScreenWidth * layout::kScreenHeight);
        // The flag is set again before each radio screen so that a slide is shown, scaled once
        // more from the buffer.
        bSlideImage = true;
        dlg->SetScreen(SCR_RADIO);
        EXPECT_EQ(Pixels(dlg->m_dcCompose, slide), shown);
    }
}

// The layers under the panel and the slide are left out: what is drawn
// around a hole matches the whole bitmap, and the hole keeps what was there.
TEST_F(ScreensTest, ABitmapDrawnAroundAHoleLeavesOnlyTheHole) {
    StartWith(0, 1);
    const RECT at = layout::kPanelRect;
    const RECT inside = layout::rcVideoNormal;
    struct Case {
        const char* name;
        RECT hole;
    };
    for (const Case& c : {Case{"inside", inside}, Case{"over an edge", {100, 200, 300, 400}},
                          Case{"apart", {0, 0, 50, 50}}, Case{"all", {0, 0, 800, 480}}}) {
        SCOPED_TRACE(c.name);
        const RECT all{0, 0, layout::kScreenWidth, layout::kScreenHeight};
        HBRUSH brush = CreateSolidBrush(kMarkerColour);
        // The whole composition is first painted with the marker, so any pixel not drawn keeps the
        // marker read back just below.
        FillRect(dlg->m_dcCompose, &all, brush);
        DeleteObject(brush);
        const COLORREF marker = Composed(0, 0);
        dlg->DrawSkinAround(dlg->m_bmpRadioPanel, at, c.hole);
        int compared = 0;
        // Every third pixel of a grid running 2 pixels beyond the panel on each side is checked.
        // Outside the panel, and inside the hole, it must keep the marker.
        for (int y = at.top - 2; y < at.bottom + 2; y += 3) {
            for (int x = at.left - 2; x < at.right + 2; x += 3) {
                const POINT p{x, y};
                const bool inPanel = PtInRect(&at, p) != FALSE;
                const bool inHole = PtInRect(&c.hole, p) != FALSE;
                const COLORREF expected =
                    inPanel && !inHole
                        ? BitmapPixel(dlg->m_bmpRadioPanel.Get(), x - at.left, y - at.top)
                        : marker;
                // ASSERT stops at the first wrong pixel rather than reporting every pixel of the
                // grid.
                ASSERT_EQ(Composed(x, y), expected) << x << "," << y;
                ++compared;
            }
        }
        EXPECT_GT(compared, 0);
    }
}

// Composed again after a change, the radio screen redraws and copies only
// the places where something over its background may change, and its
// pixels, in the composition and on the window, are those composed whole.
TEST_F(ScreensTest, TheRadioScreenComposedAgainEqualsItComposedWhole) {
    StartWith(2, 2);
    bPIPMode = false;
    // A label long enough to wrap, so later changes also shrink or remove a second line.
    dlg->m_strDLS = u"라디오 라벨: a label long enough to wrap onto a second line of its box";
    dlg->SetScreen(SCR_RADIO);
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"a shorter label", [&] { dlg->m_strDLS = u"Short"; }},
        {"a longer label", [&] { dlg->m_strDLS = std::u16string(60, u'가'); }},
        {"no label", [&] { dlg->m_strDLS.clear(); }},
        {"the caption", [&] { dlg->m_strChannelInfo = u"Another service with a long name"; }},
        {"the other band",
         [&] { dlg->m_iCurMode = dlg->m_iCurMode == BAND_DAB ? BAND_DMB : BAND_DAB; }},
        {"FMT", [&] { dlg->m_bFMTOn = !dlg->m_bFMTOn; }},
        {"mute", [&] { dlg->bMuteStat = !dlg->bMuteStat; }},
        {"volume 0", [&] { dlg->currentVolume = 0; }},
        {"volume 10", [&] { dlg->currentVolume = 10; }},
        {"volume disabled", [&] { dlg->iVolumeDisable = true; }},
        {"volume enabled at 3",
         [&] {
             dlg->iVolumeDisable = false;
             dlg->currentVolume = 3;
         }},
        {"no signal bars", [] { iSignalLevel = 0; }},
        {"five signal bars", [] { iSignalLevel = 5; }},
    };
    // The changes accumulate: each case starts from the state the previous ones left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // The cases change only things drawn over the background, so the redraw copies less than a
        // quarter of the screen, 800 × 480 / 4 = 96000 pixels.
        const std::vector<RECT> copies = CopiesToWindow([&] { dlg->SetScreen(SCR_RADIO); });
        long long copied = 0;
        for (const RECT& r : copies) {
            // Areas are summed as long long so that many large copies cannot overflow an int.
            copied += static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
        }
        EXPECT_LT(copied, layout::kScreenWidth * layout::kScreenHeight / 4);
        const std::vector<std::uint16_t> composed = ComposedFrame();
        const std::vector<std::uint16_t> shown = WindowFrame();
        // Anything drawn on the composition has the next one composed whole.
        SetPixel(dlg->m_dcCompose, 0, 0, kMarkerColour);
        // One pixel drawn at (0, 0) outside the player's own drawing is enough for the whole
        // screen to be copied again next time.
        EXPECT_TRUE(IsWholeScreen(CopiesToWindow([&] { dlg->SetScreen(SCR_RADIO); })));
        // The frames composed in part and composed whole must match exactly, both in the
        // composition and on the window.
        EXPECT_TRUE(ComposedFrame() == composed);
        EXPECT_TRUE(WindowFrame() == shown);
    }
}

// Whatever else draws on the composition, the window or the slide surface,
// or a slide that comes or goes, has the radio screen composed whole next.
TEST_F(ScreensTest, TheRadioScreenIsComposedWholeAfterAnythingElseDrewOnIt) {
    StartWith(2, 2);
    bPIPMode = false;
    struct Case {
        const char* name;
        std::function<void()> draw;
    };
    const Case cases[] = {
        {"a pressed button", [&] { dlg->DrawPressed(kPressControlBar, layout::rcScanButton, 2); }},
        {"the signal straight into the window", [&] { dlg->DrawSignal(4, true); }},
        {"the label notice",
         [&] {
             dlg->m_strDLS = u"A new label";
             dlg->ShowLabel();
         }},
        {"the volume strip",
         [&] {
             dlg->currentVolume = 7;
             dlg->RefreshVolumeArea();
         }},
        {"the slide surface",
         [&] {
             dlg->FillBlack(dlg->m_dcSlide, RECT{0, 0, 10, 10});
         }},
        {"a slide shown", [] { bSlideImage = true; }},
        {"the slide gone", [] { bSlideImage = false; }},
        {"the PIP window and back",
         [&] {
             bPIPMode = true;
             dlg->iPIPKind = 1;
             dlg->SetScreen(SCR_RADIO);
             bPIPMode = false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first SetScreen absorbs any whole redraw still due from the previous case, so the
        // next one must copy only part of the screen.
        dlg->SetScreen(SCR_RADIO);
        ASSERT_FALSE(IsWholeScreen(CopiesToWindow([&] { dlg->SetScreen(SCR_RADIO); })));
        c.draw();
        // After the drawing, the next radio screen must copy exactly one whole-screen rectangle.
        EXPECT_TRUE(IsWholeScreen(CopiesToWindow([&] { dlg->SetScreen(SCR_RADIO); })));
    }
}

TEST_F(ScreensTest, TheScanScreenDrawsAsManyMarksAsDots) {
    StartWith(1, 0);
    // Counts the columns of the progress rectangle that hold at least one white pixel in the
    // composition.
    auto markedColumns = [&] {
        int columns = 0;
        for (int x = layout::rcScanProgress.left; x < layout::rcScanProgress.right; ++x) {
            for (int y = layout::rcScanProgress.top; y < layout::rcScanProgress.bottom; ++y) {
                if (Composed(x, y) == 0xFFFFFFu) {
                    ++columns;
                    break;
                }
            }
        }
        return columns;
    };
    dlg->m_iScanDots = 1;
    dlg->SetScreen(SCR_SCAN);
    const int one = markedColumns();
    dlg->m_iScanDots = 3;
    dlg->SetScreen(SCR_SCAN);
    const int three = markedColumns();
    ASSERT_GT(one, 0);
    // Three dots give three times the white columns of one, so each mark is drawn once per dot, at
    // the same width.
    EXPECT_EQ(three, 3 * one);
}

TEST_F(ScreensTest, ActivationTakesTheScreenBackAndArmsTheAutomaticFullScreen) {
    StartWith(2, 0);
    dlg->SetScreen(SCR_NORMAL);
    bPIPMode = true;
    dlg->m_bActive = false;
    // In PIP a click activation leaves the player inactive; only WA_ACTIVE activates it.
    SendMessageW(h.playerWindow(), WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_FALSE(dlg->m_bActive);
    SendMessageW(h.playerWindow(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(dlg->m_bActive);

    bPIPMode = false;
    dlg->m_bActive = false;
    h.middleware().ClearRequests();
    // On the full screen, a click activation makes the player active, shows the video again and
    // starts the timer that, after kAutoFullMs, turns on DM_FULL.
    SendMessageW(h.playerWindow(), WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_TRUE(dlg->m_bActive);
    EXPECT_TRUE(h.Logged(u"OnActivate ScreenMode = 0 bPIPMode 0 \r\n"));
    EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).back(), Bytes{1});
    h.Advance(kAutoFullMs);
    EXPECT_TRUE(dlg->DM_FULL);
}

class PipModeTest : public ScreensTest {
protected:
    platform::window::FakeProcess* navi = nullptr;
    // A fake navigation process whose window covers the whole 800 × 480 screen.
    void StartNavigation() {
        navi = &h.windows().AddProcess("navi");
        navi->CreateWindow(u"Navi", u"Orlu", RECT{0, 0, 800, 480}, true);
    }
    // The screen-area codes the navigation window has been sent so far.
    std::vector<DWORD> NaviCodes() {
        std::vector<DWORD> codes;
        // Each code must arrive by a sent WM_COPYDATA with no data. The list is cleared, so the
        // next call returns only codes sent after this one.
        for (const auto& received : navi->ReceivedOf(WM_COPYDATA)) {
            EXPECT_TRUE(received.sent);
            EXPECT_TRUE(received.data.empty());
            codes.push_back(received.dwData);
        }
        navi->ClearReceived();
        return codes;
    }
    RECT WindowRect() {
        RECT r{};
        GetWindowRect(h.playerWindow(), &r);
        return r;
    }
};

TEST_F(PipModeTest, EnteringBothKindsPlacesWindowAndVideoAndTellsTheNavigation) {
    StartNavigation();
    StartWith(2, 0);
    struct Case {
        int kind;
        RECT window;
        Bytes video;
        DWORD code;
    };
    // Kind 1 places the window at 400–800, kind 2 at 200–800, and each sends its own video
    // rectangle and navigation code: 1036 and 1037.
    for (const Case& c : {Case{1, {400, 0, 800, 480}, Int32s({400, 0, 400, 480}), 1036},
                          Case{2, {200, 0, 800, 480}, Int32s({200, 0, 599, 480}), 1037}}) {
        SCOPED_TRACE(c.kind);
        dlg->SetPIPMode(true, c.kind);
        h.Pump();
        EXPECT_TRUE(bPIPMode);
        EXPECT_EQ(dlg->iPIPKind, c.kind);
        const RECT r = WindowRect();
        EXPECT_EQ(r.left, c.window.left);
        EXPECT_EQ(r.right, c.window.right);
        // The window's top is not checked, only its left, right and bottom edges.
        EXPECT_EQ(r.bottom, c.window.bottom);
        EXPECT_EQ(PayloadsOf(TDMB_SETVIDEOWINDOW).back(), c.video);
        EXPECT_EQ(NaviCodes(), std::vector<DWORD>{c.code});
        EXPECT_EQ(RegistryDword(kPlayerKey, kPipValue), 1u);
    }

    h.middleware().ClearRequests();
    // Leaving PIP hides the window, sizes it back to the full screen, hides the video before
    // sending the normal rectangle, sends code 1038 and stores 0 in the registry.
    dlg->SetPIPMode(false, 0);
    h.Pump();
    EXPECT_FALSE(bPIPMode);
    EXPECT_FALSE(IsWindowVisible(h.playerWindow()));
    const RECT r = WindowRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 480);
    EXPECT_EQ(h.middleware().RequestNumbers(),
              (std::vector<UINT>{TDMB_SHOWVIDEO, TDMB_SETVIDEOWINDOW}));
    EXPECT_EQ(PayloadsOf(TDMB_SETVIDEOWINDOW).back(), Int32s({158, 86, 484, 260}));
    EXPECT_EQ(NaviCodes(), std::vector<DWORD>{1038});
    EXPECT_EQ(RegistryDword(kPlayerKey, kPipValue), 0u);
}

TEST_F(PipModeTest, EnteringFromTheListShowsTheServiceAndDecodingWaits1800) {
    StartWith(2, 2);
    struct Case {
        int band;
        bool noSignal;
        int screen;
    };
    // Entering PIP from the list shows the service's screen: television, radio, or no signal when
    // m_bNoSignal is set.
    for (const Case& c : {Case{BAND_DMB, false, SCR_NORMAL}, Case{BAND_DAB, false, SCR_RADIO},
                          Case{BAND_DMB, true, SCR_NOSIGNAL}}) {
        dlg->m_iCurMode = c.band;
        dlg->m_bNoSignal = c.noSignal;
        dlg->ScreenMode = SCR_LIST;
        dlg->SetPIPMode(true, 1);
        EXPECT_EQ(dlg->ScreenMode, c.screen);
    }
    // With decoding off, entering PIP takes at least 1800 ms and sends one SETDECODING before
    // decoding is on again.
    dlg->m_bDecodingStatus = false;
    h.middleware().ClearRequests();
    const DWORD before = GetTickCount();
    dlg->SetPIPMode(true, 2);
    EXPECT_GE(GetTickCount() - before, 1800u);
    EXPECT_EQ(PayloadsOf(TDMB_SETDECODING).size(), 1u);
    EXPECT_TRUE(dlg->m_bDecodingStatus);
}

struct LaunchCase {
    int launchMode;
    bool naviRunning;
};

class LaunchModeTest : public PipModeTest, public ::testing::WithParamInterface<LaunchCase> {};

// Only 1 places the window as the PIP window; every mode but 0 gives PIP
// state once the link is up (2 and -1 with the window left full screen). A
// PIP launch without the map waits for its code 1015 and still shows the
// video in the PIP window.
TEST_P(LaunchModeTest, PlacesTheWindowAndTheVideoByLaunchModeAndNavigation) {
    const LaunchCase& c = GetParam();
    // The registry value starts at 1, so the checks below show that creating the player writes it
    // afresh.
    WriteRegDWORD(HKEY_CURRENT_USER, kPlayerKey, kPipValue, 1);  // left by an earlier run
    if (c.naviRunning) {
        StartNavigation();
    }
    CreateWith(2, 0, c.launchMode);
    // Only launch mode 1 places the window as a PIP window at start. Any mode except 0 has PIP
    // state once the middleware is initialised, so modes 2 and −1 get PIP state with a full-screen
    // window.
    const bool pipWindow = c.launchMode == 1;
    const bool pipState = c.launchMode != 0;
    const RECT expectedWindow = pipWindow ? RECT{400, 0, 800, 480} : RECT{0, 0, 800, 480};
    auto expectWindow = [&] {
        const RECT r = WindowRect();
        EXPECT_EQ(r.left, expectedWindow.left);
        EXPECT_EQ(r.top, expectedWindow.top);
        EXPECT_EQ(r.right, expectedWindow.right);
        EXPECT_EQ(r.bottom, expectedWindow.bottom);
    };
    expectWindow();
    // The player waits for the navigation only with a PIP window and no navigation running.
    EXPECT_EQ(dlg->m_bWaitNavi, pipWindow && !c.naviRunning);
    EXPECT_EQ(RegistryDword(kPlayerKey, kPipValue), pipWindow ? 1u : 0u);
    EXPECT_EQ(bPIPMode, pipWindow);

    // A PIP launch waits for kInitPipMs and the others for kInitMs before the middleware is
    // initialised.
    h.Advance(pipWindow ? kInitPipMs : kInitMs);
    ASSERT_TRUE(bDMBInit);
    EXPECT_EQ(bPIPMode, pipState);
    EXPECT_EQ(RegistryDword(kPlayerKey, kPipValue), pipState ? 1u : 0u);
    if (navi != nullptr) {
        // The navigation is told 1036 only when the player has PIP state.
        EXPECT_EQ(NaviCodes(), pipState ? std::vector<DWORD>{1036} : std::vector<DWORD>{});
    }
    expectWindow();
    // Until the service plays the video stays hidden...
    EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).back(), Bytes{0});
    // ...then it shows in the PIP rectangle with PIP state, in the normal
    // rectangle without.
    h.Advance(1100);
    // The play-start report comes after 1100 ms more, so the video rectangle sent with it depends
    // only on PIP state, not on the window.
    h.middleware().Notify(WM_MID_TDMB_PLAYSTART_VIDEO);
    h.Pump();
    EXPECT_EQ(PayloadsOf(TDMB_SHOWVIDEO).back(), Bytes{1});
    EXPECT_EQ(PayloadsOf(TDMB_SETVIDEOWINDOW).back(),
              pipState ? Int32s({400, 0, 400, 480}) : Int32s({158, 86, 484, 260}));
    expectWindow();
}

INSTANTIATE_TEST_SUITE_P(Modes, LaunchModeTest,
                         ::testing::Values(LaunchCase{0, false}, LaunchCase{0, true},
                                           LaunchCase{1, false}, LaunchCase{1, true},
                                           LaunchCase{2, false}, LaunchCase{2, true},
                                           LaunchCase{-1, false}, LaunchCase{-1, true}),
                         [](const ::testing::TestParamInfo<LaunchCase>& info) {
                             // Test names may use only letters, digits and underscores, so a
                             // negative mode is spelled out: −1 with the navigation gives
                             // "Minus1WithMap".
                             const int mode = info.param.launchMode;
                             return std::string(mode < 0 ? "Minus" : "") +
                                    std::to_string(mode < 0 ? -mode : mode) +
                                    (info.param.naviRunning ? "WithMap" : "WithoutMap");
                         });

}  // namespace
