// Appending to the unit's log file through the system, for the debug log's
// twin on Windows. Neutral types only.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::native {

// Appends `bytes` to the file at `path` (a Windows path, UTF-16) in one
// write, creating the file when needed; the writers of all the unit's
// processes take turns, so no write lands in the middle of another or over
// it. False when it cannot.
bool AppendToFile(std::u16string_view path, std::string_view bytes);

std::uint32_t CurrentProcessId();

}  // namespace platform::native
