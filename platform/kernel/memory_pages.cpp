#include "platform/kernel/memory_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace platform {

void PrepareForWriting(void* data, std::size_t bytes) {
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    auto* first = static_cast<std::uint8_t*>(data);
    // Only whole pages: a page shared with other data is left to its fault.
    const std::size_t skip = (page - reinterpret_cast<std::uintptr_t>(first) % page) % page;
    if (bytes <= skip) {
        return;
    }
    const std::size_t length = (bytes - skip) / page * page;
    if (length > 0) {
        madvise(first + skip, length, MADV_POPULATE_WRITE);
    }
}

}  // namespace platform
