/*
 * Draws icons and text as grids of round dots. DrawDots centres a pattern of '#' cells on a point
 * at a given pitch and can lay a glow halo under the dots first. DrawDotText rasterises text into
 * coverage with one sample per dot cell. It splits the cells at a threshold into lit and dark
 * patterns and draws both through DrawDots. The icons namespace holds the fixed patterns the
 * button painters use.
 */
#include "dots.h"

#include <algorithm>

namespace skingen {

namespace {

// The glow disc is 2.2 times the dot radius, painted at 0.22 of the requested glow. Coverage above
// 0.42 lights a text dot.
constexpr float kGlowRadiusFactor = 2.2f;
constexpr float kGlowOpacity = 0.22f;
constexpr float kLitThreshold = 0.42f;

// The box is padded by 1 on the top and left and by 2 on the bottom and right, because the float
// bounds are truncated. For x = y = 10, r = 1.5: 7.5 becomes 7 and 13.5 becomes 13.
RECT DotBox(float x, float y, float r) {
    return {static_cast<LONG>(x - r - 1), static_cast<LONG>(y - r - 1),
            static_cast<LONG>(x + r + 2), static_cast<LONG>(y + r + 2)};
}

}  // namespace

void DrawDots(Layer& layer, const DotPattern& pattern, float cx, float cy, float pitch,
              float radius, Colour colour, float glow) {
    const int rows = static_cast<int>(pattern.size());
    // Width comes from the longest row. Shorter rows line up on the left of the same grid, and the
    // pattern is centred on that widest extent.
    int columns = 0;
    for (const auto& row : pattern) {
        columns = std::max(columns, static_cast<int>(row.size()));
    }
    // For 11 columns at pitch 4, the first column sits 20 pixels left of cx, so the pattern is
    // centred. An empty pattern draws nothing.
    const float left = cx - (columns - 1) * pitch / 2;
    const float top = cy - (rows - 1) * pitch / 2;
    // The glow pass runs only when glow is above zero, and every halo is drawn before any dot.
    // This keeps a neighbour's halo from covering a dot already drawn.
    for (int pass = glow > 0 ? 0 : 1; pass < 2; ++pass) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < static_cast<int>(pattern[r].size()); ++c) {
                if (pattern[r][c] != '#') {
                    continue;
                }
                const float x = left + c * pitch;
                const float y = top + r * pitch;
                if (pass == 0) {
                    const float g = radius * kGlowRadiusFactor;
                    layer.Fill(Circle(x, y, g), DotBox(x, y, g), colour, glow * kGlowOpacity);
                } else {
                    layer.Fill(Circle(x, y, radius), DotBox(x, y, radius), colour);
                }
            }
        }
    }
}

void DrawDotText(Layer& layer, const std::u16string& text, RECT box, float pitch, float radius,
                 int letterHeight, Colour colour, float glow, Colour unlit, bool showUnlit) {
    // The grid is the whole number of pitches that fit: a box 100 wide at pitch 4 gives 25
    // columns.
    const int columns = static_cast<int>((box.right - box.left) / pitch);
    const int rows = static_cast<int>((box.bottom - box.top) / pitch);
    const auto coverage = TextCoverage(text, columns, rows, letterHeight, true,
                                       DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    DotPattern lit(rows, std::string(columns, '.'));
    DotPattern dark(rows, std::string(columns, '.'));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Coverage is read row-major with `columns` samples per row, one per dot cell.
            const bool on = coverage[static_cast<std::size_t>(r) * columns + c] > kLitThreshold;
            (on ? lit : dark)[r][c] = '#';
        }
    }
    const float cx = (box.left + box.right) / 2.0f;
    const float cy = (box.top + box.bottom) / 2.0f;
    // Unlit cells are drawn first, smaller and without glow, so the lit dots land on top.
    if (showUnlit) {
        DrawDots(layer, dark, cx, cy, pitch, radius * 0.8f, unlit);
    }
    DrawDots(layer, lit, cx, cy, pitch, radius, colour, glow);
}

namespace icons {

// One row of dots a line, so the pictures can be seen.
// clang-format off

const DotPattern kTelevision = {
    "..#.....#..",
    "...#...#...",
    "....#.#....",
    "###########",
    "#.........#",
    "#.........#",
    "#.........#",
    "#.........#",
    "###########",
    "..#.....#..",
};
const DotPattern kRadio = {
    "........#..",
    ".......#...",
    "......#....",
    "###########",
    "#.........#",
    "#.###..#.##",
    "#.###.....#",
    "#.###..#.##",
    "#.........#",
    "###########",
};
const DotPattern kScan = {
    ".#.......#.",
    "#..#...#..#",
    "#.#.....#.#",
    "#.#..#..#.#",
    "#..#.#.#..#",
    ".#...#...#.",
    ".....#.....",
    "....#.#....",
    "...#...#...",
    "..#######..",
};
const DotPattern kList = {
    "##.########",
    "...........",
    "##.########",
    "...........",
    "##.########",
    "...........",
    "##.########",
};
const DotPattern kPip = {
    "###########",
    "#.........#",
    "#.........#",
    "#.........#",
    "#....######",
    "#....######",
    "#....######",
    "###########",
};
const DotPattern kExit = {
    "#.......#",
    ".#.....#.",
    "..#...#..",
    "...#.#...",
    "....#....",
    "...#.#...",
    "..#...#..",
    ".#.....#.",
    "#.......#",
};
const DotPattern kBack = {
    "...#.....",
    "..##.....",
    ".#######.",
    "..##....#",
    "...#....#",
    "........#",
    ".......#.",
    "..#####..",
};
const DotPattern kSpeaker = {
    "....#.....",
    "...##...#.",
    "..#.#.#..#",
    "##..#..#.#",
    "##..#..#.#",
    "..#.#.#..#",
    "...##...#.",
    "....#.....",
};
const DotPattern kSpeakerMuted = {
    "....#.....",
    "...##.....",
    "..#.#.#..#",
    "##..#..##.",
    "##..#..##.",
    "..#.#.#..#",
    "...##.....",
    "....#.....",
};
const DotPattern kArrowUp = {
    ".....#.....",
    "....###....",
    "...#####...",
    "..#######..",
    ".#########.",
    "###########",
};
const DotPattern kArrowDown = {
    "###########",
    ".#########.",
    "..#######..",
    "...#####...",
    "....###....",
    ".....#.....",
};
const DotPattern kSmallArrowUp = {
    "....#....",
    "...###...",
    "..#####..",
    ".#######.",
    "#########",
};
const DotPattern kSmallArrowDown = {
    "#########",
    ".#######.",
    "..#####..",
    "...###...",
    "....#....",
};
// Blank rows pad the bar to a 9×9 extent like kPlus, so both icons are centred the same way and
// the bar lands on kPlus's crossbar.
const DotPattern kMinus = {
    ".........",
    ".........",
    ".........",
    ".........",
    "#########",
    ".........",
    ".........",
    ".........",
    ".........",
};
const DotPattern kPlus = {
    "....#....",
    "....#....",
    "....#....",
    "....#....",
    "#########",
    "....#....",
    "....#....",
    "....#....",
    "....#....",
};
const DotPattern kAntenna = {
    "#.#.#.#",
    ".#.#.#.",
    "..###..",
    "...#...",
    "...#...",
    "...#...",
    "...#...",
    "...#...",
    "..###..",
};
const DotPattern kCross = {
    "#...#",
    ".#.#.",
    "..#..",
    ".#.#.",
    "#...#",
};
const DotPattern kZoom = {
    "####...####",
    "#.........#",
    "#..#...#..#",
    "....#.#....",
    "...........",
    "....#.#....",
    "#..#...#..#",
    "#.........#",
    "####...####",
};
const DotPattern kSmallTv = {
    ".#...#.",
    "..#.#..",
    "#######",
    "#.....#",
    "#.....#",
    "#.....#",
    "#######",
};
const DotPattern kSmallRadio = {
    ".....#.",
    "....#..",
    "#######",
    "#.#...#",
    "#.#.#.#",
    "#.#...#",
    "#######",
};
const DotPattern kWarning = {
    "....#....",
    "...###...",
    "...#.#...",
    "..##.##..",
    "..##.##..",
    ".###.###.",
    ".#######.",
    "####.####",
    "#########",
};
// clang-format on

}  // namespace icons

}  // namespace skingen
