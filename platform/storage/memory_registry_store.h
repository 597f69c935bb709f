// Test double of the registry: one process, in memory, starting empty.
#pragma once

#include <map>
#include <mutex>
#include <utility>

#include "platform/storage/registry_store.h"

namespace platform {

class MemoryRegistryStore final : public RegistryStore {
public:
    LONG CreateKey(RegistryRoot root, std::u16string_view path, bool& created) override;
    LONG OpenKey(RegistryRoot root, std::u16string_view path) override;
    LONG SetValue(RegistryRoot root, std::u16string_view path, std::u16string_view name, DWORD type,
                  std::span<const BYTE> data) override;
    LONG QueryValue(RegistryRoot root, std::u16string_view path, std::u16string_view name,
                    RegistryValue& value) override;
    LONG DeleteValue(RegistryRoot root, std::u16string_view path,
                     std::u16string_view name) override;

private:
    struct Key {
        std::u16string path;
        // Folded value name -> value (its spelling is not needed back).
        std::map<std::u16string, RegistryValue> values;
    };
    using KeyId = std::pair<RegistryRoot, std::u16string>;  // root, folded path

    Key* FindKey(RegistryRoot root, std::u16string_view path);

    std::mutex mutex_;
    std::map<KeyId, Key> keys_;
};

}  // namespace platform
