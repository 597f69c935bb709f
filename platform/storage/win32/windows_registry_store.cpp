/*
 * Adapts the registry store interface to native_registry.h. Each method turns the root into its
 * number and the views into owned strings, then passes the system's code back as LONG.
 */
#include "platform/storage/win32/windows_registry_store.h"

#include <string>

#include "platform/storage/registry.h"
#include "platform/storage/win32/native_registry.h"

namespace platform {

namespace {

int RootNumber(RegistryRoot root) {
    // The enum's value is passed as it stands; native::RootKey reads 2 as HKEY_LOCAL_MACHINE and
    // any other value as HKEY_CURRENT_USER.
    return static_cast<int>(root);
}

std::u16string Text(std::u16string_view text) {
    // A string_view need not end in NUL; the copy provides the terminated buffer the system's
    // calls read.
    return std::u16string(text);
}

}  // namespace

LONG WindowsRegistryStore::CreateKey(RegistryRoot root, std::u16string_view path, bool& created) {
    // Preset because native::CreateKey writes `created` only on success.
    created = false;
    return static_cast<LONG>(native::CreateKey(RootNumber(root), Text(path), created));
}

LONG WindowsRegistryStore::OpenKey(RegistryRoot root, std::u16string_view path) {
    return static_cast<LONG>(native::OpenKey(RootNumber(root), Text(path)));
}

LONG WindowsRegistryStore::SetValue(RegistryRoot root, std::u16string_view path,
                                    std::u16string_view name, DWORD type,
                                    std::span<const BYTE> data) {
    const std::uint32_t error =
        native::SetValue(RootNumber(root), Text(path), Text(name), type, data.data(), data.size());
    // A key that never existed also gives ERROR_FILE_NOT_FOUND when it is opened, so it is mapped
    // the same way.
    return static_cast<LONG>(error == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : error);
}

LONG WindowsRegistryStore::QueryValue(RegistryRoot root, std::u16string_view path,
                                      std::u16string_view name, RegistryValue& value) {
    std::uint32_t type = 0;
    const std::uint32_t error =
        native::QueryValue(RootNumber(root), Text(path), Text(name), type, value.data);
    // On failure value.type is unchanged, though a failed read may already have resized
    // value.data.
    if (error == ERROR_SUCCESS) {
        value.type = type;
    }
    return static_cast<LONG>(error);
}

LONG WindowsRegistryStore::DeleteValue(RegistryRoot root, std::u16string_view path,
                                       std::u16string_view name) {
    return static_cast<LONG>(native::DeleteValue(RootNumber(root), Text(path), Text(name)));
}

}  // namespace platform
