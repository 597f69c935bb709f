// A mapped section of the link as the link holds it: its handle and view.
#pragma once

#include "platform/kernel/objects.h"
#include "platform/types.h"

// Unmaps the view and closes the section, whichever of them is set; both end
// unset. A section whose mapping failed is closed too, not left behind.
inline void UnmapAndClose(HANDLE& section, BYTE*& view) {
    if (view != nullptr) {
        UnmapViewOfFile(view);
        view = nullptr;
    }
    if (section != nullptr) {
        CloseHandle(section);
        section = nullptr;
    }
}
