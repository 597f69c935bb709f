// Where the skin's bitmap resources are found.
//
// The build (and an installation) puts them in a folder "resources" beside the
// programs, as "<id>.bmp" (the icon as "<id>.ico"). A process looks in the
// folder beside its own executable; the environment variable
// KORVELIN_RESOURCES names another folder, for tests and for running a
// program from somewhere else.
#pragma once

#include <filesystem>

namespace platform {

constexpr const char* kResourceFolderVariable = "KORVELIN_RESOURCES";

std::filesystem::path ResourceFolder();
std::filesystem::path BitmapResourcePath(int id);
std::filesystem::path IconResourcePath(int id);

}  // namespace platform
