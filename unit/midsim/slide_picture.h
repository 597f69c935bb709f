// JPEG and PNG slides, where the build can decode them (FFmpeg).
#pragma once

#include <filesystem>
#include <string>

#include "unit/midsim/scenario.h"

namespace midsim {

// The picture made smaller to fit a slide. False with `error` set when it
// cannot be read.
bool ReadPictureFile(const std::filesystem::path& path, SlideImage& slide, std::string& error);

}  // namespace midsim
