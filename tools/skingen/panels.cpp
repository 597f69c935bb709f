// Panels, message boxes and the PIP dial.
#include <cmath>

#include "screens.h"
#include "screens/layout_rects.h"

namespace skingen {

using namespace layout;

namespace {

// Pixel sizes of the panel, message box and dial pictures; the dial's centre, radius and the pads'
// corner radius are in the dial's own coordinates.
constexpr int kPanelWidth = 486;
constexpr int kPanelHeight = 265;
constexpr int kBoxWidth = 345;
constexpr int kBoxHeight = 179;
constexpr int kDialWidth = 268;
constexpr int kDialHeight = 267;
constexpr float kDialCx = 134.5f;
constexpr float kDialCy = 135.0f;
constexpr float kDialRadius = 131.0f;
constexpr float kPadRadius = 10.0f;

void PanelBackground(Layer& layer) {
    // The gradient overwrites every pixel opaquely, so the colour the panel was filled with is
    // covered here.
    layer.Gradient({0, 0, kPanelWidth, kPanelHeight}, Hex(0x2A0A08), Hex(0x100302));
    for (int y = 4; y < kPanelHeight; y += 6) {
        // A faint lamp grid: one dot every 6 pixels from 4, each a 0.9-radius circle at 70 %.
        for (int x = 4; x < kPanelWidth; x += 6) {
            // The fill box from x - 2 to x + 3 encloses the circle centred at x + 0.5.
            layer.Fill(Circle(x + 0.5f, y + 0.5f, 0.9f), {x - 2, y - 2, x + 3, y + 3},
                       palette::kUnlitDot, 0.7f);
        }
    }
}

void TextBlock(Layer& layer, const std::u16string& text, RECT box, int height, Colour colour,
               unsigned flags) {
    const int w = box.right - box.left;
    const int h = box.bottom - box.top;
    const auto coverage = TextCoverage(text, w, h, height, true, flags);
    // A shadow first: the coverage blurred by 1 in black at 70 %, then the sharp text at the same
    // place on top.
    PaintCoverage(layer, Blur(coverage, w, h, 1), w, h, box.left, box.top, Hex(0x000000), 0.7f);
    PaintCoverage(layer, coverage, w, h, box.left, box.top, colour);
}

void Radar(Layer& layer, float cx, float cy, float radius) {
    // Four rings at quarter radii; ring k holds 8 * k dots, 80 in all, the outer one brighter than
    // the inner three.
    for (int ring = 1; ring <= 4; ++ring) {
        const float r = radius * ring / 4;
        const int dots = 8 * ring;
        for (int i = 0; i < dots; ++i) {
            const float a = 6.2831853f * i / dots;
            const float x = cx + r * std::cos(a);
            const float y = cy + r * std::sin(a);
            layer.Fill(Circle(x, y, 1.4f), {LONG(x - 3), LONG(y - 3), LONG(x + 4), LONG(y + 4)},
                       ring == 4 ? palette::kDarkOrange : Hex(0x5A1C0E));
        }
    }
    // The sweep: a fan of bright dots.
    for (int step = 0; step < 10; ++step) {
        // Angles from -0.9 to -0.495 radians, opacity rising from 0.25 to 0.925; y grows
        // downwards, so negative angles point above the centre.
        const float a = -0.9f + step * 0.045f;
        for (int k = 1; k <= 9; ++k) {
            const float r = radius * k / 9;
            const float x = cx + r * std::cos(a);
            const float y = cy + r * std::sin(a);
            layer.Fill(Circle(x, y, 1.5f), {LONG(x - 3), LONG(y - 3), LONG(x + 4), LONG(y + 4)},
                       palette::kOrange, 0.25f + 0.075f * step);
        }
    }
    // A one-dot pattern at pitch 1: a glowing centre.
    DrawDots(layer, {"#"}, cx, cy, 1, 2.5f, palette::kBrightOrange, 1.0f);
}

}  // namespace

Layer Panel(PanelKind kind) {
    // The frame is filled first so the rounded frame's outside keeps a defined colour.
    Layer layer = Layer::Filled(kPanelWidth, kPanelHeight, palette::kPanel);
    PanelBackground(layer);
    layer.Fill(RoundFrame({0, 0, kPanelWidth, kPanelHeight}, 6, 2),
               {0, 0, kPanelWidth, kPanelHeight}, palette::kDarkOrange);
    switch (kind) {
        case PanelKind::Scan:
            DrawDotText(layer, u"SCANNING..", {40, 26, 446, 96}, 5.0f, 1.9f, 12, palette::kOrange,
                        1.0f, palette::kUnlitDot, true);
            // Left of x 105 of the panel: the PIP windows stretch the panel,
            // and in the wide one the scan texts start there (in the full
            // screen at 183, in the half window at 158).
            Radar(layer, 56, 170, 40);
            break;
        case PanelKind::Tuning:
            DrawDotText(layer, u"TUNING..", {60, 40, 426, 110}, 5.0f, 1.9f, 12, palette::kOrange,
                        1.0f, palette::kUnlitDot, true);
            // The scan icon, in bright orange with glow, below the lettering.
            DrawDots(layer, icons::kScan, 243, 175, 6, 2.2f, palette::kBrightOrange, 1.0f);
            break;
        case PanelKind::Radio: {
            // A big glowing radio set.
            DrawDots(layer, icons::kRadio, 243, 100, 12, 4.4f, palette::kOrange, 1.0f);
            DrawDotText(layer, u"DAB RADIO", {143, 168, 343, 190}, 3.0f, 1.0f, 8,
                        palette::kDarkOrange, 0.5f);
            break;
        }
    }
    return layer;
}

CellFace MessageBox(BoxKind kind) {
    // Two layers: the picture, starting filled in the back colour, and the face, starting empty
    // and receiving the box's rounded outline in white.
    CellFace box{Layer::Filled(kBoxWidth, kBoxHeight, palette::kBackTop),
                 Layer(kBoxWidth, kBoxHeight)};
    const RECT all{0, 0, kBoxWidth, kBoxHeight};
    constexpr float kCorner = 22;
    box.face.Fill(RoundRect(all, kCorner), all, Hex(0xFFFFFF));
    Layer& l = box.picture;
    l.Fill(RoundRect(all, kCorner), all, palette::kOrange);
    // The inset dark interior leaves the 3-pixel orange edge of the first fill as the border.
    l.Fill(RoundRect(Inflate(all, -3), kCorner - 3), all, Hex(0x2A0A08));
    l.Gradient({4, 4, kBoxWidth - 4, 40}, Hex(0x4A1409), Hex(0x2A0A08));
    // Rims go on after the gradient, since Gradient overwrites pixels opaquely and would otherwise
    // cut into the border.
    l.Fill(RoundFrame(all, kCorner, 3), all, palette::kOrange);
    l.Fill(RoundFrame(Inflate(all, -5), kCorner - 5, 1), all, palette::kDarkOrange);
    // Centred, word-wrapped lines for the message text.
    const unsigned wrap = DT_CENTER | DT_WORDBREAK;
    switch (kind) {
        case BoxKind::NoChannel:
            // An inline seven-row pattern at pitch 5, centred across the box.
            DrawDots(l, {"##", "##", "##", "##", "##", "..", "##"}, kBoxWidth / 2.0f, 46, 5, 2.0f,
                     palette::kBrightOrange, 1.0f);
            TextBlock(l, u"수신 가능한 방송 데이터가 없습니다.\r\n채널 검색을 해 주십시오.",
                      {18, 84, kBoxWidth - 18, 160}, 21, palette::kWhite, wrap);
            break;
        case BoxKind::NoSignal:
            // The antenna and the cross sit 14 pixels either side of the centre; only the cross
            // glows.
            DrawDots(l, icons::kAntenna, kBoxWidth / 2.0f - 14, 48, 4, 1.6f, palette::kGrey);
            DrawDots(l, icons::kCross, kBoxWidth / 2.0f + 14, 52, 4, 1.6f, palette::kBrightOrange,
                     1.0f);
            TextBlock(l, u"방송 신호가 약합니다.\r\n수신이 잘 되는 곳으로 이동하십시오.",
                      {18, 84, kBoxWidth - 18, 160}, 21, palette::kWhite, wrap);
            break;
        case BoxKind::Warning:
            DrawDots(l, icons::kWarning, kBoxWidth / 2.0f, 34, 4, 1.6f, palette::kBrightOrange,
                     1.0f);
            TextBlock(l,
                      u"운전 중에는 DMB를 시청하지 마십시오.\r\n운전 중 시청으로 인해 발생하는 "
                      u"사고의 책임은 운전자에게 있습니다.",
                      {16, 62, kBoxWidth - 16, 170}, 20, palette::kWhite, wrap);
            break;
    }
    return box;
}

// Pads of the dial: the pressed-image rectangles, in the dial's own
// coordinates; the band pads are as high as their images.
RECT DialPadRect(DialPad pad) {
    // Only the top moves, by iDialTop, so the dial's x origin is the layout's; the bottom comes
    // from the given height.
    auto local = [](RECT r, int height) {
        return RECT{r.left, r.top - iDialTop, r.right, r.top - iDialTop + height};
    };
    switch (pad) {
        case DialPad::ChUp:
            return local(rcPipChUp, Height(rcPipChUp));
        case DialPad::ChDown:
            return local(rcPipChDown, Height(rcPipChDown));
        case DialPad::Zoom:
            return local(rcPipZoom, Height(rcPipZoom));
        case DialPad::Close:
            return local(rcPipClose, Height(rcPipClose));
        case DialPad::VolUp:
            return local(rcPipVolUp, Height(rcPipVolUp));
        case DialPad::VolDown:
            return local(rcPipVolDown, Height(rcPipVolDown));
        case DialPad::Dmb:
            // The two band pads are forced to 54 pixels high instead of their layout height.
            return local(rcPipDmb, 54);
        case DialPad::Dab:
            return local(rcPipDab, 54);
    }
    // Reached only for a value outside the enum; the rectangle is empty.
    return {};
}

namespace {

const DotPattern& PadIcon(DialPad pad) {
    switch (pad) {
        case DialPad::ChUp:
            return icons::kSmallArrowUp;
        case DialPad::ChDown:
            return icons::kSmallArrowDown;
        case DialPad::Zoom:
            return icons::kZoom;
        case DialPad::Close:
            return icons::kExit;
        case DialPad::VolUp:
            return icons::kPlus;
        case DialPad::VolDown:
            return icons::kMinus;
        case DialPad::Dmb:
            return icons::kSmallTv;
        case DialPad::Dab:
            return icons::kSmallRadio;
    }
    // Fallback for a value outside the enum.
    return icons::kExit;
}

// Every pad, in the order DialPicture paints them.
constexpr DialPad kPads[] = {DialPad::ChUp,  DialPad::ChDown,  DialPad::Zoom, DialPad::Close,
                             DialPad::VolUp, DialPad::VolDown, DialPad::Dmb,  DialPad::Dab};

enum class PadLook { Normal, Pressed, Current };

void PaintPad(Layer& layer, DialPad pad, PadLook look) {
    // Pads are drawn 2 pixels inside their rectangle; the fill box is one pixel wider so the
    // anti-aliased edge is included.
    const RECT r = Inflate(DialPadRect(pad), -2);
    const Colour fill = look == PadLook::Normal ? Hex(0x3A110B) : palette::kPlateLit;
    const Colour rim = look == PadLook::Normal    ? palette::kPlateEdge
                       : look == PadLook::Pressed ? palette::kBrightOrange
                                                  : palette::kYellow;
    layer.Fill(RoundRect(r, kPadRadius), Inflate(r, 1), fill);
    layer.Fill(RoundFrame(r, kPadRadius, 1.5f), Inflate(r, 1), rim);
    const Colour dots = look == PadLook::Normal    ? palette::kWhite
                        : look == PadLook::Pressed ? palette::kBrightOrange
                                                   : palette::kYellow;
    // The band icons are drawn on a wider pitch than the other pads.
    const float pitch = (pad == DialPad::Dmb || pad == DialPad::Dab) ? 3.5f : 3.0f;
    DrawDots(layer, PadIcon(pad), (r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f, pitch, 1.2f,
             dots, look == PadLook::Normal ? 0.0f : 1.0f);
}

Layer DialPicture() {
    Layer layer = Layer::Filled(kDialWidth, kDialHeight, palette::kBackBottom);
    const RECT all{0, 0, kDialWidth, kDialHeight};
    // An orange disc, a dark disc 3 pixels smaller inside it, then a thin ring 7 to 8 pixels in.
    layer.Fill(Circle(kDialCx, kDialCy, kDialRadius), all, palette::kOrange);
    layer.Fill(Circle(kDialCx, kDialCy, kDialRadius - 3), all, Hex(0x1A0605));
    layer.Fill(Ring(kDialCx, kDialCy, kDialRadius - 8, kDialRadius - 7), all, palette::kDarkOrange);
    // Spokes between the sectors.
    for (int i = 0; i < 8; ++i) {
        // Eight spokes 45 degrees apart, offset by 22.5 degrees; dots from radius 50 every 6 up to
        // 116, 12 per spoke.
        const float a = 0.3926991f + i * 0.7853982f;
        for (float r = 50; r < kDialRadius - 10; r += 6) {
            const float x = kDialCx + r * std::cos(a);
            const float y = kDialCy + r * std::sin(a);
            layer.Fill(Circle(x, y, 1.1f), {LONG(x - 3), LONG(y - 3), LONG(x + 4), LONG(y + 4)},
                       Hex(0x5A1C0E));
        }
    }
    // Pads go on after the spokes so they cover any dots beneath them.
    for (DialPad pad : kPads) {
        PaintPad(layer, pad, PadLook::Normal);
    }
    // Centre button: back to full screen; its lower part holds the volume read-out.
    const RECT centre{rcPipCentre.left, rcPipCentre.top - iDialTop, rcPipCentre.right,
                      rcPipCentre.bottom - iDialTop};
    // An orange rounded rectangle, then a dark one 2 pixels inside it, leaving a 2-pixel rim.
    layer.Fill(RoundRect(centre, 14), Inflate(centre, 1), palette::kOrange);
    layer.Fill(RoundRect(Inflate(centre, -2), 12), centre, Hex(0x2A0A08));
    const DotPattern corners = {"##.....##", "#.......#", ".........", "#.......#", "##.....##"};
    // Corner marks 17 pixels below the button's top.
    DrawDots(layer, corners, (centre.left + centre.right) / 2.0f, centre.top + 17.0f, 3, 1.1f,
             palette::kBrightOrange, 0.8f);
    return layer;
}

}  // namespace

CellFace Dial() {
    CellFace dial{DialPicture(), Layer(kDialWidth, kDialHeight)};
    // The face is a white disc matching the dial's outer circle; everything else stays empty.
    dial.face.Fill(Circle(kDialCx, kDialCy, kDialRadius), {0, 0, kDialWidth, kDialHeight},
                   Hex(0xFFFFFF));
    return dial;
}

CellFace DialPadImage(DialPad pad, bool current) {
    // The whole dial is painted again, with the one pad redrawn on top, so the pad's glow blends
    // over the same background as in the full dial before it is cropped out.
    Layer dial = DialPicture();
    PaintPad(dial, pad, current ? PadLook::Current : PadLook::Pressed);
    const RECT r = DialPadRect(pad);
    CellFace image{dial.Crop(r), Layer(r.right - r.left, r.bottom - r.top)};
    const RECT local = Inflate({0, 0, r.right - r.left, r.bottom - r.top}, -2);
    // The face matches the pad's rounded rectangle, 2 pixels inside the crop, as PaintPad draws
    // it.
    image.face.Fill(RoundRect(local, kPadRadius), Inflate(local, 1), Hex(0xFFFFFF));
    return image;
}

}  // namespace skingen
