/*
 * Renders a contact sheet of the skin as a PNG. Sheet owns a 16-bit pixel buffer with a surface
 * DC, a memory DC used to select bitmaps, four fonts, a cache of loaded bitmaps and every image
 * list it creates. Show draws each bitmap under a label of its id, over a checkerboard when the
 * bitmap has a colour key. Sheet::Screen composes one player screen in its own surface from skin
 * bitmaps, image-list cells and text, and Place copies it onto the sheet. RenderContactSheet lays
 * out rows from top to bottom and saves only if no bitmap was missing.
 */
#include "contact_sheet.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/graphics/gdi.h"
#include "platform/graphics/png_file.h"
#include "platform/graphics/resources.h"
#include "platform/graphics/surface_dc.h"
#include "platform/kernel/text.h"
#include "screens/layout_rects.h"

namespace skingen {

using namespace layout;

namespace {

// The sheet is a fixed 1640×3300. kMargin and kLabelHeight set the gap between items and the
// height of the label band above each one.
constexpr int kSheetWidth = 1640;
constexpr int kSheetHeight = 3300;
constexpr int kMargin = 20;
constexpr int kLabelHeight = 22;
constexpr COLORREF kSheetColour = RGB(34, 34, 38);
constexpr COLORREF kCheckerLight = RGB(92, 92, 100);
constexpr COLORREF kCheckerDark = RGB(64, 64, 70);
constexpr COLORREF kOutline = 0x050505;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kPipText = 0x00FFB4;
constexpr COLORREF kListHighlight = 0xF0FF00;

// How the player draws each keyed bitmap; the rest are copied opaque.
const std::map<int, COLORREF> kKeys = {
    {132, 0xFF0000}, {133, 0xFF00FF}, {135, 0xFF00FE}, {137, 0x000000}, {139, 0xFF00FE},
    {141, 0x000000}, {142, 0x000000}, {145, 0xD200FE}, {146, 0xFF00FF}, {147, 0xFF00FF},
    {148, 0xD200FF}, {149, 0xD200FF}, {150, 0xD200FF}, {151, 0xD200FF}, {153, 0xD200FF},
    {154, 0xD200FF}, {155, 0xD200FF}, {156, 0xD200FF}, {157, 0xFF00FF}, {158, 0xFF00FF},
    {160, 0xFF00FF}, {161, 0xFF00FF}};

// All drawing goes through dc_, on the sheet's own pixel buffer. image_ is a scratch DC shared
// with Screen: each call selects a bitmap into it and then restores the previous one.
class Sheet {
public:
    // The buffer holds one 16-bit value per pixel, and the surface stride equals the width in
    // pixels.
    Sheet() : pixels_(static_cast<std::size_t>(kSheetWidth) * kSheetHeight, 0) {
        dc_ = platform::CreateSurfaceDC(
            {pixels_.data(), kSheetWidth, kSheetHeight, kSheetWidth, nullptr});
        image_ = CreateCompatibleDC(dc_);
        // Sheet and Screen start from the same system font LOGFONT. The label font is created
        // before lfWeight is set, so only the 19, 20 and 23 sizes are bold.
        Fill(dc_, {0, 0, kSheetWidth, kSheetHeight}, kSheetColour);
        LOGFONTW lf{};
        GetObjectW(GetStockObject(SYSTEM_FONT), sizeof(lf), &lf);
        lf.lfHeight = 16;
        label_ = CreateFontIndirectW(&lf);
        lf.lfWeight = FW_BOLD;
        lf.lfHeight = 19;
        font19_ = CreateFontIndirectW(&lf);
        lf.lfHeight = 20;
        font20_ = CreateFontIndirectW(&lf);
        lf.lfHeight = 23;
        font23_ = CreateFontIndirectW(&lf);
    }
    // Releases every cached bitmap, image list, font and both DCs. Screens hold a reference to the
    // sheet, so they must be destroyed first.
    ~Sheet() {
        for (auto& [id, bitmap] : bitmaps_) {
            DeleteObject(bitmap);
        }
        for (HIMAGELIST list : lists_) {
            ImageList_Destroy(list);
        }
        for (HFONT f : {label_, font19_, font20_, font23_}) {
            DeleteObject(f);
        }
        DeleteDC(image_);
        DeleteDC(dc_);
    }

    bool Save(const std::filesystem::path& png) {
        return platform::SavePngRgb565(png, pixels_.data(), kSheetWidth, kSheetHeight, kSheetWidth);
    }

    // Bitmaps are loaded on first use and cached. A failed load is cached as null too, so a
    // missing id is reported once while missing_ stays set for the final result.
    HBITMAP Bitmap(int id) {
        auto found = bitmaps_.find(id);
        if (found == bitmaps_.end()) {
            HBITMAP bitmap = LoadBitmapW(nullptr, MAKEINTRESOURCEW(static_cast<WORD>(id)));
            if (bitmap == nullptr) {
                std::fprintf(stderr, "skingen: bitmap %d missing\n", id);
                missing_ = true;
            }
            found = bitmaps_.emplace(id, bitmap).first;
        }
        return found->second;
    }
    bool Missing() const { return missing_; }

    // info is value-initialised, so a missing bitmap measures 0×0.
    SIZE Size(int id) {
        BITMAP info{};
        GetObjectW(Bitmap(id), sizeof(info), &info);
        return {info.bmWidth, info.bmHeight};
    }

    void Fill(HDC dc, RECT r, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }

    // Squares are 8 pixels, with parity counted from the rectangle's own corner so the top-left
    // square is always light. Edge squares are clipped: a width of 20 gives squares at 0, 8 and
    // 16, the last one 4 pixels wide.
    void Checker(RECT r) {
        constexpr int kSquare = 8;
        for (int y = r.top; y < r.bottom; y += kSquare) {
            for (int x = r.left; x < r.right; x += kSquare) {
                const bool light = ((x - r.left) / kSquare + (y - r.top) / kSquare) % 2 == 0;
                Fill(dc_,
                     {x, y, std::min<LONG>(x + kSquare, r.right),
                      std::min<LONG>(y + kSquare, r.bottom)},
                     light ? kCheckerLight : kCheckerDark);
            }
        }
    }

    // Labels are drawn single-line in a 1200-wide band of kLabelHeight with a transparent
    // background. Callers pass y − kLabelHeight + 2, which places the band just above the item.
    void Label(int x, int y, const std::string& text) {
        const std::u16string wide = platform::FromUtf8(text);
        SelectObject(dc_, label_);
        SetBkMode(dc_, TRANSPARENT);
        SetTextColor(dc_, RGB(220, 220, 225));
        RECT r{x, y, x + 1200, y + kLabelHeight};
        DrawTextW(dc_, wide.c_str(), static_cast<int>(wide.size()), &r, DT_SINGLELINE);
    }

    // One bitmap as stored, its transparent parts over a checkerboard.
    void Show(int id, int x, int y, int scale = 1) {
        // A scale above 1 multiplies both the drawn size and the checker area; the source
        // rectangle stays the bitmap's full size.
        const SIZE size = Size(id);
        const int w = size.cx * scale;
        const int h = size.cy * scale;
        const auto key = kKeys.find(id);
        char text[64];
        std::snprintf(text, sizeof text, "%d", id);
        Label(x, y - kLabelHeight + 2, text);
        HGDIOBJ old = SelectObject(image_, Bitmap(id));
        if (key != kKeys.end()) {
            Checker({x, y, x + w, y + h});
            if (scale == 1) {
                TransparentImage(dc_, x, y, w, h, image_, 0, 0, size.cx, size.cy, key->second);
            } else {
                TransparentImage(dc_, x, y, w, h, Bitmap(id), 0, 0, size.cx, size.cy, key->second);
            }
        } else {
            // Opaque bitmaps are stretched with COLORONCOLOR, which drops rows and columns instead
            // of blending, so a 2× copy shows the stored pixels unchanged.
            SetStretchBltMode(dc_, COLORONCOLOR);
            StretchBlt(dc_, x, y, w, h, image_, 0, 0, size.cx, size.cy, SRCCOPY);
        }
        SelectObject(image_, old);
    }

    // The image list starts empty with no growth reserve. ImageList_AddMasked cuts the bitmap into
    // cx-wide cells, and the mask colour becomes transparent. Lists are kept so the destructor
    // frees them.
    HIMAGELIST List(int id, int cx, int cy, UINT flags, COLORREF mask) {
        HIMAGELIST list = ImageList_Create(cx, cy, flags, 0, 0);
        ImageList_AddMasked(list, Bitmap(id), mask);
        lists_.push_back(list);
        return list;
    }

    // A screen of the player: drawn into its own surface, then placed.
    class Screen {
    public:
        // Each screen draws into its own w×h 16-bit buffer, so a screen never touches the sheet
        // until Place copies it.
        Screen(Sheet& sheet, int w, int h)
            : sheet_(sheet), w_(w), h_(h), pixels_(std::size_t(w) * h) {
            dc = platform::CreateSurfaceDC({pixels_.data(), w, h, w, nullptr});
        }
        ~Screen() { DeleteDC(dc); }
        void Skin(int id, int x, int y) {
            const SIZE s = sheet_.Size(id);
            HGDIOBJ old = SelectObject(sheet_.image_, sheet_.Bitmap(id));
            BitBlt(dc, x, y, s.cx, s.cy, sheet_.image_, 0, 0, SRCCOPY);
            SelectObject(sheet_.image_, old);
        }
        // Copies only the top-left w×h of the bitmap, which lets Volume show part of a bar.
        void SkinPart(int id, int x, int y, int w, int h) {
            HGDIOBJ old = SelectObject(sheet_.image_, sheet_.Bitmap(id));
            BitBlt(dc, x, y, w, h, sheet_.image_, 0, 0, SRCCOPY);
            SelectObject(sheet_.image_, old);
        }
        void Stretch(int id, int w, int h) {
            const SIZE s = sheet_.Size(id);
            HGDIOBJ old = SelectObject(sheet_.image_, sheet_.Bitmap(id));
            SetStretchBltMode(dc, COLORONCOLOR);
            StretchBlt(dc, 0, 0, w, h, sheet_.image_, 0, 0, s.cx, s.cy, SRCCOPY);
            SelectObject(sheet_.image_, old);
        }
        void Transparent(int id, int x, int y, COLORREF key) {
            const SIZE s = sheet_.Size(id);
            HGDIOBJ old = SelectObject(sheet_.image_, sheet_.Bitmap(id));
            TransparentImage(dc, x, y, s.cx, s.cy, sheet_.image_, 0, 0, s.cx, s.cy, key);
            SelectObject(sheet_.image_, old);
        }
        void Text(const std::u16string& text, RECT r, UINT flags, HFONT font, COLORREF colour) {
            SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, colour);
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
        }
        // Draws the text seven times in the outline colour, each copy shifted by one pixel. White
        // text then goes on top, so the dark copies form an edge.
        void Outlined(const std::u16string& text, RECT r, UINT flags, HFONT font) {
            const POINT shifts[] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {-1, 1}, {0, 1}, {1, 1}};
            for (const POINT& s : shifts) {
                Text(text, {r.left + s.x, r.top + s.y, r.right + s.x, r.bottom + s.y}, flags, font,
                     kOutline);
            }
            Text(text, r, flags, font, kWhite);
        }
        // Level runs 0 to 10. The bar is 14 pixels per level, and the knob sits at the bar's end:
        // level 6 gives an 84-wide bar and a knob at 486. Level 10 is special-cased to a 145 bar
        // with the knob at 534; level 0 draws only the knob at 402.
        void Volume(int level) {
            const int width = level == 10 ? 145 : 14 * level;
            if (width > 0) {
                SkinPart(144, 402, 19, width, 10);
            }
            Skin(143, level == 10 ? 534 : 402 + 14 * level, 16);
        }
        // The label goes above, then the whole w_×h_ surface is copied to x, y on the sheet.
        void Place(int x, int y, const std::string& label) {
            sheet_.Label(x, y - kLabelHeight + 2, label);
            BitBlt(sheet_.dc_, x, y, w_, h_, dc, 0, 0, SRCCOPY);
        }
        HDC dc;

    private:
        Sheet& sheet_;
        int w_, h_;
        std::vector<std::uint16_t> pixels_;
    };

    // These fonts are public so RenderContactSheet can pass them to Screen::Text and Outlined.
    HFONT font19_, font20_, font23_;

private:
    std::vector<std::uint16_t> pixels_;
    HDC dc_;
    HDC image_;
    HFONT label_;
    std::map<int, HBITMAP> bitmaps_;
    std::vector<HIMAGELIST> lists_;
    bool missing_ = false;
};

}  // namespace

// The resource folder is set in the environment first, before the Sheet is built and any bitmap is
// loaded.
bool RenderContactSheet(const std::filesystem::path& resources, const std::filesystem::path& png) {
    setenv(platform::kResourceFolderVariable, resources.c_str(), 1);
    Sheet sheet;
    // Cell sizes are given in pixels. The signal list is created with no flags, so it has no mask
    // of its own.
    HIMAGELIST controlBar = sheet.List(132, 60, 49, ILC_MASK | ILC_COLOR32, 0xFF0000);
    HIMAGELIST topBar = sheet.List(133, 37, 36, ILC_MASK | ILC_COLOR32, 0xFF00FF);
    HIMAGELIST round = sheet.List(146, 82, 82, ILC_MASK | ILC_COLOR32, 0xFF00FF);
    HIMAGELIST signal = sheet.List(159, 58, 41, 0, 0xFF00FF);
    const std::u16string caption = u"[CH:8A] KBS STAR";

    // Rows advance by the previous row's height plus margin plus label band: an 800×480 screen row
    // moves y by 480 + 20 + 22 = 522.
    int y = kMargin + kLabelHeight;
    sheet.Show(129, kMargin, y);
    sheet.Show(140, kMargin + 820, y);
    y += 480 + kMargin + kLabelHeight;
    {
        Sheet::Screen tv(sheet, 800, 480);
        tv.Skin(129, 0, 0);
        ImageList_Draw(round, 3, tv.dc, rcFMT.left, rcFMT.top, ILD_TRANSPARENT);
        ImageList_Draw(controlBar, 5, tv.dc, rcDmbButton.left, rcDmbButton.top, ILD_TRANSPARENT);
        ImageList_Draw(controlBar, 13, tv.dc, rcListButton.left, rcListButton.top, ILD_TRANSPARENT);
        ImageList_Draw(topBar, 6, tv.dc, rcTop1.left, rcTop1.top, ILD_TRANSPARENT);
        tv.Text(caption, rcTitle, 0x2014, sheet.font19_, kWhite);
        tv.Volume(6);
        ImageList_Draw(signal, 4, tv.dc, rcSignal.left, rcSignal.top, ILD_TRANSPARENT);
        tv.Place(
            kMargin, y,
            "television screen (video window left black for the overlay; list button pressed)");

        Sheet::Screen list(sheet, 800, 480);
        list.Skin(140, 0, 0);
        ImageList_Draw(round, 14, list.dc, rcListBand.left, rcListBand.top, ILD_TRANSPARENT);
        // Seven names are given, so kListRows must not exceed seven. Row 1 is drawn in the
        // highlight colour, and five leading spaces indent each name.
        const char16_t* names[] = {u"[CH:8A] KBS STAR", u"[CH:8A] MBC MY TV", u"[CH:8B] SBS U",
                                   u"[CH:8C] YTN DMB",  u"[CH:12A] QBS",      u"[CH:12B] U1 미디어",
                                   u"[CH:12C] 한국DMB"};
        for (int i = 0; i < kListRows; ++i) {
            list.Text(std::u16string(u"     ") + names[i], ListRowRect(i), DT_VCENTER,
                      sheet.font20_, i == 1 ? kListHighlight : kWhite);
        }
        list.Skin(162, kListThumbX, kListThumbTop);
        ImageList_Draw(topBar, 6, list.dc, rcTop2.left, rcTop2.top, ILD_TRANSPARENT);
        list.Volume(6);
        ImageList_Draw(signal, 5, list.dc, rcSignal.left, rcSignal.top, ILD_TRANSPARENT);
        list.Place(kMargin + 820, y, "channel list");
    }
    y += 480 + kMargin + kLabelHeight;
    {
        Sheet::Screen start(sheet, 800, 480);
        start.Skin(129, 0, 0);
        start.Transparent(147, kMessageBoxRect.left, kMessageBoxRect.top, 0xFF00FF);
        ImageList_Draw(topBar, 6, start.dc, rcTop1.left, rcTop1.top, ILD_TRANSPARENT);
        start.Volume(10);
        start.Place(kMargin, y, "start-up screen with the driving warning");

        Sheet::Screen scan(sheet, 800, 480);
        scan.Skin(129, 0, 0);
        scan.Skin(134, kPanelRect.left, kPanelRect.top);
        // Eight copies of one mark are built, and the first five are shown as scan progress.
        const std::u16string marks(8, u'\u25B6');
        scan.Text(marks.substr(0, 5), rcScanProgress, 0, sheet.font19_, kWhite);
        scan.Text(u"Video: 6", rcScanVideo, 0, sheet.font19_, kWhite);
        scan.Text(u"Audio: 11", rcScanAudio, 0, sheet.font19_, kWhite);
        ImageList_Draw(controlBar, 5, scan.dc, rcDmbButton.left, rcDmbButton.top, ILD_TRANSPARENT);
        ImageList_Draw(round, 6, scan.dc, rcFMT.left, rcFMT.top, ILD_TRANSPARENT);
        ImageList_Draw(topBar, 11, scan.dc, rcTop1.left, rcTop1.top, ILD_TRANSPARENT);
        scan.Volume(3);
        ImageList_Draw(signal, 0, scan.dc, rcSignal.left, rcSignal.top, ILD_TRANSPARENT);
        scan.Place(kMargin + 820, y, "scan screen (muted, no signal)");
    }
    y += 480 + kMargin + kLabelHeight;
    {
        // Radio screens are 400 wide. The background bitmap is stretched to fill the whole screen,
        // and the overlays are drawn with the same keys listed in kKeys.
        Sheet::Screen pip(sheet, 400, 480);
        pip.Stretch(138, 400, 480);
        pip.Outlined(u"Now playing: 봄날 - Spring Day, live from the studio", rcPipLabelHalf,
                     0x2010, sheet.font23_);
        pip.Text(u"[CH:12A] 라디오 1", rcPipTitle, 0x2010, sheet.font19_, kPipText);
        pip.Transparent(145, 0, iDialTop, 0xD200FE);
        pip.Transparent(157, rcPipDab.left, rcPipDab.top, 0xFF00FF);
        pip.Transparent(154, rcPipVolUp.left, rcPipVolUp.top, 0xD200FF);
        RECT volume = rcPipCentre;
        volume.top += 40;
        pip.Text(u"VOL:7", volume, DT_CENTER, sheet.font19_, kPipText);
        pip.Place(kMargin, y, "PIP radio with the dial (volume up pressed)");

        Sheet::Screen nosignal(sheet, 400, 480);
        nosignal.Transparent(139, 27, 150, 0xFF00FE);
        nosignal.Text(caption, rcPipTitle, 0x2010, sheet.font19_, kPipText);
        nosignal.Place(kMargin + 420, y, "PIP no signal");

        Sheet::Screen tuning(sheet, 800, 480);
        tuning.Skin(129, 0, 0);
        tuning.Skin(136, kPanelRect.left, kPanelRect.top);
        ImageList_Draw(round, 6, tuning.dc, rcFMT.left, rcFMT.top, ILD_TRANSPARENT);
        tuning.Outlined(u"[CH:8A] KBS STAR 채널로 이동 중입니다.", rcMessage, 0x2011,
                        sheet.font19_);
        tuning.Text(caption, rcTitle, 0x2014, sheet.font19_, kWhite);
        ImageList_Draw(topBar, 6, tuning.dc, rcTop1.left, rcTop1.top, ILD_TRANSPARENT);
        tuning.Volume(0);
        ImageList_Draw(signal, 2, tuning.dc, rcSignal.left, rcSignal.top, ILD_TRANSPARENT);
        tuning.Place(kMargin + 840, y, "tuning screen");
    }
    y += 480 + kMargin + kLabelHeight;
    sheet.Show(134, kMargin, y);
    sheet.Show(136, kMargin + 506, y);
    sheet.Show(138, kMargin + 1012, y);
    y += 265 + kMargin + kLabelHeight;
    sheet.Show(135, kMargin, y);
    sheet.Show(139, kMargin + 365, y);
    sheet.Show(147, kMargin + 730, y);
    sheet.Show(145, kMargin + 1095, y);
    y += 267 + kMargin + kLabelHeight;
    sheet.Show(132, kMargin, y);
    sheet.Show(133, kMargin + 920, y);
    y += 49 + kMargin + kLabelHeight;
    sheet.Show(146, kMargin, y);
    y += 82 + kMargin + kLabelHeight;
    sheet.Show(159, kMargin, y);
    sheet.Show(137, kMargin + 368, y);
    sheet.Show(141, kMargin + 688, y);
    sheet.Show(142, kMargin + 930, y);
    y += 41 + kMargin + kLabelHeight;
    int x = kMargin;
    // These bitmaps are shown at double size. x advances by each one's doubled width plus a gap of
    // 12, or 16 in the next row.
    for (int id : {148, 149, 150, 151, 153, 154, 155, 156, 157, 158}) {
        sheet.Show(id, x, y, 2);
        x += sheet.Size(id).cx * 2 + 12;
    }
    y += 128 + kMargin + kLabelHeight;
    x = kMargin;
    for (int id : {143, 164, 144, 165, 162, 166, 169, 167, 168, 160, 161}) {
        sheet.Show(id, x, y, 2);
        x += sheet.Size(id).cx * 2 + 16;
    }
    // The sheet is fully drawn even when a bitmap is missing. It is not saved, and false is
    // returned.
    if (sheet.Missing()) {
        return false;
    }
    return sheet.Save(png);
}

}  // namespace skingen
