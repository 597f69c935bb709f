// The trace as text: one line per record, as `devctl trace` prints it and
// the window server writes it to <root>/trace.log; and the choice of
// records a reader asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/protocol.h"

namespace unittrace {

// "post", "send", "touch", "key", "hotkey", "create", "destroy", "show",
// "hide", "move", "zorder", "activate".
const char* KindWord(const platform::protocol::TraceRecord& record);
bool IsMessage(const platform::protocol::TraceRecord& record);
// The message's name, else its number in words ("WM_USER+5"); empty for
// window events.
std::string MessageLabel(const platform::protocol::TraceRecord& record);
std::string ProcessLabel(std::uint32_t pid, const std::string& process);
// The receiver: its process, or the window that was not there.
std::string ReceiverLabel(const platform::protocol::TraceRecord& record);
// "0.42 ms", "12.5 ms", "3.20 s".
std::string DurationText(std::uint32_t microseconds);
// What became of a post or a send: "= 1 in 0.42 ms", "not delivered: no
// such window", ...; empty for a post delivered.
std::string OutcomeText(const platform::protocol::TraceRecord& record);
std::string FormatLine(const platform::protocol::TraceRecord& record);
// The text with every byte that is not part of valid UTF-8 replaced by
// '?': client names and notes are bytes, JSON and XML want characters.
std::string ValidUtf8(const std::string& text);

// Records a reader wants. Patterns are shell wildcards (fnmatch), matched
// without regard to case: a process pattern against the sender's and the
// receiver's process names, a message pattern against the message label.
struct TraceFilter {
    std::optional<std::uint32_t> since;  // ticks, both ends included
    std::optional<std::uint32_t> until;
    std::string process;
    std::string message;
    bool Matches(const platform::protocol::TraceRecord& record) const;
};

// Sorted by start (records are kept in the order they ended).
void SortByStart(std::vector<platform::protocol::TraceRecord>& records);

}  // namespace unittrace
