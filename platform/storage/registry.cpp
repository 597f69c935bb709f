/*
 * Implements the Win32 registry calls over CurrentRegistryStore(). Each handle is a number that
 * the process-wide KeyTable maps to a root and a full path. Every call resolves its handle, builds
 * and checks the path where needed, and forwards to the store. HKEY_CURRENT_USER and
 * HKEY_LOCAL_MACHINE resolve to their root with an empty path without ever entering the table.
 * Each create or open adds a table entry, which only RegCloseKey removes.
 */
#include "platform/storage/registry.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/storage/registry_store.h"

namespace platform {

namespace {

// The longest single key name component and the longest value name, in UTF-16 units.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;
constexpr DWORD kDwordSize = 4;
// next_ grows before each use, so the first handle is 0x1010, then 0x1020 and so on. Handles are
// never reused, because next_ only grows.
constexpr std::uintptr_t kFirstKeyHandle = 0x1000;
constexpr std::uintptr_t kKeyHandleStep = 0x10;
constexpr char16_t kSeparator = u'\\';

// What a handle stands for: a root and the path below it, with components joined by backslashes;
// an empty path is the root itself.
struct OpenKey {
    RegistryRoot root = RegistryRoot::kCurrentUser;
    std::u16string path;
};

// The process's open keys. The predefined roots are never in it.
class KeyTable {
public:
    HKEY Add(OpenKey key) {
        std::lock_guard lock(mutex_);
        next_ += kKeyHandleStep;
        keys_[next_] = std::move(key);
        // A number in a pointer-shaped type, like the predefined keys.
        return reinterpret_cast<HKEY>(next_);  // NOLINT(performance-no-int-to-ptr)
    }
    bool Find(HKEY handle, OpenKey& key) {
        // The predefined keys are answered before the lock and are never in keys_.
        if (handle == HKEY_CURRENT_USER || handle == HKEY_LOCAL_MACHINE) {
            key = OpenKey{handle == HKEY_CURRENT_USER ? RegistryRoot::kCurrentUser
                                                      : RegistryRoot::kLocalMachine,
                          {}};
            return true;
        }
        std::lock_guard lock(mutex_);
        const auto it = keys_.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == keys_.end()) {
            return false;
        }
        key = it->second;
        return true;
    }
    // False for an unknown handle or one already closed, which RegCloseKey reports as
    // ERROR_INVALID_HANDLE.
    bool Remove(HKEY handle) {
        std::lock_guard lock(mutex_);
        return keys_.erase(reinterpret_cast<std::uintptr_t>(handle)) != 0;
    }

private:
    std::mutex mutex_;
    std::uintptr_t next_ = kFirstKeyHandle;
    std::map<std::uintptr_t, OpenKey> keys_;
};

KeyTable& Keys() {
    static auto* table = new KeyTable();  // never destroyed: keys may close late
    return *table;
}

// A null name is taken as empty: the key itself for a subkey, or the empty value name.
std::u16string_view Text(LPCWSTR text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// The full path of `subKey` below `parent`, checked by the rules in
// registry.h (the leading backslash already dealt with by the caller).
LONG JoinKeyPath(const std::u16string& parent, std::u16string_view subKey, std::u16string& path) {
    // One trailing backslash is dropped, and an empty subkey gives the parent's path unchanged.
    // For example, parent "A" with "B\C\" gives "A\B\C". An empty component, as in "B\\C", "\B" or
    // "B\\", or a component over 255 units fails. The loop ends once start passes size after the
    // last component.
    if (!subKey.empty() && subKey.back() == kSeparator) {
        subKey.remove_suffix(1);
    }
    path = parent;
    if (subKey.empty()) {
        return ERROR_SUCCESS;
    }
    std::size_t start = 0;
    while (start <= subKey.size()) {
        std::size_t end = subKey.find(kSeparator, start);
        if (end == std::u16string_view::npos) {
            end = subKey.size();
        }
        const std::size_t length = end - start;
        if (length == 0 || length > kMaxKeyNameLength) {
            return ERROR_INVALID_PARAMETER;
        }
        if (!path.empty()) {
            path += kSeparator;
        }
        path += subKey.substr(start, length);
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

}  // namespace

}  // namespace platform

using platform::CurrentRegistryStore;
using platform::Keys;
using platform::OpenKey;

// Class, options, access and security are accepted and not used (registry.h).
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD /*reserved*/, LPWSTR /*keyClass*/,
                     DWORD /*options*/, REGSAM /*samDesired*/, SECURITY_ATTRIBUTES*, PHKEY result,
                     DWORD* disposition) {
    // *result is set to null before any check can fail, so every failure leaves it null.
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    OpenKey parent;
    if (!Keys().Find(key, parent)) {
        return ERROR_INVALID_HANDLE;
    }
    const std::u16string_view sub = platform::Text(subKey);
    // A leading backslash is refused here, while RegOpenKeyExW drops it.
    if (!sub.empty() && sub.front() == platform::kSeparator) {
        return ERROR_INVALID_PARAMETER;
    }
    OpenKey opened{parent.root, {}};
    if (const LONG error = platform::JoinKeyPath(parent.path, sub, opened.path);
        error != ERROR_SUCCESS) {
        return error;
    }
    bool created = false;
    // With no new components the key must already exist, and the store's "not found" is reported
    // as ERROR_KEY_DELETED. For a predefined root with an empty path, the store's OpenKey
    // succeeds.
    if (opened.path != parent.path) {
        // The store creates the keys above the new key too.
        if (const LONG error = CurrentRegistryStore().CreateKey(opened.root, opened.path, created);
            error != ERROR_SUCCESS) {
            return error;
        }
    } else if (const LONG error = CurrentRegistryStore().OpenKey(opened.root, opened.path);
               error != ERROR_SUCCESS) {
        return error == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : error;
    }
    if (disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    *result = Keys().Add(std::move(opened));
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM /*samDesired*/,
                   PHKEY result) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    OpenKey parent;
    if (!Keys().Find(key, parent)) {
        return ERROR_INVALID_HANDLE;
    }
    std::u16string_view sub = platform::Text(subKey);
    if (!sub.empty() && sub.front() == platform::kSeparator) {
        // Only one leading backslash is dropped; a second makes JoinKeyPath fail on an empty
        // component.
        sub.remove_prefix(1);
    }
    OpenKey opened{parent.root, {}};
    if (const LONG error = platform::JoinKeyPath(parent.path, sub, opened.path);
        error != ERROR_SUCCESS) {
        return error;
    }
    if (const LONG error = CurrentRegistryStore().OpenKey(opened.root, opened.path);
        error != ERROR_SUCCESS) {
        return error;
    }
    *result = Keys().Add(std::move(opened));
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
        return ERROR_SUCCESS;  // the predefined keys are never really closed
    }
    return Keys().Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                    DWORD cbData) {
    OpenKey opened;
    if (!Keys().Find(key, opened)) {
        return ERROR_INVALID_HANDLE;
    }
    const std::u16string_view name = platform::Text(valueName);
    // Refused: a value name over 16383 units, null data with a nonzero size, and REG_DWORD data
    // that is not exactly 4 bytes. Null data with size 0 stores empty data.
    if (name.size() > platform::kMaxValueNameLength || (data == nullptr && cbData > 0) ||
        (type == REG_DWORD && cbData != platform::kDwordSize)) {
        return ERROR_INVALID_PARAMETER;
    }
    return CurrentRegistryStore().SetValue(
        opened.root, opened.path, name, type,
        std::span<const BYTE>(data, data == nullptr ? 0 : cbData));
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* cbData) {
    OpenKey opened;
    if (!Keys().Find(key, opened)) {
        return ERROR_INVALID_HANDLE;
    }
    // A non-null reserved pointer is refused, and so is a buffer without a size.
    if (reserved != nullptr || (data != nullptr && cbData == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    platform::RegistryValue value;
    if (const LONG error = CurrentRegistryStore().QueryValue(opened.root, opened.path,
                                                             platform::Text(valueName), value);
        error != ERROR_SUCCESS) {
        return error;
    }
    if (type != nullptr) {
        *type = value.type;
    }
    const auto size = static_cast<DWORD>(value.data.size());
    // When the buffer is too small, nothing is copied, the needed size is reported and
    // ERROR_MORE_DATA is returned. For example, an 8-byte value with *cbData 4 sets *cbData to 8.
    // Without a buffer, only the type and size are reported.
    if (data != nullptr && *cbData < size) {
        *cbData = size;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr) {
        std::copy(value.data.begin(), value.data.end(), data);
    }
    if (cbData != nullptr) {
        *cbData = size;
    }
    return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    OpenKey opened;
    if (!Keys().Find(key, opened)) {
        return ERROR_INVALID_HANDLE;
    }
    // The handle itself is not checked against the store: a missing key shows up as the store's
    // error.
    return CurrentRegistryStore().DeleteValue(opened.root, opened.path, platform::Text(valueName));
}
