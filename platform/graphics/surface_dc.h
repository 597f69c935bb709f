// The window system's way into the graphics library: a device context that
// draws into a pixel surface owned by someone else (a window's shared
// surface) and says which pixels each drawing call changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/graphics/gdi_types.h"

namespace platform {

struct SurfaceTarget {
    std::uint16_t* pixels = nullptr;  // RGB565, row after row
    int width = 0;
    int height = 0;
    int stridePixels = 0;  // pixels from one row to the next
    // Called after every drawing call that changed pixels, with the changed
    // rectangle clipped to the surface; never with an empty rectangle.
    std::function<void(const RECT&)> onDamage;
    // The surface's write stamp (surface_changes.h), kept by the owner
    // beside the pixels and shared by every context made over them; 0 until
    // the first context is. Without one, each context stamps on its own.
    std::atomic<std::uint64_t>* writeStamp = nullptr;
};

// A device context drawing into `target`. The memory stays the caller's and
// must outlive the context (or be swapped with RetargetSurfaceDC first).
// DeleteDC frees the context. Null when the target is not usable.
HDC CreateSurfaceDC(SurfaceTarget target);

// Points an existing surface context at another surface, for instance after
// the window was resized and its surface reallocated; selected font, colours
// and modes stay. Fails for memory contexts.
BOOL RetargetSurfaceDC(HDC hdc, SurfaceTarget target);

}  // namespace platform
