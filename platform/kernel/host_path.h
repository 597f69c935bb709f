// A UTF-16 name as a path of the host's file system: UTF-8 on Linux, the
// same UTF-16 on Windows.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

std::filesystem::path HostPathOf(std::u16string_view text);

}  // namespace platform
