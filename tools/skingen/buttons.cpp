/*
 * Builds one painter closure for each kind of skin button. Each factory captures its icon, look or
 * text and returns a ButtonPainter that draws a plate, then dots or text, inside whatever box it
 * is given. RoundedFace and RoundFace fill the same outlines in white to mark which pixels a
 * button covers. MakeCell crops the backdrop under a cell from a base layer, then runs a painter
 * and a face function over the cell's local coordinates. The result pairs the painted picture with
 * its face mask.
 */
#include "buttons.h"

#include <algorithm>
#include <cmath>

namespace skingen {

namespace {

// Corner radii of the three rectangular plate shapes. The pitch and dot pairs give DrawDots the
// spacing between dot centres and the radius of each dot.
constexpr float kControlRadius = 9;
constexpr float kTopRadius = 7;
constexpr float kArrowRadius = 8;
constexpr float kBigPitch = 4.0f;
constexpr float kBigDot = 1.5f;
constexpr float kSmallPitch = 3.4f;
constexpr float kSmallDot = 1.3f;

// Shrinks the box on every side by passing a negative amount to Inflate. Each plate is inset by 1,
// so its edge stays inside the cell.
RECT Inset(RECT box, int by) {
    return Inflate(box, -by);
}
// Centres are kept as floats, so an odd-width box such as left 0, right 61 gives 30.5 instead of
// rounding.
float CentreX(RECT box) {
    return (box.left + box.right) / 2.0f;
}
float CentreY(RECT box) {
    return (box.top + box.bottom) / 2.0f;
}

// Only the Lit and Pressed looks glow. Every other look yields 0, which makes DrawDots skip its
// halo pass.
float GlowOf(Look look) {
    return look == Look::Lit || look == Look::Pressed ? 1.0f : 0.0f;
}

// Text is rasterised to coverage at the box's own size. When glow is above zero, a blurred copy is
// painted first at half of glow's opacity, and the sharp text is then laid over it.
void Text(Layer& layer, const std::u16string& text, RECT box, int height, Colour colour,
          float glow) {
    const int w = box.right - box.left;
    const int h = box.bottom - box.top;
    const auto coverage =
        TextCoverage(text, w, h, height, true, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    if (glow > 0) {
        PaintCoverage(layer, Blur(coverage, w, h, 2), w, h, box.left, box.top, colour, 0.5f * glow);
    }
    PaintCoverage(layer, coverage, w, h, box.left, box.top, colour);
}

}  // namespace

// Only Pressed reaches DrawPlate; any other look gets the Normal plate and differs only by dot
// colour and glow. The icon is captured by reference, so the pattern must outlive the painter.
ButtonPainter ControlButton(const DotPattern& icon, Look look) {
    return [&icon, look](Layer& layer, RECT box) {
        DrawPlate(layer, Inset(box, 1), kControlRadius,
                  look == Look::Pressed ? look : Look::Normal);
        DrawDots(layer, icon, CentreX(box), CentreY(box), kBigPitch, kBigDot, DotColour(look),
                 GlowOf(look));
    };
}

ButtonPainter TopButton(const DotPattern& icon, Look look) {
    return [&icon, look](Layer& layer, RECT box) {
        DrawPlate(layer, Inset(box, 1), kTopRadius, look == Look::Pressed ? look : Look::Normal);
        DrawDots(layer, icon, CentreX(box), CentreY(box), kSmallPitch, kSmallDot, DotColour(look),
                 GlowOf(look));
    };
}

// The dot radius follows the pitch: a pitch of 4 gives 0.38 × 4 = 1.52.
ButtonPainter ArrowButton(const DotPattern& icon, Look look, float pitch) {
    return [&icon, look, pitch](Layer& layer, RECT box) {
        DrawPlate(layer, Inset(box, 1), kArrowRadius, look == Look::Pressed ? look : Look::Normal);
        DrawDots(layer, icon, CentreX(box), CentreY(box), pitch, pitch * 0.38f, DotColour(look),
                 GlowOf(look));
    };
}

ButtonPainter VolumeButton(const DotPattern& icon, Look look) {
    return [&icon, look](Layer& layer, RECT box) {
        // The radius fills the box width less a 1-pixel margin: a 40-wide box gives 20 − 1 = 19.
        const float r = (box.right - box.left) / 2.0f - 1;
        DrawRoundPlate(layer, CentreX(box), CentreY(box), r,
                       look == Look::Pressed ? look : Look::Normal);
        // Grey dims the dots to a fixed grey instead of the look's own dot colour.
        DrawDots(layer, icon, CentreX(box), CentreY(box), kSmallPitch, kSmallDot,
                 look == Look::Grey ? palette::kDimGrey : DotColour(look), GlowOf(look));
    };
}

ButtonPainter RoundTextButton(const std::u16string& top, const std::u16string& bottom, Look look,
                              Colour text) {
    // Everything is captured by value, including both strings, so the caller's text need not
    // outlive the painter.
    return [=](Layer& layer, RECT box) {
        // An 82-wide box gives r = 41 − 1.5 = 39.5, so the ring of dots sits 7 pixels inside it at
        // radius 32.5.
        const float r = (box.right - box.left) / 2.0f - 1.5f;
        const float cx = CentreX(box);
        const float cy = CentreY(box);
        DrawRoundPlate(layer, cx, cy, r, look == Look::Pressed ? look : Look::Normal);
        // A ring of dots inside the rim, lit when the button is.
        const int dots = 28;
        // 28 dots are spaced 2π/28 radians apart, starting at angle 0 on the right-hand side.
        for (int i = 0; i < dots; ++i) {
            const float a = 6.2831853f * i / dots;
            const float x = cx + (r - 7) * std::cos(a);
            const float y = cy + (r - 7) * std::sin(a);
            const Colour c =
                look == Look::Normal ? palette::kUnlitDot : Mix(text, palette::kPlate, 0.35f);
            // Each dot's fill box runs from x−3 to x+4, so the truncated bounds still hold the
            // whole 1.3-radius circle.
            layer.Fill(Circle(x, y, 1.3f), {LONG(x - 3), LONG(y - 3), LONG(x + 4), LONG(y + 4)}, c);
        }
        // Pressed and White glow at 0.8; every other look glows at 0.4, so even Normal text
        // carries a halo.
        const float glow = look == Look::Pressed || look == Look::White ? 0.8f : 0.4f;
        if (bottom.empty()) {
            // A single line is sized from the width: an 82-wide box gives int(29.52) = 29 pixels.
            Text(layer, top, Inset(box, 4), static_cast<int>((box.right - box.left) * 0.36f), text,
                 glow);
        } else {
            // The two half-boxes overlap by 3 pixels around the centre line, from cy−1 to cy+2.
            // This lets the two lines of text sit close together.
            const RECT upper{box.left + 10, box.top + 16, box.right - 10, LONG(cy + 2)};
            const RECT lower{box.left + 10, LONG(cy - 1), box.right - 10, box.bottom - 16};
            Text(layer, top, upper, 20, text, glow);
            Text(layer, bottom, lower, 20, text, glow);
        }
    };
}

ButtonPainter BandButton(const DotPattern& icon, Colour colour, const std::u16string& label) {
    return [&icon, colour, label](Layer& layer, RECT box) {
        // The plate is always 47×61 and anchored at the box's top-left corner, whatever the box's
        // size.
        const RECT plate{box.left, box.top, box.left + 47, box.top + 61};
        DrawPlate(layer, Inset(plate, 1), kArrowRadius, Look::Normal);
        // With a label, the icon moves up to 23 pixels below the plate top, leaving the band from
        // 38 to 4 pixels above the bottom for the text.
        const float cy = label.empty() ? CentreY(plate) : plate.top + 23.0f;
        DrawDots(layer, icon, CentreX(plate), cy, kSmallPitch, kSmallDot, colour, 0.8f);
        if (!label.empty()) {
            Text(layer, label, {plate.left + 2, plate.top + 38, plate.right - 2, plate.bottom - 4},
                 14, colour, 0.5f);
        }
    };
}

ButtonPainter SignalCell(int bars) {
    return [bars](Layer& layer, RECT box) {
        const float left = static_cast<float>(box.left);
        // The antenna is drawn without glow and is greyed when no bar is lit.
        DrawDots(layer, icons::kAntenna, left + 14, box.top + 21.0f, kSmallPitch, kSmallDot,
                 bars == 0 ? palette::kGrey : palette::kWhite);
        for (int b = 0; b < 5; ++b) {
            // Bar b is 2 + 2b dots tall, so the five bars stand 2, 4, 6, 8 and 10 dots high. Each
            // bar is two columns wide, 3 pixels apart, and bars are spaced 6 pixels.
            const int height = 2 + 2 * b;  // dots
            const bool lit = b < bars;
            for (int row = 0; row < height; ++row) {
                for (int col = 0; col < 2; ++col) {
                    const float x = left + 28 + b * 6.0f + col * 3.0f;
                    // Rows grow upward from a shared baseline 34 pixels below the top, so all bars
                    // align at the bottom.
                    const float y = box.top + 34.0f - row * 3.0f;
                    // Bars 0 to bars−1 are lit, and lit bars with index 3 or 4 use the brighter
                    // orange: for bars = 4, bars 0–2 are orange and bar 3 is bright orange.
                    const Colour c = lit ? (b >= 3 ? palette::kBrightOrange : palette::kOrange)
                                         : palette::kUnlitDot;
                    layer.Fill(Circle(x, y, kSmallDot),
                               {LONG(x - 3), LONG(y - 3), LONG(x + 4), LONG(y + 4)}, c);
                }
            }
        }
        // At zero bars a cross is added beside the antenna.
        if (bars == 0) {
            DrawDots(layer, icons::kCross, left + 40, box.top + 24.0f, kSmallPitch, kSmallDot,
                     palette::kOrange, 0.6f);
        }
    };
}

ButtonPainter KnobFace(bool enabled) {
    return [enabled](Layer& layer, RECT box) {
        const float cx = CentreX(box);
        const float cy = CentreY(box);
        const Colour base = enabled ? palette::kGreen : palette::kDimGreen;
        // Three layers are drawn: a darkened rim, the base disc, and a highlight offset up and
        // left at 0.8 opacity.
        layer.Fill(Circle(cx, cy, 7.6f), box, Mix(base, Hex(0x000000), 0.45f));
        layer.Fill(Circle(cx, cy, 6.4f), box, base);
        layer.Fill(Circle(cx - 2, cy - 2.2f, 2.6f), box, Mix(base, Hex(0xFFFFFF), 0.6f), 0.8f);
    };
}

// Faces are filled in white with the same inset and radius the painters use, so the mask matches
// the painted plate.
void RoundedFace(Layer& face, RECT box, float radius) {
    face.Fill(RoundRect(Inset(box, 1), radius), box, Hex(0xFFFFFF));
}

void RoundFace(Layer& face, RECT box) {
    const float r = (box.right - box.left) / 2.0f - 1;
    face.Fill(Circle(CentreX(box), CentreY(box), r), box, Hex(0xFFFFFF));
}

CellFace MakeCell(const Layer& base, RECT at, const ButtonPainter& paint,
                  const std::function<void(Layer&, RECT)>& face) {
    // The picture starts as the backdrop cropped from base at `at`, so the button is painted over
    // exactly the pixels it will cover. Both painter and face work in local coordinates starting
    // at 0,0.
    CellFace cell{base.Crop(at), Layer(at.right - at.left, at.bottom - at.top)};
    const RECT local{0, 0, at.right - at.left, at.bottom - at.top};
    paint(cell.picture, local);
    face(cell.face, local);
    return cell;
}

}  // namespace skingen
