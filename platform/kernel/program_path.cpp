#include "platform/kernel/program_path.h"

namespace platform {

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : self.parent_path();
}

std::filesystem::path ExecutableIn(const std::filesystem::path& folder, const std::string& name) {
    return folder / name;
}

}  // namespace platform
