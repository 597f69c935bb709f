// devctl trace: the unit's message trace as text, as trace-event JSON and
// as an SVG sequence diagram (docs/devctl.md, docs/trace.md).
#pragma once

#include <string>
#include <vector>

namespace devctl {

// The arguments after "trace"; the process's exit status.
int Trace(const std::vector<std::string>& args);

}  // namespace devctl
