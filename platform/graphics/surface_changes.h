// What drawing calls changed, for a caller that redraws only that: an
// addition of ours to the unit's graphics interface.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/gdi_types.h"

namespace platform {

// A number that changes whenever a drawing call changes pixels under `hdc`:
// a memory context's selected bitmap (through whichever context), an
// external surface (through every context sharing its stamp). Stamps are
// never reused within the process, so an unchanged stamp means unchanged
// pixels, even after another bitmap was selected in between. 0 for a handle
// that is not a device context.
std::uint64_t SurfaceWriteStamp(HDC hdc);

// From now on every drawing call through `hdc` that changes pixels appends
// the rectangle it changed (clipped to the surface; a call may append more
// than one) to `log`, until called again with null. The log must outlive
// the logging. False for a handle that is not a device context.
bool LogSurfaceChanges(HDC hdc, std::vector<RECT>* log);

}  // namespace platform
