// The moving picture the simulator shows for a television service: colour
// bars, a box sweeping across them, the service name and a clock running
// from the play start. People recognise it at a glance; tests find the bars
// at known places and see the box and the clock move.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/gdi_types.h"

namespace midsim {

// The bars, left to right, as 0x00BBGGRR: white, yellow, cyan, green,
// magenta, red, blue.
inline constexpr COLORREF kTestCardBars[] = {0xFFFFFF, 0x00FFFF, 0xFFFF00, 0x00FF00,
                                             0xFF00FF, 0x0000FF, 0xFF0000};
inline constexpr int kTestCardBarCount = 7;
// The bars fill the top of the card down to this share (in percent).
inline constexpr int kTestCardBarsPercent = 60;

// Draws one frame into `dc` over width x height pixels. playingMs is the
// time since the service started.
void DrawTestCard(HDC dc, int width, int height, const std::u16string& serviceName,
                  std::uint32_t playingMs);

}  // namespace midsim
