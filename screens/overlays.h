// The small overlays' shared state and geometry.
#pragma once

#include "platform/types.h"

// The last signal level drawn; 0 while the no-channel screen is up.
extern int iSignalLevel;

// Image lists of DrawPressed, by number.
enum : int {
    kPressTopBar = 0,
    kPressControlBar = 1,
    kPressSideArrows = 2,
    kPressListArrows = 3,
    kPressVolumeButtons = 4,
    kPressRoundButtons = 5,
};

// Volume bar geometry: 14 pixels a step, 145 at the top step, where the knob
// stops at 534 (three pixels past the bar's end).
constexpr int kVolumeStepPixels = 145 / 10;
constexpr int kVolumeTopStep = 10;
constexpr int kVolumeBarFull = 145;
constexpr int kKnobTopX = 534;
constexpr int kKnobY = 16;
constexpr int kKnobSize = 16;
constexpr RECT kVolumeStrip{349, 4, 349 + 251, 4 + 41};

int VolumeBarWidth(int volume);
int VolumeKnobX(int volume);
// The imlSignal cell for a level: 0 (crossed antenna) to 5 (five bars).
int SignalCell(int level);
