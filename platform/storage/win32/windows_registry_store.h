// The unit's registry on Windows: the system's registry (advapi32), under
// the same HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE. The unit's rules stay
// those of registry.h: a key path reaches the store without its leading
// backslash, which desktop Windows refuses (ERROR_BAD_PATHNAME) where the
// unit's platform ignores it. A value set on a key that is gone fails with
// ERROR_KEY_DELETED, as with the other stores.
#pragma once

#include "platform/storage/registry_store.h"

namespace platform {

class WindowsRegistryStore final : public RegistryStore {
public:
    LONG CreateKey(RegistryRoot root, std::u16string_view path, bool& created) override;
    LONG OpenKey(RegistryRoot root, std::u16string_view path) override;
    LONG SetValue(RegistryRoot root, std::u16string_view path, std::u16string_view name, DWORD type,
                  std::span<const BYTE> data) override;
    LONG QueryValue(RegistryRoot root, std::u16string_view path, std::u16string_view name,
                    RegistryValue& value) override;
    LONG DeleteValue(RegistryRoot root, std::u16string_view path,
                     std::u16string_view name) override;
};

}  // namespace platform
