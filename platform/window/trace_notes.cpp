/*
 * Sends trace words to the window server as one-way notices. NameTraceMessages copies each name
 * into a TraceNames notice for one window, together with the flag saying notes will follow.
 * NoteTraceSend sends a single TraceNote about one send.
 */
#include "platform/window/trace_notes.h"

#include "platform/window/client.h"

namespace platform::window {

void NameTraceMessages(HWND window, bool notesFollow, std::span<const TraceMessageName> names) {
    protocol::TraceNames notice;
    notice.hwnd = HwndValue(window);
    notice.notes = notesFollow;
    for (const TraceMessageName& name : names) {
        notice.names.push_back(protocol::TraceName{name.message, std::string(name.name)});
    }
    Client::Get().Notify(notice);
}

void NoteTraceSend(HWND target, UINT message, std::string_view detail) {
    Client::Get().Notify(protocol::TraceNote{HwndValue(target), message, std::string(detail)});
}

}  // namespace platform::window
