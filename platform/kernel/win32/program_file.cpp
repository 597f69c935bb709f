#include "platform/kernel/program_file.h"

#include <windows.h>

#include <vector>

namespace platform {

std::filesystem::path ProgramFile() {
    // A path longer than the buffer is cut and reported as its full size.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return std::filesystem::path(std::wstring(buffer.data(), length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
