// The skin: which bitmaps each screen keeps, the dial regions, the fonts and
// the image lists.
#include "screens/skin_resources.h"

#include <cstring>

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "screens/layout_rects.h"

SkinBitmap bmpMainSkin{IDB_MAIN_SKIN};
std::array<RECT, kListRowSlots> rcListRow{};

HRGN rgnPipClose = nullptr;
HRGN rgnPipChUp = nullptr;
HRGN rgnPipChDown = nullptr;
HRGN rgnPipZoom = nullptr;
HRGN rgnPipVolUp = nullptr;
HRGN rgnPipVolDown = nullptr;
HRGN rgnPipDmb = nullptr;
HRGN rgnPipDab = nullptr;

namespace {

constexpr int kStripHeight = 3;
constexpr LONG kFontWeightBold = 700;
constexpr int kFontHeight20 = 20;
constexpr int kFontHeight19 = 19;
constexpr int kFontHeight23 = 23;
constexpr UINT kMaskedList = ILC_MASK | ILC_COLOR32;
constexpr UINT kUnmaskedList = 0;

// A screen mode as a member of a set of screens (no mode is beyond 31).
constexpr unsigned Screen(int mode) {
    return mode >= 0 && mode < 32 ? 1U << static_cast<unsigned>(mode) : 0U;
}

// A region that is a rectangle, or empty when `start` is null.
HRGN StartRegion(HRGN existing, const RECT* start) {
    if (existing != nullptr) {
        DeleteObject(existing);
    }
    if (start == nullptr) {
        return CreateRectRgn(0, 0, 0, 0);
    }
    return CreateRectRgn(start->left, start->top, start->right, start->bottom);
}

// ORs one strip into the region through a temporary region.
void AddStrip(HRGN target, int left, int top, int right) {
    HRGN strip = CreateRectRgn(left, top, right, top + kStripHeight);
    CombineRgn(target, target, strip, RGN_OR);
    DeleteObject(strip);
}

HFONT BoldFont(LOGFONTW& description, int height) {
    description.lfWeight = kFontWeightBold;
    description.lfHeight = height;
    return CreateFontIndirectW(&description);
}

// The lists keep the cells (sharing the strip's pixels, which a list keeps
// alive); nothing draws from the strip itself, so its handle goes once cut.
HIMAGELIST StripList(int cellWidth, int cellHeight, UINT flags, SkinBitmap& strip, COLORREF mask) {
    HIMAGELIST list = ImageList_Create(cellWidth, cellHeight, flags, 0, 0);
    if (list != nullptr) {
        ImageList_AddMasked(list, strip.Get(), mask);
    }
    strip.Release();
    return list;
}

}  // namespace

HBITMAP LoadSkinBitmap(int id) {
    return LoadBitmapW(nullptr, MAKEINTRESOURCEW(static_cast<WORD>(id)));
}

void SetListRows() {
    for (int i = 0; i < layout::kListRows; ++i) {
        rcListRow[static_cast<std::size_t>(i)] = layout::ListRowRect(i);
    }
}

void BuildDialRegions() {
    const RECT chUp{95, 58, 174, 73};
    const RECT chDown{95, 295, 175, 314};
    const RECT volUp{182, 168, 266, 202};
    const RECT volDown{2, 167, 87, 201};
    rgnPipClose = StartRegion(rgnPipClose, nullptr);
    rgnPipChUp = StartRegion(rgnPipChUp, &chUp);
    rgnPipChDown = StartRegion(rgnPipChDown, &chDown);
    rgnPipZoom = StartRegion(rgnPipZoom, nullptr);
    rgnPipVolUp = StartRegion(rgnPipVolUp, &volUp);
    rgnPipVolDown = StartRegion(rgnPipVolDown, &volDown);
    rgnPipDmb = StartRegion(rgnPipDmb, nullptr);
    rgnPipDab = StartRegion(rgnPipDab, nullptr);

    // Exit, zoom, volume up, volume down, channel down, channel up, radio,
    // television.
    for (int i = 0; i < 22; ++i)
        AddStrip(rgnPipClose, 176 - i, 70 + 3 * i, 206 + 2 * i);
    for (int j = 0; j < 10; ++j)
        AddStrip(rgnPipClose, 152 + 3 * j, 135 + 3 * j, 254 - 6 * j);
    for (int i = 0; i < 22; ++i)
        AddStrip(rgnPipZoom, 59 - 2 * i, 70 + 3 * i, 92 + i);
    for (int j = 0; j < 10; ++j)
        AddStrip(rgnPipZoom, 16 + 7 * j, 135 + 3 * j, 114 - 3 * j);
    for (int i = 0; i < 22; ++i)
        AddStrip(rgnPipVolUp, 245 - 3 * i, 145 + i, 262);
    for (int j = 0; j < 22; ++j)
        AddStrip(rgnPipVolUp, 187 + 3 * j, 200 + j, 263);
    for (int i = 0; i < 20; ++i)
        AddStrip(rgnPipVolDown, 8, 145 + i, 25 + 3 * i);
    for (int j = 0; j < 22; ++j)
        AddStrip(rgnPipVolDown, 6, 200 + j, 82 - 3 * j);
    for (int i = 0; i < 22; ++i)
        AddStrip(rgnPipChDown, 118 - i, 233 + 3 * i, 152 + i);
    for (int i = 0; i < 22; ++i)
        AddStrip(rgnPipChUp, 95 + i, 70 + 3 * i, 175 - i);
    for (int i = 0; i < 23; ++i)
        AddStrip(rgnPipDab, 180 - i, 204 + i, 188 + 3 * i);
    for (int j = 0; j < 22; ++j)
        AddStrip(rgnPipDab, 154 + j, 229 + 3 * j, 256 - 2 * j);
    for (int i = 0; i < 23; ++i)
        AddStrip(rgnPipDmb, 82 - 3 * i, 204 + i, 90 + i);
    for (int j = 0; j < 22; ++j)
        AddStrip(rgnPipDmb, 12 + j, 229 + 3 * j, 114 - j);
}

void CPlayerDlg::LoadSkinBitmaps() {
    bmpMainSkin.Get();
    m_bmpWarningBox.Get();
}

void CPlayerDlg::KeepSkinsOf(int screen) {
    // The smaller bitmaps (volume, icons, the list's thumb: 10 KB in all)
    // stay once read. Every other screen draws the full-screen background.
    constexpr unsigned kAllScreens = ~0U;
    constexpr unsigned kNone = 0;
    struct Keeper {
        SkinBitmap& bitmap;
        unsigned fullScreen;  // the screens that draw it in the full screen
        unsigned pip;         // and in a PIP window
    };
    const Keeper keepers[] = {
        {bmpMainSkin, kAllScreens & ~Screen(SCR_LIST), kNone},
        {m_bmpListSkin, Screen(SCR_LIST), kNone},
        {m_bmpWarningBox, Screen(SCR_START), kNone},
        {m_bmpRadioPanel, Screen(SCR_RADIO), Screen(SCR_RADIO)},
        {m_bmpScanPanel, Screen(SCR_SCAN), Screen(SCR_SCAN)},
        {m_bmpTuningPanel, Screen(SCR_TUNING), Screen(SCR_TUNING)},
        {m_bmpNoSignalBox, Screen(SCR_NOSIGNAL), Screen(SCR_NOSIGNAL)},
        {m_bmpNoChannelBox, Screen(SCR_NOCHANNEL), Screen(SCR_NOCHANNEL)},
        // The dial may come over any screen of a PIP window.
        {m_bmpPipDial, kNone, kAllScreens},
        {m_bmpDialChDown, kNone, kAllScreens},
        {m_bmpDialChUp, kNone, kAllScreens},
        {m_bmpDialDmb, kNone, kAllScreens},
        {m_bmpDialClose, kNone, kAllScreens},
        {m_bmpDialVolDown, kNone, kAllScreens},
        {m_bmpDialVolUp, kNone, kAllScreens},
        {m_bmpDialZoom, kNone, kAllScreens},
        {m_bmpDialDab, kNone, kAllScreens},
        {m_bmpDialDabOn, kNone, kAllScreens},
        {m_bmpDialDmbOn, kNone, kAllScreens},
    };
    for (const Keeper& keeper : keepers) {
        if (((bPIPMode ? keeper.pip : keeper.fullScreen) & Screen(screen)) == 0) {
            keeper.bitmap.Release();
        }
    }
}

void CPlayerDlg::CreateFonts() {
    std::memset(&m_logFont, 0, sizeof(m_logFont));
    GetObjectW(GetStockObject(SYSTEM_FONT), sizeof(m_logFont), &m_logFont);
    m_pFont20 = BoldFont(m_logFont, kFontHeight20);
    m_pFont19 = BoldFont(m_logFont, kFontHeight19);
    m_pFont23 = BoldFont(m_logFont, kFontHeight23);
}

void CPlayerDlg::CreateImageLists() {
    imlControlBar = StripList(60, 49, kMaskedList, m_bmpControlBar, 0xFF0000);
    imlTopBar = StripList(37, 36, kMaskedList, m_bmpTopBar, 0xFF00FF);
    imlSideArrows = StripList(50, 37, kMaskedList, m_bmpSideArrows, 0x000000);
    imlListArrows = StripList(37, 32, kMaskedList, m_bmpListArrows, 0x000000);
    imlVolumeButtons = StripList(35, 35, kMaskedList, m_bmpVolumeButtons, 0x000000);
    imlRoundButtons = StripList(82, 82, kMaskedList, m_bmpRoundButtons, 0xFF00FF);
    // Without a mask: every cell covers its whole rectangle.
    imlSignal = StripList(58, 41, kUnmaskedList, m_bmpSignal, 0xFF00FF);
}
