/*
 * Lays out and paints the shell's home screen and message box with GDI, and maps touches and state
 * to buttons. One fixed table of twelve buttons on a four-column grid serves both hit testing and
 * drawing, so the button drawn at a point is the one HomeButtonAt returns. ButtonValue and
 * ButtonLit read the same ShellState, so a toggle sends the opposite of what it shows lit. Brushes
 * and fonts are made and deleted within each call.
 */
#include "unit/shellsim/home_screen.h"

#include <array>
#include <string>

#include "platform/graphics/gdi.h"
#include "platform/kernel/wide_format.h"

namespace {

constexpr int kTitleHeight = 60;
constexpr int kMargin = 16;
constexpr int kColumns = 4;
constexpr int kButtonWidth = 180;
constexpr int kButtonHeight = 90;
constexpr int kGap = 16;
constexpr int kFirstRowTop = 76;
constexpr RECT kStatusStrip{0, 400, 800, 480};
constexpr int kCellWidth = 20;
constexpr int kCellGap = 4;
constexpr int kCellsLeft = 560;
constexpr int kCellsTop = 420;
constexpr int kCellsHeight = 40;

// Index 5 is column 1, row 1: left 16 + 196 = 212, top 76 + 106 = 182, giving {212, 182, 392,
// 272}. Index 11, the last, ends at {604, 288, 784, 378}, inside the 800-wide screen and above the
// status strip at 400.
constexpr RECT Cell(int index) {
    const int column = index % kColumns;
    const int row = index / kColumns;
    const int left = kMargin + column * (kButtonWidth + kGap);
    const int top = kFirstRowTop + row * (kButtonHeight + kGap);
    return RECT{left, top, left + kButtonWidth, top + kButtonHeight};
}

constexpr std::array<HomeButton, 12> kButtons{{
    {ShellAction::kStartFull, u"DMB 전체 화면", Cell(0)},
    {ShellAction::kStartPip, u"DMB PIP", Cell(1)},
    {ShellAction::kHide, u"DMB 숨기기", Cell(2)},
    {ShellAction::kFull, u"전체 화면으로", Cell(3)},
    {ShellAction::kPip, u"PIP / 크기", Cell(4)},
    {ShellAction::kVolumeDown, u"볼륨 -", Cell(5)},
    {ShellAction::kVolumeUp, u"볼륨 +", Cell(6)},
    {ShellAction::kMute, u"음소거", Cell(7)},
    {ShellAction::kMessageBox, u"알림 메시지", Cell(8)},
    {ShellAction::kRing, u"전화 수신", Cell(9)},
    {ShellAction::kFmtMode, u"FM 송신", Cell(10)},
    {ShellAction::kFmtSpeaker, u"FM 스피커", Cell(11)},
}};

// The brush is deleted right after the fill, so a call leaves no GDI object behind.
void Fill(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// The bold Hangul-charset font is made for this one call and deselected before it is deleted. The
// text is copied into a std::u16string because DrawTextW with length -1 needs a null-terminated
// string, which a string_view does not promise.
void Text(HDC dc, std::u16string_view text, RECT rect, int height, UINT format) {
    LOGFONTW logFont{};
    logFont.lfHeight = height;
    logFont.lfWeight = FW_BOLD;
    logFont.lfCharSet = HANGEUL_CHARSET;
    HFONT font = CreateFontIndirectW(&logFont);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kShellText);
    const std::u16string copy(text);
    DrawTextW(dc, copy.c_str(), -1, &rect, format | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
}

}  // namespace

std::span<const HomeButton> HomeButtons() {
    return kButtons;
}

// Buttons do not overlap, so the first hit in table order is the only one. A point in a gap, the
// title bar or the status strip gives null.
const HomeButton* HomeButtonAt(int x, int y) {
    const POINT point{x, y};
    for (const HomeButton& button : kButtons) {
        if (PtInRect(&button.rect, point)) {
            return &button;
        }
    }
    return nullptr;
}

WPARAM ButtonValue(ShellAction action, const ShellState& state) {
    switch (action) {
        case ShellAction::kMute:
            return state.muted ? 0 : 1;
        case ShellAction::kMessageBox:
            return state.messageBoxOpen ? 0 : 1;
        case ShellAction::kRing:
            return state.ringing ? 0 : 1;
        case ShellAction::kFmtMode:
            return state.fmtOn() ? 0 : 1;
        case ShellAction::kFmtSpeaker:
            return state.speakerOn() ? 0 : 1;
        default:
            return 0;
    }
}

bool ButtonLit(ShellAction action, const ShellState& state) {
    switch (action) {
        case ShellAction::kMute:
            return state.muted;
        case ShellAction::kMessageBox:
            return state.messageBoxOpen;
        case ShellAction::kRing:
            return state.ringing;
        case ShellAction::kFmtMode:
            return state.fmtOn();
        case ShellAction::kFmtSpeaker:
            return state.speakerOn();
        default:
            return false;
    }
}

// Index 0 starts at x 560, and index 9, the tenth cell, spans 776 to 796, inside the 800-wide
// strip.
RECT VolumeCell(int step) {
    const int left = kCellsLeft + step * (kCellWidth + kCellGap);
    return RECT{left, kCellsTop, left + kCellWidth, kCellsTop + kCellsHeight};
}

// Paints back to front and covers every area each time, so nothing of the previous paint survives.
void DrawHomeScreen(HDC dc, const ShellState& state) {
    Fill(dc, RECT{0, 0, kScreenWidth, kScreenHeight}, kShellBackground);
    Fill(dc, RECT{0, 0, kScreenWidth, kTitleHeight}, kShellTitleBar);
    Text(dc, u"Vornhalle", RECT{kMargin, 0, 400, kTitleHeight}, 30, DT_LEFT);
    Text(dc, u"차량용 멀티미디어", RECT{400, 0, kScreenWidth - kMargin, kTitleHeight}, 22,
         DT_RIGHT);
    for (const HomeButton& button : kButtons) {
        Fill(dc, button.rect, ButtonLit(button.action, state) ? kShellButtonLit : kShellButton);
        Text(dc, button.label, button.rect, 24, DT_CENTER);
    }
    Fill(dc, kStatusStrip, kShellTitleBar);
    const std::u16string status = platform::FormatW(
        u"볼륨 %d%s   FM %s / 스피커 %s%s", state.volume, state.muted ? u" (음소거)" : u"",
        state.fmtOn() ? u"켜짐" : u"꺼짐", state.speakerOn() ? u"켜짐" : u"꺼짐",
        state.ringing ? u"   전화 수신 중" : u"");
    Text(dc, status, RECT{kMargin, kStatusStrip.top, kCellsLeft - kMargin, kStatusStrip.bottom}, 22,
         DT_LEFT);
    // Cells are lit up to the volume step and none are lit while muted: volume 3 lights the first
    // three of ten.
    for (int step = 1; step <= kShellMaxVolume; ++step) {
        const bool on = !state.muted && step <= state.volume;
        Fill(dc, VolumeCell(step - 1), on ? kShellLevelOn : kShellLevelOff);
    }
}

// Drawn from the origin, using only the size of kMessageBoxRect (400 x 180): a 4-pixel border in
// the frame colour around a panel in the title-bar colour.
void DrawMessageBox(HDC dc) {
    const int width = kMessageBoxRect.right - kMessageBoxRect.left;
    const int height = kMessageBoxRect.bottom - kMessageBoxRect.top;
    constexpr int kFrame = 4;
    Fill(dc, RECT{0, 0, width, height}, kMessageBoxFrame);
    Fill(dc, RECT{kFrame, kFrame, width - kFrame, height - kFrame}, kShellTitleBar);
    Text(dc, u"새 메시지가 도착했습니다.", RECT{0, 20, width, 90}, 26, DT_CENTER);
    Text(dc, u"눌러서 닫기", RECT{0, 100, width, 160}, 20, DT_CENTER);
}
