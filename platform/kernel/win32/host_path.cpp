/*
 * Turns UTF-16 text into a host path, each code unit copied unchanged into a wchar_t.
 */
#include "platform/kernel/host_path.h"

#include <string>

namespace platform {

std::filesystem::path HostPathOf(std::u16string_view text) {
    return std::filesystem::path(std::wstring(text.begin(), text.end()));
}

}  // namespace platform
