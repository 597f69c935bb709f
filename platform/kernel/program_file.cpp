/*
 * Reads the /proc/self/exe link for the program's path, or returns an empty path when the read
 * fails.
 */
#include "platform/kernel/program_file.h"

namespace platform {

std::filesystem::path ProgramFile() {
    std::error_code error;
    std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : file;
}

}  // namespace platform
