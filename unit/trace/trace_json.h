// The trace in Chrome's trace-event format (the JSON object form), which
// Perfetto and chrome://tracing open. Each process has two thread tracks:
// what it sends and posts, and what it receives. A send is a span on the
// sender's first track as long as it waited, and one on the receiver's
// second as long as the receiver took, joined by a flow arrow; a post or an
// input is a slice of no length at both ends, joined likewise; a window
// event is an instant of its owner. Timestamps are microseconds from the
// first record's start.
#pragma once

#include <string>
#include <vector>

#include "platform/window/protocol.h"

namespace unittrace {

std::string TraceEventJson(const std::vector<platform::protocol::TraceRecord>& records);

}  // namespace unittrace
