// What every devctl command shares: its messages and number parsing.
#pragma once

#include <string>

namespace devctl {

extern const char kUsage[];

// Prints "devctl: MESSAGE" and returns 1.
int Fail(const std::string& message);
// Prints the message and the usage, returns 2.
int UsageError(const std::string& message);
// A whole decimal, hexadecimal (0x) or octal number.
bool ParseNumber(const std::string& text, long long& value);

}  // namespace devctl
