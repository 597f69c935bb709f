// The unit's system log on Windows, where no window server keeps it: every
// process appends its own records to <root>\system.log, one line each, in
// the window server's format ("%10u %s[%u] %s": tick, process name, pid,
// text), so that the unit's tools read both kinds of unit alike.
#pragma once

#include <string>

namespace platform {

// The name the records carry; by default the program's file name without
// its extension ("korvelin" for korvelin.exe).
void SetSystemLogProcessName(std::string name);

}  // namespace platform
