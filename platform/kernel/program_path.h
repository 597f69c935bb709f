// Where the running program's file lies.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The folder of the running program; the current folder when the system
// does not say.
std::filesystem::path ProgramFolder();

// The file of the program called `name` in `folder`, with the ending the
// system gives programs ("korvelin", "korvelin.exe").
std::filesystem::path ExecutableIn(const std::filesystem::path& folder, const std::string& name);

}  // namespace platform
