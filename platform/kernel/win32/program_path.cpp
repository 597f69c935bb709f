/*
 * Finds the folder of the running program's file, or the current directory when the system gives
 * no path, and names executables in a folder.
 */
#include "platform/kernel/program_path.h"

#include <windows.h>

#include <string>

namespace platform {

std::filesystem::path ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            std::error_code error;
            return std::filesystem::current_path(error);
        }
        // A length equal to the buffer size means the path was cut; the buffer then doubles and
        // the query repeats.
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

std::filesystem::path ExecutableIn(const std::filesystem::path& folder, const std::string& name) {
    return folder / (name + ".exe");
}

}  // namespace platform
