// No window server keeps a message trace here: the words go to nobody.
#include "platform/window/trace_notes.h"

namespace platform::window {

void NameTraceMessages(HWND, bool, std::span<const TraceMessageName>) {}

void NoteTraceSend(HWND, UINT, std::string_view) {}

}  // namespace platform::window
