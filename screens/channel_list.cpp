// The channel list screen: the services of one band, seven to a page, with
// the playing service highlighted, the volume controls of the top bar, the
// signal and a thumb showing the page. The list draws itself; the composer
// only records the screen.
#include "screens/channel_list.h"

#include "app/player_dlg.h"
#include "app/player_globals.h"
#include "channels/channel_info.h"
#include "middleware/tdmb_commands.h"
#include "platform/graphics/gdi.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/wide_format.h"
#include "screens/layout_rects.h"
#include "screens/overlays.h"
#include "screens/skin_resources.h"

// One entry per row on screen: bUsed marks a row holding a service, iService is that service's
// index in the band (-1 once cleared), and strText is its caption without the indent.
std::array<ListRow, LIST_ROWS> aListRows{};
// The band last drawn; SelectListRow writes the chosen service back to that band's current index.
int iListMode = BAND_DMB;
// Row and service of the highlight; SelectListRow draws the row in iListSelRow plain again.
int iListSelRow = 0;
int iListSelService = 0;

namespace {

constexpr COLORREF kRowColour = 0xFFFFFF;
constexpr COLORREF kHighlightColour = 0xF0FF00;
constexpr UINT kRowFlags = DT_VCENTER;
constexpr std::u16string_view kRowIndent = u"     ";
constexpr int kDmbBandIconCell = 14;
constexpr int kDabBandIconCell = 11;
constexpr int kThumbWidth = 16;
constexpr int kThumbHeight = 96;

const RECT kFullScreen{0, 0, layout::kScreenWidth, layout::kScreenHeight};

// Without channel information every band counts as empty.
int BandCount(int band) {
    return CHInfo != nullptr ? ServiceCount(*CHInfo, band) : 0;
}

std::u16string RowCaption(int band, int index) {
    std::u16string name;
    if (CHInfo != nullptr) {
        if (const ServiceEntry* entry = ServiceEntryFor(*CHInfo, band, index)) {
            name = ServiceName(*entry);
        }
    }
    // Gives "[CH:label] name"; the name stays empty when the band has no entry at that index.
    return platform::FormatW(u"[CH:%s] %s", ChannelLabelFor(band, index), name);
}

void DrawRow(HDC dc, int row, COLORREF colour) {
    const std::u16string text = std::u16string(kRowIndent) + aListRows[row].strText;
    RECT place = rcListRow[static_cast<std::size_t>(row)];
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place, kRowFlags);
}

bool IsRow(int row) {
    return row >= 0 && row < LIST_ROWS;
}

}  // namespace

// For R rows per page, R services give page 0 and R + 1 give page 1.
int ListMaxPage(int serviceCount) {
    // Integer division toward zero: no service still gives page 0.
    return (serviceCount - 1) / LIST_ROWS;
}

void ResetChannelListState() {
    aListRows.fill(ListRow{});
    iListMode = BAND_DMB;
    iListSelRow = 0;
    iListSelService = 0;
}

void CPlayerDlg::ClearListRows() {
    for (ListRow& row : aListRows) {
        row.bUsed = false;
        row.iService = -1;
        row.strText.clear();
    }
}

// Draws a page of the band relative to its stored page counter: step 0 redraws the current page,
// and -1 or +1 turns it. Returns 0 in picture-in-picture mode or for a step past either end. For
// an unknown band it returns 1 without drawing, though iListMode is already set; after drawing it
// also returns 1.
int CPlayerDlg::DrawChannelList(int band, int step) {
    if (bPIPMode) {
        return 0;
    }
    iListMode = band;
    int* pageCounter = nullptr;
    int current = 0;
    if (band == BAND_DMB) {
        pageCounter = &iCurrentPageDMB;
        current = m_iCurDMB;
    } else if (band == BAND_DAB) {
        pageCounter = &iCurrentPageDAB;
        current = m_iCurDAB;
    } else {
        return 1;
    }
    const int count = BandCount(band);
    const int maxPage = ListMaxPage(count);
    const int page = *pageCounter + step;
    // With the counter at 2, step +1 and maxPage 2, page 3 fails this test.
    if (page > maxPage || page < 0) {
        // A step past either end changes neither the counter nor the screen.
        return 0;
    }
    *pageCounter = page;

    ClearListRows();
    DrawSkin(m_bmpListSkin, 0, 0, layout::kScreenWidth, layout::kScreenHeight);
    ImageList_Draw(imlRoundButtons, band == BAND_DMB ? kDmbBandIconCell : kDabBandIconCell,
                   m_dcCompose, layout::rcListBand.left, layout::rcListBand.top, ILD_TRANSPARENT);
    SelectObject(m_dcCompose, m_pFont20);
    SetBkMode(m_dcCompose, TRANSPARENT);
    for (int i = 0; i < LIST_ROWS; ++i) {
        ListRow& row = aListRows[i];
        COLORREF colour = kRowColour;
        // Row i of page p shows service i + LIST_ROWS * p.
        const int service = i + LIST_ROWS * page;
        if (service <= count - 1) {
            row.bUsed = true;
            row.iService = service;
            row.strText = RowCaption(band, service);
        }
        // Unused rows keep iService -1 from ClearListRows, so only a used row matches a valid
        // current index.
        if (row.iService == current) {
            colour = kHighlightColour;
            iListSelRow = i;
            iListSelService = row.iService;
        }
        if (service <= count - 1) {
            DrawRow(m_dcCompose, i, colour);
        }
    }
    if (band == BAND_DMB) {
        NKDbgPrintfW(u"LIST bMuteStat %d \r\n", bMuteStat ? 1 : 0);
    }

    // The speaker sits at rcTop2 on this screen; both draw greyed while the
    // volume is disabled.
    DrawMuteIcon(layout::rcTop2);
    DrawVolume();
    DrawSignal(iSignalLevel, false);

    if (band == BAND_DMB) {
        NKDbgPrintfW(u"iCurrentPageDMB %d  %d \r\n", page, maxPage);
    }
    // The thumb moves in proportion to the page: page 1 of maxPage 2 sits half of kListThumbTravel
    // below kListThumbTop, and a single page keeps it at the top with no division by zero.
    const int thumbY =
        layout::kListThumbTop + (maxPage > 0 ? page * layout::kListThumbTravel / maxPage : 0);
    DrawSkin(m_bmpListThumb, layout::kListThumbX, thumbY, kThumbWidth, kThumbHeight);

    if (bDMBInit) {
        TDMB_ShowVideo(0);
    }
    FlushToWindow(kFullScreen);
    return 1;
}

// Moves the highlight to a used row. The skin is redrawn into the compose DC, the old row is drawn
// plain and the new one highlighted, and only those two rows' rectangles are flushed. The chosen
// service then becomes the current one of the band in iListMode.
void CPlayerDlg::SelectListRow(int row) {
    if (!IsRow(row) || !aListRows[row].bUsed) {
        return;
    }
    iListSelService = aListRows[row].iService;
    DrawSkin(m_bmpListSkin, 0, 0, layout::kScreenWidth, layout::kScreenHeight);
    // The font and background mode are still those of the last list drawn.
    const int previous = IsRow(iListSelRow) ? iListSelRow : row;
    DrawRow(m_dcCompose, previous, kRowColour);
    DrawRow(m_dcCompose, row, kHighlightColour);
    FlushToWindow(rcListRow[static_cast<std::size_t>(previous)]);
    FlushToWindow(rcListRow[static_cast<std::size_t>(row)]);
    iListSelRow = row;
    if (iListMode == BAND_DMB) {
        m_iCurDMB = iListSelService;
    } else if (iListMode == BAND_DAB) {
        m_iCurDAB = iListSelService;
    }
}
