// The trace in Chrome's trace-event format (the JSON object form), which
// Perfetto and chrome://tracing open: one process track per process of the
// unit; a send as a span in the sender and in the receiver, as long as the
// receiver took, joined by a flow arrow; a post or an input as an instant
// slice in both, joined likewise; a window event as an instant in its
// owner. Timestamps are microseconds from the first record's start.
#pragma once

#include <string>
#include <vector>

#include "platform/window/protocol.h"

namespace unittrace {

std::string TraceEventJson(const std::vector<platform::protocol::TraceRecord>& records);

}  // namespace unittrace
