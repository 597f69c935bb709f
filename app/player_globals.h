// The player's process-wide variables: state that outlives or stands beside
// the main window object. The channel table pointer CHInfo is the channel
// data's (channels/channel_info.h); the registered message numbers are in
// registered_messages.h.
#pragma once

#include <array>

#include "middleware/link_protocol.h"
#include "platform/types.h"

// Shown as the picture-in-picture window above the navigation map.
extern bool bPIPMode;
// The command line read as a decimal number: 1 starts as the PIP window.
extern int iLaunchMode;
// The middleware link has been brought up (also set on its failure path).
extern bool bDMBInit;
// The last audio level sent to the middleware.
extern int iAudioLevel;
// When the last service selection was sent; play starts within 1000 ms of it
// are ignored.
extern DWORD dwPlayStartTick;
// When the last touch was released, for the touch debounce.
extern DWORD dwLastTouchTick;
// Services found so far by the running scan.
extern int iScanVideoCount;
extern int iScanAudioCount;
// The slide show image: width x height pixels of 3 bytes in abSlideBuffer;
// bSlideImage says it has been drawn.
extern bool bSlideImage;
extern int iSlideWidth;
extern int iSlideHeight;
// Whole pages of its own, so that clearing it can hand the pages back.
constexpr std::size_t kSlideBufferAlignment = 4096;
alignas(kSlideBufferAlignment) extern std::array<
    BYTE, link_protocol::kPlayerSlideBufferBytes> abSlideBuffer;
// Zeroes abSlideBuffer by handing its pages back to the system: the buffer
// is 900 KB, a slide fills a quarter of it, and a page not written since
// takes no memory.
void ClearSlideBuffer();
// The video window of the television screen with the control bar: x 158,
// y 86, 484 x 260, as passed to the middleware.
extern const RECT rcVideoNormal;

// Back to the values of a process that has just started (the channel table
// pointer included). For tests; the player never calls it.
void ResetPlayerGlobals();
