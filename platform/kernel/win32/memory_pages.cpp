#include "platform/kernel/memory_pages.h"

#include <windows.h>

namespace platform {

std::size_t PageBytes() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

void PrepareForWriting(void*, std::size_t) {
    // No single call makes committed pages resident and writable here; they
    // come with the first writes.
}

bool DiscardPages(void*, std::size_t) {
    // MEM_RESET and DiscardVirtualMemory leave the contents undefined, not
    // zero: the caller clears the range.
    return false;
}

void KeepLargeBlocksApart(std::size_t) {
    // The process heap already gives large blocks virtual memory of their
    // own, released whole when freed.
}

std::uint64_t AvailableMemoryBytes() {
    // The process's free virtual memory, as the unit reports it.
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullAvailVirtual : 0;
}

}  // namespace platform
