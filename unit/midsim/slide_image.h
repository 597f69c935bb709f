// Slides for the slide show: drawn from a pattern and two colours, or read
// from a bitmap file, always within what the slide section and the player's
// buffer hold.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "unit/midsim/scenario.h"

namespace midsim {

// The largest slide: the player's buffer holds 640 x 480, and the section's
// pixel area 359992 bytes (a little under 400 x 300).
constexpr int kMaxSlideWidth = 640;
constexpr int kMaxSlideHeight = 480;
bool SlideFits(int width, int height);

enum class SlidePattern : std::uint8_t { kStripes, kRings, kChecks };

// Colours are 0x00RRGGBB. The caller checks the size with SlideFits.
SlideImage GenerateSlide(int width, int height, SlidePattern pattern, std::uint32_t background,
                         std::uint32_t foreground);

// A bitmap (8, 16 or 24-bit; refused when larger than a slide), or a JPEG
// or PNG picture (by its name's ending; made smaller to fit when it is
// larger). False with `error` set when the file cannot be used.
bool ReadSlideFile(const std::filesystem::path& path, SlideImage& slide, std::string& error);

}  // namespace midsim
