#include "platform/kernel/memory_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace platform {

std::size_t PageBytes() {
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

void PrepareForWriting(void* data, std::size_t bytes) {
    const std::size_t page = PageBytes();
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

bool DiscardPages(void* data, std::size_t bytes) {
    const std::size_t page = PageBytes();
    if (reinterpret_cast<std::uintptr_t>(data) % page != 0 || bytes % page != 0) {
        return false;
    }
    // Private anonymous pages read as zero after MADV_DONTNEED.
    return madvise(data, bytes, MADV_DONTNEED) == 0;
}

void KeepLargeBlocksApart(std::size_t bytes) {
    // glibc raises its own threshold to the largest block freed, after which
    // such blocks land in the heap, whose free pages below its top are not
    // given back; a fixed threshold stops that.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes));
}

std::uint64_t AvailableMemoryBytes() {
    // The host has no per-process virtual-memory slot, so the free physical
    // memory stands in.
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace platform
