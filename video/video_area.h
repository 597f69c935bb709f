// Where the middleware's video overlay is placed for each presentation, and
// the screen-area notices that tell the navigation application how much of
// the map the player covers.
#pragma once

#include "platform/types.h"

namespace video_area {

// x, y, width, height as TDMB_SetVideoWindow takes them.
struct VideoRect {
    int x;
    int y;
    int width;
    int height;
};

constexpr VideoRect kNormalVideo{158, 86, 484, 260};
constexpr VideoRect kFullVideo{0, 0, 800, 480};
constexpr VideoRect kPipHalfVideo{400, 0, 400, 480};
// One pixel narrower than the 600-wide window.
constexpr VideoRect kPipWideVideo{200, 0, 599, 480};

// TDMB_SetVideoWindow with the rectangle, then TDMB_ShowVideo (1).
void ShowVideoIn(const VideoRect& rect);

// Codes of the screen-area notice.
constexpr DWORD kNaviPipHalf = 1036;
constexpr DWORD kNaviPipWide = 1037;
constexpr DWORD kNaviNoPip = 1038;
// The navigation application's window title.
constexpr char16_t kNaviTitle[] = u"Orlu";

// WM_COPYDATA with the code to the navigation window, when there is one.
void NotifyNavigation(DWORD code);

// The pause after switching decoding back on, so the first picture is ready.
constexpr DWORD kDecodingStartMs = 1800;

}  // namespace video_area
