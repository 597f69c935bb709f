// The name a process gives itself in its greeting, made fit to show: it goes
// into the system log, the trace and devctl's lists, on a line of its own
// and often to a terminal.
#pragma once

#include <string>
#include <string_view>

namespace windowserver {

// Bytes of a process name kept.
constexpr std::size_t kMaxProcessNameBytes = 64;

// At most kMaxProcessNameBytes of valid UTF-8, cut at a character boundary,
// with control characters (a line break would forge a log line, an escape
// sequence would reach the terminal) and invalid bytes turned into '?';
// "?" for an empty name.
std::string CleanProcessName(std::string_view raw);

}  // namespace windowserver
