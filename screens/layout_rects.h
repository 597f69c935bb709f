// The player's layout: where every element of the skin sits and where every
// touch lands, in client pixels of the main window. Read-only constants made
// before any window exists; the skin generator draws its pictures at these
// same places, so the two can never drift apart.
#pragma once

#include "platform/types.h"

namespace layout {

// A rectangle from its top-left corner and size; right and bottom are outside.
constexpr RECT RectAt(LONG left, LONG top, LONG width, LONG height) {
    return RECT{left, top, left + width, top + height};
}
constexpr LONG Width(const RECT& r) {
    return r.right - r.left;
}
constexpr LONG Height(const RECT& r) {
    return r.bottom - r.top;
}

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;

// Top bar.
constexpr RECT rcSignal = RectAt(56, 6, 58, 41);
constexpr RECT rcVolumeDown = RectAt(358, 7, 35, 35);
constexpr RECT rcVolumeTouch = RectAt(402, 5, 145, 38);
constexpr RECT rcVolumeBar = RectAt(402, 19, 145, 10);
constexpr RECT rcVolumeUp = RectAt(558, 7, 35, 35);
constexpr RECT rcTop1 = RectAt(633, 5, 37, 36);
constexpr RECT rcTop2 = RectAt(695, 5, 37, 36);
constexpr RECT rcTop3 = RectAt(753, 5, 37, 36);
constexpr RECT rcTitle = RectAt(156, 49, 250, 35);

// Main screen.
constexpr RECT rcPrevTouch = RectAt(46, 100, 70, 65);
constexpr RECT rcPrevIcon = RectAt(56, 114, 50, 37);
constexpr RECT rcNextTouch = RectAt(46, 270, 70, 65);
constexpr RECT rcNextIcon = RectAt(56, 282, 50, 37);
constexpr RECT rcVideo = RectAt(158, 86, 484, 264);
constexpr RECT rcFMT = RectAt(678, 176, 82, 82);
constexpr RECT rcLabel = RectAt(160, 274, 486, 110);
// The label with the one pixel its outline reaches beyond it on every side.
constexpr RECT kLabelOutlineRect{rcLabel.left - 1, rcLabel.top - 1, rcLabel.right + 1,
                                 rcLabel.bottom + 1};
constexpr RECT rcMessage = RectAt(157, 320, 486, 30);
// Where the video picture is placed, and the skin's black video window.
constexpr RECT rcVideoNormal = RectAt(158, 86, 484, 260);
constexpr RECT kVideoWindow = {157, 85, 643, 350};
// Panels and message boxes on the full screen.
constexpr RECT kPanelRect = RectAt(157, 85, 486, 265);
constexpr RECT kMessageBoxRect = RectAt(242, 130, 345, 179);

// Control bar.
constexpr RECT rcDmbButton = RectAt(58, 408, 60, 49);
constexpr RECT rcDabButton = RectAt(211, 408, 60, 49);
constexpr RECT rcScanButton = RectAt(372, 408, 60, 49);
constexpr RECT rcListButton = RectAt(526, 407, 60, 49);
constexpr RECT rcPipButton = RectAt(678, 408, 60, 49);

// Scan screen texts.
constexpr RECT rcScanProgress = RectAt(340, 225, 150, 20);
constexpr RECT rcScanVideo = RectAt(340, 245, 100, 20);
constexpr RECT rcScanAudio = RectAt(340, 265, 100, 20);
constexpr RECT rcPipScanProgress = RectAt(130, 270, 150, 20);
constexpr RECT rcPipScanVideo = RectAt(130, 290, 100, 20);
constexpr RECT rcPipScanAudio = RectAt(130, 310, 100, 20);

// Channel list screen.
constexpr RECT rcListBand = RectAt(681, 60, 47, 61);
constexpr RECT rcListPageUp = RectAt(688, 127, 37, 32);
constexpr RECT rcListPageDown = RectAt(688, 351, 37, 32);
constexpr RECT rcListOK = RectAt(354, 383, 82, 82);
constexpr int kListRows = 7;
// Row i of a list page: 380 x 30 pixels with a pitch of 36.
constexpr RECT ListRowRect(int i) {
    return RECT{270, 120 + 36 * i, 650, 150 + 36 * i};
}
constexpr int kListThumbX = 699;
constexpr int kListThumbTop = 161;
constexpr int kListThumbTravel = 93;

// PIP windows and their texts (window coordinates).
constexpr RECT rcPipHalf = RectAt(400, 0, 400, 480);
constexpr RECT rcPipWide = RectAt(200, 0, 600, 480);
constexpr RECT rcPipTitle = RectAt(20, 10, 200, 30);
constexpr RECT rcPipLabelHalf = RectAt(10, 380, 370, 85);
constexpr RECT rcPipLabelWide = RectAt(30, 380, 540, 85);
constexpr RECT rcPipMessageHalf = RectAt(0, 375, 400, 30);
constexpr RECT rcPipMessageWide = RectAt(0, 375, 600, 30);

// PIP dial: the dial bitmap sits at 0, iDialTop; these include it.
constexpr int iDialTop = 50;
constexpr RECT rcPipCentre = RectAt(97, 156, 79, 57);
constexpr RECT rcPipZoom = RectAt(38, 90, 59, 54);
constexpr RECT rcPipClose = RectAt(175, 90, 59, 54);
constexpr RECT rcPipChUp = RectAt(107, 58, 54, 64);
constexpr RECT rcPipChDown = RectAt(107, 246, 54, 64);
constexpr RECT rcPipVolUp = RectAt(188, 160, 75, 47);
constexpr RECT rcPipVolDown = RectAt(6, 160, 75, 47);
constexpr RECT rcPipDmb = RectAt(38, 224, 59, 59);
constexpr RECT rcPipDab = RectAt(175, 224, 59, 59);

}  // namespace layout
