// The skin's dot-matrix look: pictures and lettering made of round dots on a
// grid, like a lamp panel.
#pragma once

#include <string>
#include <vector>

#include "layer.h"

namespace skingen {

using DotPattern = std::vector<std::string>;

// Draws each '#' of the pattern as a dot, the pattern centred on cx, cy.
// A glow of the same colour is laid under the dots when glow > 0.
void DrawDots(Layer& layer, const DotPattern& pattern, float cx, float cy, float pitch,
              float radius, Colour colour, float glow = 0);

// Lettering as dots: the text is set small with the graphics library and
// every well-covered cell of the grid becomes a dot. Centred in the box.
void DrawDotText(Layer& layer, const std::u16string& text, RECT box, float pitch, float radius,
                 int letterHeight, Colour colour, float glow = 0, Colour unlit = {},
                 bool showUnlit = false);

// The icons, as dot patterns.
namespace icons {
extern const DotPattern kTelevision, kRadio, kScan, kList, kPip;
extern const DotPattern kExit, kBack, kSpeaker, kSpeakerMuted;
extern const DotPattern kArrowUp, kArrowDown, kSmallArrowUp, kSmallArrowDown;
extern const DotPattern kMinus, kPlus;
extern const DotPattern kAntenna, kCross;
extern const DotPattern kZoom, kSmallTv, kSmallRadio, kWarning;
}  // namespace icons

}  // namespace skingen
