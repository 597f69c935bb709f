/*
 * Keeps registry keys in one map under (root, folded path), each key with its values keyed by
 * folded name. Every public call takes mutex_ and looks names up folded, so lookups ignore
 * whatever FoldRegistryName folds away, while a key keeps the spelling it was first created with.
 */
#include "platform/storage/memory_registry_store.h"

#include "platform/storage/registry.h"

namespace platform {

// The caller must hold mutex_. Returns null when the key is absent, which includes the root ""
// until SetValue gives it an entry.
MemoryRegistryStore::Key* MemoryRegistryStore::FindKey(RegistryRoot root,
                                                       std::u16string_view path) {
    const auto it = keys_.find({root, FoldRegistryName(path)});
    return it == keys_.end() ? nullptr : &it->second;
}

LONG MemoryRegistryStore::CreateKey(RegistryRoot root, std::u16string_view path, bool& created) {
    std::lock_guard lock(mutex_);
    created = false;
    // The key and every key above it; the root key "" always exists.
    for (std::size_t end = 1; end <= path.size(); ++end) {
        if (end == path.size() || path[end] == u'\\') {
            const std::u16string_view prefix = path.substr(0, end);
            // try_emplace leaves an existing key, with its spelling and values, untouched.
            const auto [it, inserted] = keys_.try_emplace({root, FoldRegistryName(prefix)},
                                                          Key{std::u16string(prefix), {}});
            created = inserted;
        }
    }
    return ERROR_SUCCESS;
}

LONG MemoryRegistryStore::OpenKey(RegistryRoot root, std::u16string_view path) {
    std::lock_guard lock(mutex_);
    // The empty path is the root, which succeeds without an entry in keys_.
    return path.empty() || FindKey(root, path) != nullptr ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG MemoryRegistryStore::SetValue(RegistryRoot root, std::u16string_view path,
                                   std::u16string_view name, DWORD type,
                                   std::span<const BYTE> data) {
    std::lock_guard lock(mutex_);
    Key* key = FindKey(root, path);
    // The root gets its entry on the first value set on it.
    if (key == nullptr && path.empty()) {
        key = &keys_[{root, std::u16string()}];
    }
    if (key == nullptr) {
        return ERROR_KEY_DELETED;
    }
    // Overwrites any value with the same folded name, and copies the data.
    key->values[FoldRegistryName(name)] = RegistryValue{type, {data.begin(), data.end()}};
    return ERROR_SUCCESS;
}

LONG MemoryRegistryStore::QueryValue(RegistryRoot root, std::u16string_view path,
                                     std::u16string_view name, RegistryValue& value) {
    std::lock_guard lock(mutex_);
    const Key* key = FindKey(root, path);
    if (key == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    const auto it = key->values.find(FoldRegistryName(name));
    if (it == key->values.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    value = it->second;
    return ERROR_SUCCESS;
}

LONG MemoryRegistryStore::DeleteValue(RegistryRoot root, std::u16string_view path,
                                      std::u16string_view name) {
    std::lock_guard lock(mutex_);
    Key* key = FindKey(root, path);
    if (key == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    // Unknown keys and unknown value names both give ERROR_FILE_NOT_FOUND.
    return key->values.erase(FoldRegistryName(name)) != 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

}  // namespace platform
