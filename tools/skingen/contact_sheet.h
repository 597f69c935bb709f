// A picture of the whole skin as written: every bitmap, and a few screens
// composed from them the way the player composes its screens.
#pragma once

#include <filesystem>

namespace skingen {

bool RenderContactSheet(const std::filesystem::path& resources, const std::filesystem::path& png);

}  // namespace skingen
