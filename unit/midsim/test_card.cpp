/*
 * Paints one test-card frame with GDI. Colour bars cover the top kTestCardBarsPercent of the
 * height, with a dark panel below them holding the service name over a clock. A box moves to and
 * fro just above the panel's edge. Every size comes from width and height, and the box position
 * and clock depend on playingMs alone. The brushes and the font are created and deleted within the
 * call, and the device context gets its old font back.
 */
#include "unit/midsim/test_card.h"

#include "platform/graphics/gdi.h"
#include "platform/kernel/wide_format.h"

namespace midsim {

namespace {

constexpr COLORREF kPanel = 0x303030;
constexpr COLORREF kBox = 0xFFFFFF;
constexpr COLORREF kBoxEdge = 0x000000;
constexpr COLORREF kText = 0xF0F0F0;
constexpr int kBoxSweepMs = 4000;  // from one side to the other
constexpr int kFontShare = 8;      // text height: a 1/kFontShare of the card

// Each fill creates its own brush and deletes it straight after use.
void Fill(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

}  // namespace

void DrawTestCard(HDC dc, int width, int height, const std::u16string& serviceName,
                  std::uint32_t playingMs) {
    // A 480-high card puts the bars' bottom at 288.
    const int barsBottom = height * kTestCardBarsPercent / 100;
    // Integer edges make each bar start where the previous one ends, and the last bar ends exactly
    // at width.
    for (int i = 0; i < kTestCardBarCount; ++i) {
        Fill(
            dc,
            RECT{width * i / kTestCardBarCount, 0, width * (i + 1) / kTestCardBarCount, barsBottom},
            kTestCardBars[i]);
    }
    Fill(dc, RECT{0, barsBottom, width, height}, kPanel);

    // The box goes to and fro across the lower part of the bars.
    const int box = std::max(8, height / 8);
    const int travel = std::max(1, width - box);
    // A triangle wave with an 8000 ms period. At 5000 ms the phase is 5000, so along is 3000 and
    // the box sits three quarters of the way across.
    const int phase = static_cast<int>(playingMs % (2 * kBoxSweepMs));
    const int along = phase < kBoxSweepMs ? phase : 2 * kBoxSweepMs - phase;
    const int x = travel * along / kBoxSweepMs;
    // The box sits a quarter of its size above the bars' bottom, clamped to the top on very short
    // cards.
    const int y = std::max(0, barsBottom - box - box / 4);
    Fill(dc, RECT{x, y, x + box, y + box}, kBoxEdge);
    // The inner fill is inset by 2 pixels, leaving a 2-pixel dark edge.
    Fill(dc, RECT{x + 2, y + 2, x + box - 2, y + box - 2}, kBox);

    LOGFONTW font{};
    font.lfHeight = std::max(10, height / kFontShare);
    font.lfWeight = FW_BOLD;
    const char16_t face[] = u"NanumGothic";
    // Copies the terminating null as well, so the face name is terminated.
    std::copy(std::begin(face), std::end(face), font.lfFaceName);
    HFONT handle = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(dc, handle);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kText);
    const int panel = height - barsBottom;
    RECT nameRect{0, barsBottom, width, barsBottom + panel / 2};
    DrawTextW(dc, serviceName.c_str(), -1, &nameRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const std::uint32_t seconds = playingMs / 1000;
    // Hours, minutes, seconds and tenths: 3723456 ms shows as 01:02:03.4. Hours do not wrap at 24.
    const std::u16string clock =
        platform::FormatW(u"%02u:%02u:%02u.%u", seconds / 3600, seconds / 60 % 60, seconds % 60,
                          playingMs / 100 % 10);
    RECT clockRect{0, barsBottom + panel / 2, width, height};
    DrawTextW(dc, clock.c_str(), -1, &clockRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
    DeleteObject(handle);
}

}  // namespace midsim
