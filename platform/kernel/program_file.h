// The file of the running program, as the system knows it.
#pragma once

#include <filesystem>

namespace platform {

// Its absolute path; empty when the system does not say.
std::filesystem::path ProgramFile();

}  // namespace platform
