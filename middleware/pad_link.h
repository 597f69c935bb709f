// The player's end of the programme-associated-data sections: the dynamic
// label "TWPAD_DLS" and the slide "TWPAD_SLS". The middleware writes them;
// the player maps them with the link and reads them when notified, without
// any lock.
#pragma once

#include <cstddef>

#include "middleware/link_protocol.h"
#include "platform/types.h"

struct PadLink {
    HANDLE slideSection = nullptr;
    BYTE* slideView = nullptr;
    HANDLE labelSection = nullptr;
    BYTE* labelView = nullptr;
    bool mapped = false;
};

PadLink& ThePadLink();

// Creates and maps both sections. Whatever an earlier call left is closed
// first. FALSE leaves what was created in place.
BOOL InitPAD();
// Unmaps and closes both sections. Always TRUE.
BOOL ClosePAD();
// Copies the first 200 bytes of the label section into `text` (which must
// hold link_protocol::kLabelTextBytes). FALSE without the section.
BOOL ReadDLS(BYTE* text);
// Reads the slide's width and height and, when `pixels` is given, copies
// width x height x 3 bytes into it. A header that is negative or whose
// pixels exceed the section's pixel area or `capacity` is refused: FALSE,
// logged, nothing stored or copied.
BOOL ReadSLS(int* width, int* height, BYTE* pixels, std::size_t capacity);
