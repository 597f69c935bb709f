// Fresh memory about to be written whole: its pages made in one call
// instead of one fault each. On the unit's virtual machine a page fault
// costs about 10 us (a full screen's 188 pages 2.5 ms); made at once they
// cost half that, and nothing is written that was not going to be.
#pragma once

#include <cstddef>

namespace platform {

// Makes the pages wholly inside [data, data + bytes) resident and writable.
// Only an optimisation: where the system cannot, the pages come with the
// first writes as before.
void PrepareForWriting(void* data, std::size_t bytes);

}  // namespace platform
