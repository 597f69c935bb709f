// The system's registry, for the registry store on Windows. Neutral types
// only: `root` 1 is HKEY_CURRENT_USER, 2 HKEY_LOCAL_MACHINE; paths are key
// paths below it without a leading backslash ("" the root itself); results
// are the system's error codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::native {

std::uint32_t CreateKey(int root, const std::u16string& path, bool& created);
std::uint32_t OpenKey(int root, const std::u16string& path);
std::uint32_t SetValue(int root, const std::u16string& path, const std::u16string& name,
                       std::uint32_t type, const std::uint8_t* data, std::size_t bytes);
std::uint32_t QueryValue(int root, const std::u16string& path, const std::u16string& name,
                         std::uint32_t& type, std::vector<std::uint8_t>& data);
std::uint32_t DeleteValue(int root, const std::u16string& path, const std::u16string& name);

// The text upper-cased as the system compares registry names.
std::u16string UpperCase(std::u16string_view text);

}  // namespace platform::native
