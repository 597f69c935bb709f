#include "platform/kernel/host_path.h"

#include "platform/kernel/text.h"

namespace platform {

// Converts the UTF-16 name to UTF-8 and builds the path from those bytes.
std::filesystem::path HostPathOf(std::u16string_view text) {
    return std::filesystem::path(ToUtf8(text));
}

}  // namespace platform
