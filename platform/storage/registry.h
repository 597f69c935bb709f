// The unit's registry: keys under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE
// holding named values, shared by every process of the unit and kept across
// restarts (registry_store.h says where).
//
// Behaviour, as on the platform unless said otherwise:
// - Key and value names compare without regard to case and keep the spelling
//   they were first created with.
// - samDesired is ignored, as the embedded platform ignores it: any open key
//   may be read and written. REG_OPTION_VOLATILE is accepted and the key is
//   kept like any other.
// - A key path is names separated by single backslashes; one trailing
//   backslash is ignored; an empty name inside the path ("A\\B") or a name
//   longer than 255 characters fails with ERROR_INVALID_PARAMETER.
// - Leading backslash: RegCreateKeyExW refuses it (ERROR_INVALID_PARAMETER),
//   as the platform documents that a subkey must not begin with one.
//   RegOpenKeyExW ignores one leading backslash, so "\Software\Shell" opens the
//   same key as "Software\Shell": the player writes the shell's volume through
//   the former while the shell uses the latter.
// - An empty or null subkey opens another handle to the key itself.
// - RegQueryValueExW with a null data pointer reports the size; with a buffer
//   that is too small it fails with ERROR_MORE_DATA, stores the needed size
//   in *cbData and leaves the buffer untouched.
// - REG_DWORD data must be exactly 4 bytes (little-endian); other types are
//   stored as the bytes given (REG_SZ including its terminator, if the caller
//   counts it in cbData, as it should).
// - The functions return the error code (ERROR_SUCCESS on success) and do not
//   touch the last error.
#pragma once

#include "platform/types.h"

// A key handle, pointer-shaped so that it mixes with no other handle type.
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

inline const HKEY HKEY_CURRENT_USER =
    reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001));
inline const HKEY HKEY_LOCAL_MACHINE =
    reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0x00000000;
constexpr DWORD REG_OPTION_VOLATILE = 0x00000001;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Error codes of the registry beyond those every service uses.
constexpr LONG ERROR_BUSY = 170;
constexpr LONG ERROR_KEY_DELETED = 1018;
constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;

struct SECURITY_ATTRIBUTES;

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                     REGSAM samDesired, SECURITY_ATTRIBUTES* securityAttributes, PHKEY result,
                     DWORD* disposition);
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM samDesired, PHKEY result);
LONG RegCloseKey(HKEY key);
// A null or empty name is the key's default value.
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD cbData);
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* cbData);
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
