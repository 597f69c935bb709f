// The generated skin: every bitmap the player loads, with the sizes, depths,
// transparent colours and cell layouts it relies on, and pictures that sit
// exactly where the layout rectangles say.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "platform/graphics/bmp_file.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/pixel565.h"
#include "platform/graphics/resources.h"
#include "screens/layout_rects.h"

namespace {

using namespace layout;

// One row of kSkin. A missing key means the picture has no transparent colour, so only its size
// and depth are checked. cells stays 0 for anything that is not a strip, which makes the strip
// test skip the row.
struct Expected {
    int id;
    int width, height, bits;
    std::optional<COLORREF> key;
    int cellWidth = 0;  // strips only
    int cells = 0;
};

// Thirty-seven rows, a count the first test pins. In each strip, width is cellWidth times cells.
// For example, 132 is 900 = 60 × 15 and 146 is 1230 = 82 × 15. The strip test checks that the
// width divides by cellWidth.
const Expected kSkin[] = {
    {129, 800, 480, 16, std::nullopt},    {132, 900, 49, 24, 0xFF0000, 60, 15},
    {133, 444, 36, 16, 0xFF00FF, 37, 12}, {134, 486, 265, 16, std::nullopt},
    {135, 345, 179, 16, 0xFF00FE},        {136, 486, 265, 16, std::nullopt},
    {137, 300, 37, 8, 0x000000, 50, 6},   {138, 486, 265, 16, std::nullopt},
    {139, 345, 179, 16, 0xFF00FE},        {140, 800, 480, 16, std::nullopt},
    {141, 222, 32, 8, 0x000000, 37, 6},   {142, 140, 35, 8, 0x000000, 35, 4},
    {143, 16, 16, 8, std::nullopt},       {144, 145, 10, 8, std::nullopt},
    {145, 268, 267, 8, 0xD200FE},         {146, 1230, 82, 8, 0xFF00FF, 82, 15},
    {147, 345, 179, 16, 0xFF00FF},        {148, 54, 64, 8, 0xD200FF},
    {149, 54, 64, 8, 0xD200FF},           {150, 59, 54, 8, 0xD200FF},
    {151, 59, 54, 8, 0xD200FF},           {153, 75, 47, 8, 0xD200FF},
    {154, 75, 47, 8, 0xD200FF},           {155, 59, 54, 8, 0xD200FF},
    {156, 59, 54, 8, 0xD200FF},           {157, 59, 54, 8, 0xFF00FF},
    {158, 59, 54, 8, 0xFF00FF},           {159, 348, 41, 16, std::nullopt, 58, 6},
    {160, 52, 52, 8, 0xFF00FF},           {161, 104, 52, 8, 0xFF00FF},
    {162, 16, 96, 8, std::nullopt},       {164, 16, 16, 8, std::nullopt},
    {165, 1, 10, 8, std::nullopt},        {166, 37, 36, 8, std::nullopt},
    {167, 35, 35, 8, std::nullopt},       {168, 35, 35, 8, std::nullopt},
    {169, 37, 36, 8, std::nullopt},
};

// A failed read is reported with the id but does not stop the test. The empty image that comes
// back then fails the size assertions that follow.
platform::BmpImage Load(int id) {
    platform::BmpImage image;
    EXPECT_TRUE(platform::ReadBmp(platform::BitmapResourcePath(id), image)) << id;
    return image;
}

// Pixels are stored row by row from the top, at index y × width + x. The value is narrowed to
// RGB565 so that comparisons match what the display can tell apart.
std::uint16_t Pixel565(const platform::BmpImage& image, int x, int y) {
    return platform::ToRgb565(image.pixels[static_cast<std::size_t>(y) * image.width + x]);
}

TEST(Skin, HasEveryBitmapWithItsSizeDepthAndTransparentColour) {
    // Guards against a row being dropped from or added to the table unnoticed.
    EXPECT_EQ(std::size(kSkin), 37u);
    for (const Expected& e : kSkin) {
        SCOPED_TRACE(e.id);
        const platform::BmpImage image = Load(e.id);
        ASSERT_EQ(image.width, e.width);
        ASSERT_EQ(image.height, e.height);
        EXPECT_EQ(image.bitsPerPixel, e.bits);
        if (!e.key) {
            continue;
        }
        // The key is narrowed once, here, for the 16-bit comparisons and the visibility check
        // below.
        const std::uint16_t key = platform::ToRgb565(*e.key);
        // The top-left corner is transparent in every keyed picture (of
        // every cell of a strip), and the key is stored exactly.
        const int step = e.cellWidth > 0 ? e.cellWidth : e.width;
        // Walks the top row one cell at a time. Strip 132 is checked at x = 0, 60, …, 840, which
        // is 15 corners. A picture that is not a strip is checked only at x = 0.
        for (int x = 0; x < e.width; x += step) {
            // x / step is the cell index, so cells 9 to 14 of strip 146 are left out of the corner
            // check.
            if (e.id == 146 && x / step >= 9) {
                continue;  // band icons: their face starts at the corner
            }
            // 8 and 24 bits keep the colour exactly; 16 bits keep it as RGB565.
            const COLORREF corner = image.pixels[static_cast<std::size_t>(x)];
            if (e.bits == 16) {
                EXPECT_EQ(platform::ToRgb565(corner), key) << "cell at " << x;
            } else {
                EXPECT_EQ(corner, *e.key) << "cell at " << x;
            }
        }
        // An 8-bit picture can only show its key if the key is one of its palette entries.
        if (e.bits == 8) {
            EXPECT_NE(std::find(image.palette.begin(), image.palette.end(), *e.key),
                      image.palette.end());
        }
        // No visible pixel turns transparent once narrowed to the display
        // format. (At 16 bits the stored value is all there is to go by.)
        if (e.bits != 16) {
            // Every pixel must either be the key exactly or narrow to some other RGB565 value.
            // Otherwise a visible colour would collide with the key on the display and vanish.
            for (COLORREF c : image.pixels) {
                ASSERT_TRUE(c == *e.key || platform::ToRgb565(c) != key);
            }
        }
    }
}

// Inside kVideoWindow, with its right and bottom edges excluded, every pixel must be exactly 0,
// and outside it every pixel must be non-zero. The count ties the window's area to 486 × 265, the
// size of the panels 134, 136 and 138.
TEST(Skin, VideoWindowIsPureBlackAndOnlyThere) {
    const platform::BmpImage skin = Load(129);
    long black = 0;
    for (int y = 0; y < skin.height; ++y) {
        for (int x = 0; x < skin.width; ++x) {
            const bool inWindow = x >= kVideoWindow.left && x < kVideoWindow.right &&
                                  y >= kVideoWindow.top && y < kVideoWindow.bottom;
            const bool isBlack = skin.pixels[static_cast<std::size_t>(y) * skin.width + x] == 0;
            ASSERT_EQ(isBlack, inWindow) << x << "," << y;
            black += isBlack ? 1 : 0;
        }
    }
    EXPECT_EQ(black, 486L * 265L);
}

// The scan texts are drawn over the scan panel: unscaled at 157, 85 on the
// full screen, stretched to the PIP window in both PIP sizes. Where they go,
// the panel holds only its dim background, never the radar's bright dots.
TEST(Skin, TheScanPanelLeavesTheScanTextsClear) {
    const platform::BmpImage panel = Load(134);
    ASSERT_EQ(panel.width, 486);
    ASSERT_EQ(panel.height, 265);
    // left and top are screen coordinates of the panel's origin. width and height are the size it
    // is stretched to, and the panel's own size is 486 × 265.
    struct Presentation {
        const char* name;
        RECT texts[3];
        int left, top;      // where the panel's origin lies
        int width, height;  // the size it is drawn at
    };
    const Presentation presentations[] = {
        {"full screen", {rcScanProgress, rcScanVideo, rcScanAudio}, 157, 85, 486, 265},
        {"PIP half", {rcPipScanProgress, rcPipScanVideo, rcPipScanAudio}, 0, 0, 400, 480},
        {"PIP wide", {rcPipScanProgress, rcPipScanVideo, rcPipScanAudio}, 0, 0, 600, 480},
    };
    // The low byte of a COLORREF is red, so each pixel's red must stay below 0x40.
    constexpr COLORREF kDimmest = 0x40;  // brighter red than the background's
    for (const Presentation& p : presentations) {
        for (const RECT& text : p.texts) {
            // The panel pixels under the text, scaled as StretchBlt maps them.
            const int x0 = (text.left - p.left) * panel.width / p.width;
            const int x1 = ((text.right - p.left) * panel.width + p.width - 1) / p.width;
            const int y0 = (text.top - p.top) * panel.height / p.height;
            const int y1 = ((text.bottom - p.top) * panel.height + p.height - 1) / p.height;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const COLORREF c = panel.pixels[static_cast<std::size_t>(y) * panel.width + x];
                    ASSERT_LT(c & 0xFF, kDimmest) << p.name << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(Skin, StripsSplitIntoTheirCellsAndTheCellsDiffer) {
    for (const Expected& e : kSkin) {
        if (e.cells == 0) {
            continue;
        }
        SCOPED_TRACE(e.id);
        // Loads the same resource through the GDI loader, the path the player's image lists use.
        HBITMAP strip = LoadBitmapW(nullptr, MAKEINTRESOURCEW(static_cast<WORD>(e.id)));
        ASSERT_NE(strip, nullptr);
        // Strip 159 gets a list with no mask, so it is drawn opaque. The other strips get a masked
        // 32-bit list.
        const UINT flags = e.id == 159 ? 0 : ILC_MASK | ILC_COLOR32;
        HIMAGELIST list = ImageList_Create(e.cellWidth, e.height, flags, 0, 0);
        // On an empty list the first added image is index 0. Strip 159 has no key in kSkin, so the
        // magenta fallback is passed for it.
        EXPECT_EQ(ImageList_AddMasked(list, strip, e.key.value_or(0xFF00FF)), 0);
        // The image list cuts the bitmap into cells of cellWidth. The count must come out to the
        // table's cells.
        EXPECT_EQ(ImageList_GetImageCount(list), e.cells);
        EXPECT_EQ(e.width % e.cellWidth, 0);
        ImageList_Destroy(list);
        DeleteObject(strip);

        const platform::BmpImage image = Load(e.id);
        // Every pair of cells must differ in at least one RGB565 pixel. The inner loops stop at
        // the first difference found.
        for (int a = 0; a < e.cells; ++a) {
            for (int b = a + 1; b < e.cells; ++b) {
                bool differ = false;
                for (int y = 0; y < e.height && !differ; ++y) {
                    for (int x = 0; x < e.cellWidth && !differ; ++x) {
                        differ = Pixel565(image, a * e.cellWidth + x, y) !=
                                 Pixel565(image, b * e.cellWidth + x, y);
                    }
                }
                EXPECT_TRUE(differ) << "cells " << a << " and " << b;
            }
        }
    }
    // The signal strip is drawn opaque although a mask colour is passed.
    const platform::BmpImage signal = Load(159);
    // Because no pixel narrows to magenta, the mask colour passed above removes nothing from strip
    // 159.
    for (COLORREF c : signal.pixels) {
        ASSERT_NE(platform::ToRgb565(c), platform::ToRgb565(0xFF00FF));
    }
}

// A cell drawn at its rectangle over a background must show what the
// background already shows there: every opaque pixel of the cell equals
// the background's pixel.
struct Placement {
    // cell is the index within the strip. Only the top-left of at is used, as the cell's offset on
    // the background.
    int strip, cellWidth, cell, background;
    RECT at;
};

TEST(Skin, ButtonsOfTheBackgroundsSitAtTheirRectangles) {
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
    };
    // A cache, so that a strip or background shared by several placements is read once.
    std::map<int, platform::BmpImage> images;
    for (const Placement& p : placements) {
        for (int id : {p.strip, p.background}) {
            if (!images.count(id)) {
                images[id] = Load(id);
            }
        }
        const platform::BmpImage& strip = images[p.strip];
        const platform::BmpImage& back = images[p.background];
        // Every strip listed in placements has a key in kSkin, which the dereference of key below
        // relies on.
        const auto key = std::find_if(std::begin(kSkin), std::end(kSkin), [&](const Expected& e) {
                             return e.id == p.strip;
                         })->key;
        int opaque = 0;
        for (int y = 0; y < strip.height; ++y) {
            for (int x = 0; x < p.cellWidth; ++x) {
                const COLORREF c = strip.pixels[static_cast<std::size_t>(y) * strip.width +
                                                p.cell * p.cellWidth + x];
                // Key-coloured pixels count as transparent and are skipped. The comparison is in
                // RGB565, as on the display.
                if (platform::ToRgb565(c) == platform::ToRgb565(*key)) {
                    continue;
                }
                ++opaque;
                ASSERT_EQ(platform::ToRgb565(c), Pixel565(back, p.at.left + x, p.at.top + y))
                    << "strip " << p.strip << " cell " << p.cell << " on " << p.background << " at "
                    << x << "," << y;
            }
        }
        // More than a third of the cell must be opaque, so the match cannot pass on a nearly empty
        // cell. A 60 × 49 cell of 132 needs more than 980 opaque pixels.
        EXPECT_GT(opaque, p.cellWidth * strip.height / 3) << p.strip << " cell " << p.cell;
    }
}

TEST(Skin, KnobAndThumbBlendIntoTheirTracks) {
    const platform::BmpImage main = Load(129);
    const platform::BmpImage list = Load(140);
    const platform::BmpImage knob = Load(143);
    const platform::BmpImage thumb = Load(162);
    // The knob travels 402..550 at y 16..32 and is copied opaque.
    for (int x = rcVolumeBar.left; x < 550; ++x) {
        for (int y = 16; y < 32; ++y) {
            ASSERT_EQ(Pixel565(main, x, y), Pixel565(knob, 0, 0)) << x << "," << y;
        }
    }
    // The column is 16 wide, the width of thumb 162. It runs from the thumb's top through its
    // travel plus the thumb's own 96 rows, and must match the thumb's corner colour.
    for (int y = kListThumbTop; y < kListThumbTop + kListThumbTravel + 96; ++y) {
        for (int x = kListThumbX; x < kListThumbX + 16; ++x) {
            ASSERT_EQ(Pixel565(list, x, y), Pixel565(thumb, 0, 0)) << x << "," << y;
        }
    }
}

TEST(Skin, PressedDialPadsLieOnTheDial) {
    const platform::BmpImage dial = Load(145);
    const struct {
        int id;
        RECT at;
    } pads[] = {{148, rcPipChDown},  {149, rcPipChUp},  {150, rcPipDmb},  {151, rcPipClose},
                {153, rcPipVolDown}, {154, rcPipVolUp}, {155, rcPipZoom}, {156, rcPipDab},
                {157, rcPipDab},     {158, rcPipDmb}};
    for (const auto& pad : pads) {
        const platform::BmpImage image = Load(pad.id);
        // These keys match kSkin: 157 and 158 use 0xFF00FF, the other pads 0xD200FF.
        const COLORREF key = pad.id >= 157 ? 0xFF00FF : 0xD200FF;
        int opaque = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (image.pixels[static_cast<std::size_t>(y) * image.width + x] == key) {
                    continue;
                }
                ++opaque;
                const int dx = pad.at.left + x;
                // The pad rectangles are in screen coordinates. The dial picture starts at row
                // iDialTop and at column 0, so only y is shifted.
                const int dy = pad.at.top - iDialTop + y;
                // 0xD200FE is the dial's own key in kSkin. No opaque pad pixel may land on a
                // transparent part of the dial.
                ASSERT_NE(dial.pixels[static_cast<std::size_t>(dy) * dial.width + dx], 0xD200FEu)
                    << pad.id << " at " << x << "," << y;
            }
        }
        // More than half of each pad must be opaque, so the overlap check covers most of the pad.
        EXPECT_GT(opaque, image.width * image.height / 2) << pad.id;
    }
}

TEST(Skin, IconFileHoldsItsImages) {
    std::ifstream file(platform::ResourceFolder() / "128.ico", std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
    // Covers the 6-byte icon header and two 16-byte directory entries.
    ASSERT_GE(bytes.size(), 6u + 2 * 16u);
    // The header holds a reserved word of 0, type 1 (icon) and an image count of 2. Byte 6 is the
    // width of the first image.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 0);
    EXPECT_EQ(bytes[2] | (bytes[3] << 8), 1);
    EXPECT_EQ(bytes[4] | (bytes[5] << 8), 2);
    EXPECT_EQ(bytes[6], 32);  // first image 32 x 32
}

TEST(Skin, GeneratorWritesTheSameBytesEveryRun) {
    const char* bin = std::getenv("KORVELIN_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    // The folder name carries the process id, so concurrent runs do not share an output folder.
    const auto out =
        std::filesystem::temp_directory_path() / ("skin-again-" + std::to_string(::getpid()));
    const std::string command =
        std::string("\"") + bin + "/skingen\" \"" + out.string() + "\" >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Each shipped file is compared byte for byte with the fresh output. A file the generator did
    // not write reads as empty and so fails the comparison unless the original is empty too.
    for (const auto& entry : std::filesystem::directory_iterator(platform::ResourceFolder())) {
        std::ifstream a(entry.path(), std::ios::binary);
        std::ifstream b(out / entry.path().filename(), std::ios::binary);
        const std::string left((std::istreambuf_iterator<char>(a)),
                               std::istreambuf_iterator<char>());
        const std::string right((std::istreambuf_iterator<char>(b)),
                                std::istreambuf_iterator<char>());
        EXPECT_TRUE(left == right) << entry.path().filename();
    }
    std::filesystem::remove_all(out);
}

}  // namespace
