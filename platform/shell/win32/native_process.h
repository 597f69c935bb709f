// Starting a program through the system, for the shell's launcher on
// Windows. Neutral types only; the result is the system's error code.
#pragma once

#include <cstdint>
#include <string>

namespace platform::native {

// Starts `program` (a Windows path) with `commandLine` as its whole command
// line, in `directory`, with this process's environment in which the
// variable `name` is `value`. Inherits no handle; the caller does not wait.
std::uint32_t StartProgram(const std::u16string& program, const std::u16string& commandLine,
                           const std::u16string& directory, const std::u16string& name,
                           const std::u16string& value);

}  // namespace platform::native
