// Writing the application icon as a Windows icon file (.ico) of 32-bit images.
#pragma once

#include <filesystem>
#include <vector>

#include "skin.h"

namespace skingen {

bool WriteIcon(const std::filesystem::path& path, const std::vector<IconImage>& images);

}  // namespace skingen
