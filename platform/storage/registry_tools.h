// Registry access by key path, for tools such as `devctl reg get|set|delete`
// and for tests that look at what a program left in the registry.
//
// A key path is "HKEY_CURRENT_USER\Software\Shell", with the short root names
// HKCU and HKLM allowed, the root name in any case; without a root name the
// path is under HKEY_CURRENT_USER. One leading backslash of the key part is
// ignored here for setting too (tools name keys the way people type them).
// Every function returns the registry's error code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/registry.h"

namespace platform {

struct RegistryKeyPath {
    HKEY root = HKEY_CURRENT_USER;
    std::u16string subKey;
};

// False when the text names an unknown root ("HKEY_USERS\...").
bool ParseRegistryKeyPath(std::u16string_view text, RegistryKeyPath& path);

LONG RegistryGetValue(const RegistryKeyPath& key, std::u16string_view name, DWORD& type,
                      std::vector<BYTE>& data);
// ERROR_INVALID_DATA when the value is not a REG_DWORD.
LONG RegistryGetDword(const RegistryKeyPath& key, std::u16string_view name, DWORD& value);
// Creates the key when needed.
LONG RegistrySetDword(const RegistryKeyPath& key, std::u16string_view name, DWORD value);
LONG RegistryDeleteValue(const RegistryKeyPath& key, std::u16string_view name);

// One line for people: "REG_DWORD 7 (0x7)", "REG_SZ text", "REG_BINARY 01 ff",
// "type 9: 00 01" for other types.
std::string DescribeRegistryValue(DWORD type, const std::vector<BYTE>& data);

}  // namespace platform
