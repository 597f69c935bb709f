// The system's kernel objects, for our kernel service's twin on Windows.
// Neutral types only: handles as numbers, names as UTF-16. Every call
// reports the system's error code for what it did (ERROR_ALREADY_EXISTS
// after opening an existing named object, 0 after making a new one).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::native {

std::uintptr_t CreateSection(std::uint32_t protect, std::uint64_t bytes, const char16_t* name,
                             std::uint32_t& error);
void* MapSection(std::uintptr_t section, std::uint32_t access, std::uint64_t offset,
                 std::size_t bytes, std::uint32_t& error);
bool UnmapSection(const void* view, std::uint32_t& error);

std::uintptr_t MakeMutex(bool initialOwner, const char16_t* name, std::uint32_t& error);
bool ReleaseMutex(std::uintptr_t mutex, std::uint32_t& error);

std::uintptr_t MakeEvent(bool manualReset, bool initialState, const char16_t* name,
                         std::uint32_t& error);
bool SetEvent(std::uintptr_t event, std::uint32_t& error);
bool ResetEvent(std::uintptr_t event, std::uint32_t& error);

// `milliseconds` is real time here (0xFFFFFFFF waits for ever).
std::uint32_t Wait(std::uintptr_t object, std::uint32_t milliseconds, std::uint32_t& error);
void Close(std::uintptr_t object);

}  // namespace platform::native
