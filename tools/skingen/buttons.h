// Every button of the skin, painted the same way into the backgrounds (in
// their normal look) and into the strips of image-list cells (in every
// look), so a cell drawn over a background matches it to the pixel.
#pragma once

#include <functional>

#include "style.h"

namespace skingen {

// Paints a button at `box` of the layer.
using ButtonPainter = std::function<void(Layer& layer, RECT box)>;

ButtonPainter ControlButton(const DotPattern& icon, Look look);
ButtonPainter TopButton(const DotPattern& icon, Look look);
ButtonPainter ArrowButton(const DotPattern& icon, Look look, float pitch);
ButtonPainter VolumeButton(const DotPattern& icon, Look look);
ButtonPainter RoundTextButton(const std::u16string& top, const std::u16string& bottom, Look look,
                              Colour text);
ButtonPainter BandButton(const DotPattern& icon, Colour colour, const std::u16string& label);
ButtonPainter SignalCell(int bars);
ButtonPainter KnobFace(bool enabled);

// The face (covered pixels) of each kind of button at `box`.
void RoundedFace(Layer& face, RECT box, float radius);
void RoundFace(Layer& face, RECT box);

// A cell: the backdrop under `at` in `base`, the button painted over it, and
// its face for cutting out.
CellFace MakeCell(const Layer& base, RECT at, const ButtonPainter& paint,
                  const std::function<void(Layer&, RECT)>& face);

}  // namespace skingen
