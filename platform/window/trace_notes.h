// Words for the unit's message trace (docs/trace.md), from the process that
// knows what its messages mean: names for the message numbers of its own
// protocol, and after a send the window server routed, what that send
// carried and got back. Both are notices to the window manager; a process
// without a window server says them to nobody.
#pragma once

#include <span>
#include <string_view>

#include "platform/types.h"

namespace platform::window {

struct TraceMessageName {
    UINT message;
    std::string_view name;  // UTF-8
};

// What `names` mean when they reach `window`. With `notesFollow`, this
// process notes each of its sends to that window (NoteTraceSend), and the
// trace holds such a send back a moment for its note.
void NameTraceMessages(HWND window, bool notesFollow, std::span<const TraceMessageName> names);
// Words for this process's last answered send of `message` to `target`.
void NoteTraceSend(HWND target, UINT message, std::string_view detail);

}  // namespace platform::window
