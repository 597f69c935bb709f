// The process's memory as the system gives it: pages made or handed back
// in one call, the heap's treatment of large blocks, what is free.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Fresh memory about to be written whole: its pages made in one call
// instead of one fault each. On the unit's virtual machine a page fault
// costs about 10 us (a full screen's 188 pages 2.5 ms); made at once they
// cost half that, and nothing is written that was not going to be.
// Makes the pages wholly inside [data, data + bytes) resident and writable.
// Only an optimisation: where the system cannot, the pages come with the
// first writes as before.
void PrepareForWriting(void* data, std::size_t bytes);

// Hands the pages of [data, data + bytes) back to the system; they read as
// zero afterwards and take no memory until written. False, and nothing
// changed, unless the range is whole pages and the system reads them back
// as zero: the caller then clears the range itself.
bool DiscardPages(void* data, std::size_t bytes);

// The size of the system's memory pages.
std::size_t PageBytes();

// Every heap block of `bytes` or more lives in a mapping of its own, given
// back whole when freed, and the heap returns its top once that much of it
// is free. Where the heap already does so, nothing to do.
void KeepLargeBlocksApart(std::size_t bytes);

// The memory a process could still take, in bytes, for the logs; 0 when
// the system does not say.
std::uint64_t AvailableMemoryBytes();

}  // namespace platform
