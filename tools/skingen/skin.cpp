/*
 * Assembles every bitmap resource of the skin, each with its id, bit depth, optional transparent
 * colour and picture, and also builds the application icon. The main and list bases are built
 * once. They serve as the two backgrounds and as the backdrop each button cell is painted over, so
 * a cell matches the screen beneath it. Button looks go into horizontal strips through BuildStrip,
 * and single images go through Opaque or Keyed. Stamp then paints each button's resting cell, in
 * stored form, onto the backgrounds, so it runs once all the backgrounds and strips it names are
 * in the list.
 */
#include "skin.h"

#include <algorithm>
#include <map>

#include "screens.h"
#include "screens/layout_rects.h"

namespace skingen {

using namespace layout;

namespace {

// Control-bar cells are 60 wide, top-bar cells 37 wide, and round-button cells 82 square.
constexpr int kControlCell = 60;
constexpr int kTopCell = 37;
constexpr int kRoundCell = 82;

// Face painter for a rounded rectangle of the given radius. Callers pass the same radii as the
// plates drawn on the bases.
auto Rounded(float radius) {
    return [radius](Layer& face, RECT box) { RoundedFace(face, box, radius); };
}

// An image with no cut-out. The face painter does nothing and only the picture is flattened, so
// the backdrop around the button stays in the image.
Picture Opaque(const Layer& base, RECT at, const ButtonPainter& paint) {
    return Flatten(MakeCell(base, at, paint, [](Layer&, RECT) {}).picture);
}

// Flattens the picture, then gives every pixel outside the face the key colour.
Picture Keyed(const CellFace& cell, COLORREF key) {
    Picture picture = Flatten(cell.picture);
    CutOut(picture, cell.face, key);
    return picture;
}

// Builds a width-by-10 LED bar. Rows 0 and 9 stay track colour and rows 1 to 8 are painted. When
// enabled, the colour runs from dark to bright orange, left to right; when disabled, it is plain
// dim grey with no gaps.
Layer VolumeBar(bool enabled, int width) {
    Layer bar = Layer::Filled(width, 10, palette::kTrack);
    for (int x = 0; x < width; ++x) {
        // t goes from 0 to 1 across the bar. A one-pixel bar would divide by zero, so it takes 0.5
        // instead.
        const float t = width > 1 ? float(x) / (width - 1) : 0.5f;
        const Colour c =
            enabled ? Mix(palette::kDarkOrange, palette::kBrightOrange, t) : palette::kDimGrey;
        // LED segments: four lit columns, one dark.
        const bool gap = enabled && x % 5 == 4;
        for (int y = 1; y < 9; ++y) {
            // Rows 1 to 3 keep full colour and rows 4 to 8 drop to 80%, which gives the bar a lit
            // upper edge.
            const float shade = y < 4 ? 1.0f : 0.8f;
            bar.At(x, y) = {
                gap ? Mix(c, palette::kTrack, 0.7f) : Colour{c.r * shade, c.g * shade, c.b * shade},
                1.0f};
        }
    }
    return bar;
}

// The 16-by-96 scroll thumb is an orange rounded bar inside a dark orange rim, one column in from
// each side. Three grip rows sit at y 43, 48 and 53, centred on x 8.
Layer Thumb() {
    Layer thumb = Layer::Filled(16, 96, palette::kTrack);
    const RECT box{1, 0, 15, 96};
    thumb.Fill(RoundRect(box, 5), box, palette::kDarkOrange);
    thumb.Fill(RoundRect(Inflate(box, -1), 4), box, palette::kOrange);
    for (int i = -1; i <= 1; ++i) {
        DrawDots(thumb, {"###"}, 8, 48.0f + i * 5, 3, 1.0f, palette::kPlateLit);
    }
    return thumb;
}

// A 52-pixel round PIP button over the background's bottom colour, with the circle as its face.
// The pressed look draws its text bright orange, and every other look draws it white.
CellFace PipRound(Look look) {
    CellFace cell{Layer::Filled(52, 52, palette::kBackBottom), Layer(52, 52)};
    const RECT box{0, 0, 52, 52};
    RoundFace(cell.face, box);
    RoundTextButton(u"PIP", u"", look,
                    look == Look::Pressed ? palette::kBrightOrange : palette::kWhite)(cell.picture,
                                                                                      box);
    return cell;
}

// Returns the bitmap with this id by reference. The id must be present, because the search result
// is dereferenced without a check.
SkinBitmap& Find(std::vector<SkinBitmap>& skin, int id) {
    return *std::find_if(skin.begin(), skin.end(),
                         [id](const SkinBitmap& b) { return b.id == id; });
}

// The backgrounds show each button's normal look. Once a strip is in the
// form it is stored in (an 8-bit strip has its own palette), its cells are
// stamped onto the backgrounds, so a cell drawn over its background later
// matches it to the pixel.
void Stamp(std::vector<SkinBitmap>& skin) {
    // One stamp: cell number `cell` of strip `strip`, cellWidth wide, is copied onto background
    // `background` with its top-left at `at`.
    struct Placement {
        int strip, cellWidth, cell, background;
        RECT at;
    };
    // Cell numbers follow the order in which BuildSkin pushes cells. In strip 133 each icon has
    // three looks, so 0 is exit, 3 is back and 6 is speaker, all Normal. Strip 137 holds down
    // arrows then up arrows, so 3 is up. Strip 146 has FMT OFF Normal at 6.
    const Placement placements[] = {
        {132, 60, 0, 129, rcDmbButton},  {132, 60, 1, 129, rcDabButton},
        {132, 60, 2, 129, rcScanButton}, {132, 60, 3, 129, rcListButton},
        {132, 60, 4, 129, rcPipButton},  {133, 37, 6, 129, rcTop1},
        {133, 37, 3, 129, rcTop2},       {133, 37, 0, 129, rcTop3},
        {133, 37, 6, 140, rcTop2},       {133, 37, 3, 140, rcTop3},
        {137, 50, 3, 129, rcPrevIcon},   {137, 50, 0, 129, rcNextIcon},
        {142, 35, 0, 129, rcVolumeDown}, {142, 35, 1, 129, rcVolumeUp},
        {146, 82, 6, 129, rcFMT},        {146, 82, 0, 140, rcListOK},
        {141, 37, 0, 140, rcListPageUp}, {141, 37, 3, 140, rcListPageDown},
        {142, 35, 0, 140, rcVolumeDown}, {142, 35, 1, 140, rcVolumeUp},
    };
    // Each strip is converted to stored form once and reused for all its placements.
    std::map<int, Picture> stored;
    for (const Placement& p : placements) {
        SkinBitmap& strip = Find(skin, p.strip);
        if (!stored.count(p.strip)) {
            stored[p.strip] = StoredForm(strip.picture, strip.bits, strip.transparent);
        }
        const Picture& cells = stored[p.strip];
        // These references into skin stay valid because nothing is pushed during the loop.
        Picture& back = Find(skin, p.background).picture;
        for (int y = 0; y < cells.height; ++y) {
            for (int x = 0; x < p.cellWidth; ++x) {
                // Reads pixel x of cell p.cell in row y. For strip 132 (15 cells of 60, width
                // 900), cell 2, x 5 and y 3 give index 3*900 + 120 + 5 = 2825.
                const COLORREF c = cells.pixels[static_cast<std::size_t>(y) * cells.width +
                                                p.cell * p.cellWidth + x];
                // Pixels in the strip's transparent colour are skipped, so the background shows
                // around the face. Every strip listed in placements has a transparent colour.
                if (c != *strip.transparent) {
                    back.At(p.at.left + x, p.at.top + y) = c;
                }
            }
        }
    }
}

}  // namespace

// Builds each resource in turn. Both bases are computed once and reused as the backdrop for every
// cell taken from their screen.
std::vector<SkinBitmap> BuildSkin() {
    std::vector<SkinBitmap> skin;
    const Layer mainBase = MainBase();
    const Layer listBase = ListBase();
    // The backgrounds are 16-bit with no transparent colour, and Stamp later paints the stored
    // button cells over them.
    skin.push_back({129, 16, std::nullopt, Flatten(MainScreen(mainBase))});
    skin.push_back({140, 16, std::nullopt, Flatten(ListScreen(listBase))});

    // Control bar: television, radio, scan, list, PIP in three looks.
    {
        const DotPattern* icons[] = {&icons::kTelevision, &icons::kRadio, &icons::kScan,
                                     &icons::kList, &icons::kPip};
        std::vector<CellFace> cells;
        // Looks are the outer loop and icons the inner one, giving 15 cells where cell = look*5 +
        // icon. White television is cell 0 and Pressed PIP is cell 14. All are painted over the
        // base at rcDmbButton.
        for (Look look : {Look::White, Look::Lit, Look::Pressed}) {
            for (const DotPattern* icon : icons) {
                cells.push_back(
                    MakeCell(mainBase, rcDmbButton, ControlButton(*icon, look), Rounded(9)));
            }
        }
        // 60-by-49 cells; this is the only 24-bit strip.
        skin.push_back(
            {132, 24, kControlBarMask, BuildStrip(kControlCell, 49, cells, kControlBarMask)});
    }
    // Top bar: exit, back, speaker, muted speaker; grey, white, orange.
    {
        std::vector<CellFace> cells;
        // Icons are the outer loop and looks the inner one, giving 12 cells of 37 by 36 where cell
        // = icon*3 + look. Every cell is painted over the backdrop at rcTop1.
        for (const DotPattern* icon :
             {&icons::kExit, &icons::kBack, &icons::kSpeaker, &icons::kSpeakerMuted}) {
            for (Look look : {Look::Normal, Look::White, Look::Lit}) {
                cells.push_back(MakeCell(mainBase, rcTop1, TopButton(*icon, look), Rounded(7)));
            }
        }
        skin.push_back({133, 16, kMagenta, BuildStrip(kTopCell, 36, cells, kMagenta)});
    }
    // Side arrows: down then up; list arrows: up then down.
    {
        std::vector<CellFace> side, list;
        // Both vectors fill in step but keep their own order. side gets down arrows (cells 0 to 2)
        // then up arrows (3 to 5), and list gets up then down, each in Normal, Lit, Pressed order.
        for (Look look : {Look::Normal, Look::Lit, Look::Pressed}) {
            side.push_back(MakeCell(mainBase, rcNextIcon, ArrowButton(icons::kArrowDown, look, 4),
                                    Rounded(8)));
            list.push_back(MakeCell(listBase, rcListPageUp,
                                    ArrowButton(icons::kSmallArrowUp, look, 3), Rounded(8)));
        }
        for (Look look : {Look::Normal, Look::Lit, Look::Pressed}) {
            side.push_back(
                MakeCell(mainBase, rcPrevIcon, ArrowButton(icons::kArrowUp, look, 4), Rounded(8)));
            list.push_back(MakeCell(listBase, rcListPageDown,
                                    ArrowButton(icons::kSmallArrowDown, look, 3), Rounded(8)));
        }
        // Side cells are 50 by 37 and list cells 37 by 32, both 8-bit with black as the cut-out
        // colour.
        skin.push_back({137, 8, kBlackMask, BuildStrip(50, 37, side, kBlackMask)});
        skin.push_back({141, 8, kBlackMask, BuildStrip(37, 32, list, kBlackMask)});
    }
    // Volume buttons: minus, plus, then both pressed.
    {
        // Volume buttons use a circular face rather than a rounded rectangle.
        auto round = [](Layer& face, RECT box) { RoundFace(face, box); };
        std::vector<CellFace> cells = {
            MakeCell(mainBase, rcVolumeDown, VolumeButton(icons::kMinus, Look::White), round),
            MakeCell(mainBase, rcVolumeUp, VolumeButton(icons::kPlus, Look::White), round),
            MakeCell(mainBase, rcVolumeDown, VolumeButton(icons::kMinus, Look::Pressed), round),
            MakeCell(mainBase, rcVolumeUp, VolumeButton(icons::kPlus, Look::Pressed), round)};
        // Four 35-square cells: minus and plus in White, then both in Pressed. The Grey looks go
        // to separate uncut images, 167 and 168.
        skin.push_back({142, 8, kBlackMask, BuildStrip(35, 35, cells, kBlackMask)});
        skin.push_back({167, 8, std::nullopt,
                        Opaque(mainBase, rcVolumeDown, VolumeButton(icons::kMinus, Look::Grey))});
        skin.push_back({168, 8, std::nullopt,
                        Opaque(mainBase, rcVolumeUp, VolumeButton(icons::kPlus, Look::Grey))});
    }
    // Round buttons: OK, FMT ON, FMT OFF, the radio and television band icons.
    {
        auto round = [](Layer& face, RECT box) { RoundFace(face, box); };
        // Band cells are 82 square, but their face covers only the 47-by-61 area at the top-left,
        // so the rest of the cell is cut away.
        auto band = [](Layer& face, RECT box) {
            RoundedFace(face, {box.left, box.top, box.left + 47, box.top + 61}, 8);
        };
        // An 82-square box anchored at rcListBand's top-left, so each band cell is the same size
        // as the other round cells in the strip.
        const RECT bandAt{rcListBand.left, rcListBand.top, rcListBand.left + kRoundCell,
                          rcListBand.top + kRoundCell};
        // The order sets the cell numbers: 0 to 2 are OK, 3 to 5 FMT ON, 6 to 8 FMT OFF, 9 to 11
        // the radio band and 12 to 14 the television band.
        std::vector<CellFace> cells = {
            MakeCell(listBase, rcListOK, RoundTextButton(u"OK", u"", Look::Normal, palette::kGrey),
                     round),
            MakeCell(listBase, rcListOK, RoundTextButton(u"OK", u"", Look::Lit, palette::kOrange),
                     round),
            MakeCell(listBase, rcListOK,
                     RoundTextButton(u"OK", u"", Look::Pressed, palette::kBrightOrange), round),
            MakeCell(mainBase, rcFMT, RoundTextButton(u"FMT", u"ON", Look::Lit, palette::kOrange),
                     round),
            MakeCell(mainBase, rcFMT, RoundTextButton(u"FMT", u"ON", Look::White, palette::kWhite),
                     round),
            MakeCell(mainBase, rcFMT,
                     RoundTextButton(u"FMT", u"ON", Look::Pressed, palette::kBrightOrange), round),
            MakeCell(mainBase, rcFMT, RoundTextButton(u"FMT", u"OFF", Look::Normal, palette::kGrey),
                     round),
            MakeCell(mainBase, rcFMT, RoundTextButton(u"FMT", u"OFF", Look::White, palette::kWhite),
                     round),
            MakeCell(mainBase, rcFMT,
                     RoundTextButton(u"FMT", u"OFF", Look::Pressed, palette::kBrightOrange), round),
            MakeCell(listBase, bandAt, BandButton(icons::kRadio, palette::kOrange, u""), band),
            MakeCell(listBase, bandAt, BandButton(icons::kRadio, palette::kYellow, u""), band),
            MakeCell(listBase, bandAt, BandButton(icons::kRadio, palette::kYellow, u"DAB"), band),
            MakeCell(listBase, bandAt, BandButton(icons::kTelevision, palette::kOrange, u""), band),
            MakeCell(listBase, bandAt, BandButton(icons::kTelevision, palette::kYellow, u""), band),
            MakeCell(listBase, bandAt, BandButton(icons::kTelevision, palette::kYellow, u"DMB"),
                     band)};
        skin.push_back({146, 8, kMagenta, BuildStrip(kRoundCell, kRoundCell, cells, kMagenta)});
    }
    // Signal: crossed antenna, then one to five bars; opaque cells.
    {
        std::vector<CellFace> cells;
        // Six cells, for 0 to 5 bars, are painted over the base with no face, so they stay opaque.
        for (int bars = 0; bars <= 5; ++bars) {
            cells.push_back(MakeCell(mainBase, rcSignal, SignalCell(bars), [](Layer&, RECT) {}));
        }
        // With no transparent colour, BuildStrip skips the cut-out.
        skin.push_back({159, 16, std::nullopt, BuildStrip(58, 41, cells, std::nullopt)});
    }
    // Greyed speaker icons for a disabled volume control.
    skin.push_back(
        {166, 8, std::nullopt, Opaque(mainBase, rcTop1, TopButton(icons::kSpeaker, Look::Grey))});
    skin.push_back({169, 8, std::nullopt,
                    Opaque(mainBase, rcTop1, TopButton(icons::kSpeakerMuted, Look::Grey))});

    // Volume knob and bar.
    for (auto [id, enabled] : {std::pair{143, true}, std::pair{164, false}}) {
        // 16-by-16 knobs, 143 enabled and 164 disabled, each drawn over the track colour.
        Layer knob = Layer::Filled(16, 16, palette::kTrack);
        KnobFace(enabled)(knob, {0, 0, 16, 16});
        skin.push_back({id, 8, std::nullopt, Flatten(knob)});
    }
    // The lit bar spans the full width of rcVolumeBar, while the disabled bar, 165, is a single
    // column.
    skin.push_back({144, 8, std::nullopt, Flatten(VolumeBar(true, Width(rcVolumeBar)))});
    skin.push_back({165, 8, std::nullopt, Flatten(VolumeBar(false, 1))});
    skin.push_back({162, 8, std::nullopt, Flatten(Thumb())});

    // Panels and message boxes.
    skin.push_back({134, 16, std::nullopt, Flatten(Panel(PanelKind::Scan))});
    skin.push_back({136, 16, std::nullopt, Flatten(Panel(PanelKind::Tuning))});
    skin.push_back({138, 16, std::nullopt, Flatten(Panel(PanelKind::Radio))});
    skin.push_back({135, 16, kBoxMagenta, Keyed(MessageBox(BoxKind::NoChannel), kBoxMagenta)});
    skin.push_back({139, 16, kBoxMagenta, Keyed(MessageBox(BoxKind::NoSignal), kBoxMagenta)});
    skin.push_back({147, 16, kMagenta, Keyed(MessageBox(BoxKind::Warning), kMagenta)});

    // Runs after both backgrounds and every strip it places are in the list. The dial and PIP
    // images pushed after it are not stamped.
    Stamp(skin);

    // The PIP dial and its pads.
    skin.push_back({145, 8, kDialOutside, Keyed(Dial(), kDialOutside)});
    // Pressed pad images by id, each cut from the dial with kDialPressed as the key.
    const std::pair<int, DialPad> pressed[] = {
        {148, DialPad::ChDown},  {149, DialPad::ChUp},  {150, DialPad::Dmb},  {151, DialPad::Close},
        {153, DialPad::VolDown}, {154, DialPad::VolUp}, {155, DialPad::Zoom}, {156, DialPad::Dab}};
    for (const auto& [id, pad] : pressed) {
        skin.push_back({id, 8, kDialPressed, Keyed(DialPadImage(pad, false), kDialPressed)});
    }
    // The current-band highlights use magenta as their key instead of the pressed key.
    skin.push_back({157, 8, kMagenta, Keyed(DialPadImage(DialPad::Dab, true), kMagenta)});
    skin.push_back({158, 8, kMagenta, Keyed(DialPadImage(DialPad::Dmb, true), kMagenta)});

    // The circular PIP buttons (kept in the resources, not drawn by the player).
    skin.push_back({160, 8, kMagenta, Keyed(PipRound(Look::White), kMagenta)});
    {
        // Two 52-pixel cells side by side: white at x 0 and pressed at x 52.
        Picture both{104, 52, std::vector<COLORREF>(104 * 52)};
        Paste(both, Keyed(PipRound(Look::White), kMagenta), 0, 0);
        Paste(both, Keyed(PipRound(Look::Pressed), kMagenta), 52, 0);
        skin.push_back({161, 8, kMagenta, both});
    }
    return skin;
}

// Builds the icon at 32 pixels and then at 16. Every measure scales with s, which is 1 at 32 and
// 0.5 at 16, so the corner radius is 6 or 3.
std::vector<IconImage> BuildIcon() {
    std::vector<IconImage> images;
    for (int size : {32, 16}) {
        Layer icon(size, size);
        const RECT box{0, 0, size, size};
        const float s = size / 32.0f;
        icon.Fill(RoundRect(box, 6 * s), box, palette::kOrange);
        // The dark fill is inset by one pixel, which leaves a thin orange rim.
        icon.Fill(RoundRect(Inflate(box, -1), 5 * s), box, Hex(0x3A110B));
        DrawDots(icon, icons::kSmallTv, size / 2.0f, size / 2.0f + s, 3.6f * s, 1.35f * s,
                 palette::kBrightOrange);
        // The layer keeps its coverage rather than being flattened.
        images.push_back({size, std::move(icon)});
    }
    return images;
}

}  // namespace skingen
