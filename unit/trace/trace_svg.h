// The trace as an SVG sequence diagram: a lifeline per process (the window
// server, where input comes from, first; the others as they appear), time
// running down with one row per event, an arrow per message with its name
// and detail, a dashed answer and an activation bar for each send, and a
// note on its owner's lifeline for each window event.
#pragma once

#include <string>
#include <vector>

#include "platform/window/protocol.h"

namespace unittrace {

// `records` sorted by start.
std::string TraceSvg(const std::vector<platform::protocol::TraceRecord>& records);

}  // namespace unittrace
