#include "platform/kernel/program_path.h"

#include "platform/kernel/program_file.h"

namespace platform {

std::filesystem::path ProgramFolder() {
    const std::filesystem::path self = ProgramFile();
    std::error_code error;
    return self.empty() ? std::filesystem::current_path(error) : self.parent_path();
}

// Programs end the way this one does: nothing on Linux, ".exe" on Windows.
std::filesystem::path ExecutableIn(const std::filesystem::path& folder, const std::string& name) {
    return folder / (name + ProgramFile().extension().string());
}

}  // namespace platform
