// The shell's home screen: a title bar, twelve touch buttons in three rows
// and a status strip, in the player's dark red and orange.
#pragma once

#include <span>
#include <string_view>

#include "platform/graphics/gdi_types.h"
#include "unit/shellsim/shell_messages.h"
#include "unit/shellsim/shell_store.h"

struct HomeButton {
    ShellAction action;
    std::u16string_view label;
    RECT rect;
};

std::span<const HomeButton> HomeButtons();

// The button at a point of the home screen, or null.
const HomeButton* HomeButtonAt(int x, int y);

// The wParam the button sends: toggles take the opposite of the state shown.
WPARAM ButtonValue(ShellAction action, const ShellState& state);
// Whether a toggle button is drawn lit (its function is on).
bool ButtonLit(ShellAction action, const ShellState& state);

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;

constexpr COLORREF kShellBackground = RGB(0x38, 0x06, 0x04);
constexpr COLORREF kShellTitleBar = RGB(0x80, 0x18, 0x00);
constexpr COLORREF kShellButton = RGB(0x90, 0x28, 0x08);
constexpr COLORREF kShellButtonLit = RGB(0xF0, 0x80, 0x10);
constexpr COLORREF kShellText = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kShellLevelOn = RGB(0xFF, 0xA0, 0x20);
constexpr COLORREF kShellLevelOff = RGB(0x60, 0x18, 0x08);

// The volume level bar of the status strip: one cell per step.
RECT VolumeCell(int step);

// Draws the whole home screen for `state`.
void DrawHomeScreen(HDC dc, const ShellState& state);

// The shell's message box window, its size and what it shows.
constexpr RECT kMessageBoxRect{200, 150, 600, 330};
constexpr COLORREF kMessageBoxFrame = RGB(0xF0, 0x80, 0x10);
void DrawMessageBox(HDC dc);
