// Where the registry lives, behind a small interface: the SQLite store in
// <root>/registry.db shared by all processes of the unit
// (sqlite_registry_store.h; on Windows the system's registry,
// win32/windows_registry_store.h), or an in-memory double for unit tests
// (memory_registry_store.h). Both behave the same for every call.
//
// Keys are given as their full path below a root, names separated by single
// backslashes, already checked by the caller; "" is the root key itself,
// which always exists. Names compare through FoldRegistryName.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace platform {

enum class RegistryRoot : int { kCurrentUser = 1, kLocalMachine = 2 };

struct RegistryValue {
    DWORD type = 0;
    std::vector<BYTE> data;
};

class RegistryStore {
public:
    virtual ~RegistryStore() = default;
    // Creates the key and any missing key above it; `created` says whether
    // the key itself is new.
    virtual LONG CreateKey(RegistryRoot root, std::u16string_view path, bool& created) = 0;
    // ERROR_SUCCESS when the key exists, else ERROR_FILE_NOT_FOUND.
    virtual LONG OpenKey(RegistryRoot root, std::u16string_view path) = 0;
    // Fails with ERROR_KEY_DELETED when the key does not exist (any more).
    virtual LONG SetValue(RegistryRoot root, std::u16string_view path, std::u16string_view name,
                          DWORD type, std::span<const BYTE> data) = 0;
    // ERROR_FILE_NOT_FOUND when the key or the value does not exist.
    virtual LONG QueryValue(RegistryRoot root, std::u16string_view path, std::u16string_view name,
                            RegistryValue& value) = 0;
    virtual LONG DeleteValue(RegistryRoot root, std::u16string_view path,
                             std::u16string_view name) = 0;
};

// The store of this process: the unit's SQLite registry unless a test
// installed another. Installing nullptr restores the SQLite one.
RegistryStore& CurrentRegistryStore();
void InstallRegistryStore(RegistryStore* store);

// The form in which names are compared: every character upper-cased by the
// Unicode simple case mapping, as the platform compares registry names.
std::u16string FoldRegistryName(std::u16string_view name);

}  // namespace platform
