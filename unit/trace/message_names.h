// Names of the platform's own window messages and keys, for the trace.
// Registered messages and the messages a program names itself are looked
// up elsewhere (the window manager, TraceNames).
#pragma once

#include <cstdint>
#include <string>

namespace unittrace {

// "WM_ACTIVATE" and the like; nullptr for a number the platform does not define.
const char* SystemMessageName(std::uint32_t message);
// A name for a message without one: "WM_USER+5", "WM_APP+2" or "0x0123".
std::string MessageNumberText(std::uint32_t message);
// "VK_DOWN" and the like, else "key 0x41".
std::string KeyName(std::uint64_t virtualKey);

}  // namespace unittrace
